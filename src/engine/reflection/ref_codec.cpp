/*
 * Resolves JSON references to objects and components, writes them back as JSON, and describes
 * their accepted shape as a schema. Both readers check the keys first, then resolve the id and an
 * optional path below it; the component reader goes on to filter by type and count up to an index.
 * Failures go through ctx.fail(), which throws, so later steps use values without testing them
 * again. The keys that checkRefShape accepts and those that refSchema lists must change together.
 */
#include "engine/reflection/ref_codec.h"

#include <cstdlib>

#include "engine/objects/component.h"
#include "engine/objects/scene_object.h"
#include "engine/reflection/registry.h"

namespace swell {

namespace {

std::string withArticle(const std::string& name) {
  // Only the first letter decides: "Emitter" gives "an Emitter", "Light" gives "a Light". An empty
  // name gets "a ".
  bool vowel = !name.empty() && std::string("AEIOUaeiou").find(name[0]) != std::string::npos;
  return (vowel ? "an " : "a ") + name;
}

void checkRefShape(const Json& j, ReadContext& ctx, bool allowComponent) {
  if (!j.is_object() || !j.contains("ref"))
    ctx.fail("expected a reference {\"ref\": id} or null, got " + jsonKindName(j));
  for (auto& [k, v] : j.items()) {
    if (k == "ref" || k == "path") continue;
    // These two keys choose among components, so an object reference that carries either one is
    // refused as having an unknown key.
    if ((k == "component" || k == "index") && allowComponent) continue;
    ctx.fail("unknown key \"" + k + "\" in a reference");
  }
}

/// The object the reference names: the id's object, or its descendant at "path" (how a file
/// reaches into a template it instances, whose own ids stay the template's).
SceneObject* referencedObject(const Json& j, ReadContext& ctx) {
  SceneObject* o = ctx.resolveObject(j);
  if (!j.contains("path")) return o;
  PointerScope s(ctx, "path");
  const Json& path = j["path"];
  if (!path.is_string())
    ctx.fail("expected a path of names below the object, got " + jsonKindName(path));
  std::string p = path.get<std::string>();
  // An empty path means the referenced object itself, without a search.
  SceneObject* found = p.empty() ? o : o->find(p);
  if (!found) ctx.fail("\"" + p + "\" names no object below \"" + o->name() + "\"");
  return found;
}

/// Which of the matching components the reference picks: "index", counted from 0.
size_t componentIndex(const Json& j, ReadContext& ctx) {
  if (!j.contains("index")) return 0;
  PointerScope s(ctx, "index");
  const Json& index = j["index"];
  int64_t n = -1;
  // The integer test comes first because jsonNumberAs would cut 1.5 down to 1. jsonNumberAs in
  // turn refuses unsigned values that int64_t cannot hold, such as 9223372036854775808.
  if (!index.is_number_integer() || !jsonNumberAs(index, n) || n < 0)
    ctx.fail("expected a component index of 0 or more, got " + index.dump());
  return size_t(n);
}

const TypeInfo* componentTypeNamed(const Json& ref, ReadContext& ctx) {
  if (!ref.contains("component")) return nullptr;
  const Json& c = ref["component"];
  PointerScope s(ctx, "component");
  if (!c.is_string()) ctx.fail("expected a component type name, got " + jsonKindName(c));
  const TypeInfo* t = TypeRegistry::global().find(c.get<std::string>());
  if (!t) ctx.fail("unknown component type \"" + c.get<std::string>() + "\"");
  return t;
}

/// Whether `type` is `base` or registered as derived from it.
bool derivesFrom(const TypeInfo* type, const TypeInfo* base) {
  // A type counts as derived from itself, and a null `type` gives false.
  for (; type; type = type->base)
    if (type == base) return true;
  return false;
}

std::string refName(const Json& ref) {
  const Json& id = ref["ref"];
  return id.is_string() ? id.get<std::string>() : id.dump();
}

}  // namespace

namespace detail {

SceneObject* readObjectRef(const Json& j, ReadContext& ctx) {
  checkRefShape(j, ctx, false);
  return referencedObject(j, ctx);
}

Component* readComponentRef(const Json& j, ReadContext& ctx, std::type_index want,
                            bool (*is)(const Component&)) {
  checkRefShape(j, ctx, true);
  SceneObject* o = referencedObject(j, ctx);
  const TypeInfo* named = componentTypeNamed(j, ctx);
  // Null when the field's type is not registered; the check of the two types against each other is
  // then skipped, and `is` alone decides what fits.
  const TypeInfo* wantedType = TypeRegistry::global().find(want);
  // A type that is neither the field's nor one of its kinds can never be picked: say what the
  // field takes rather than that the object lacks the named type.
  if (named && wantedType && !derivesFrom(named, wantedType) && !derivesFrom(wantedType, named)) {
    PointerScope s(ctx, "component");
    ctx.fail("\"" + named->name + "\" is not " +
             withArticle(TypeRegistry::global().levelName(*wantedType)) +
             ", which this field wants");
  }
  size_t index = componentIndex(j, ctx);
  size_t seen = 0;
  for (auto& c : o->components()) {
    if (named && !named->isInstance(*c)) continue;
    // `seen` goes up only for components that pass both filters. For index 1 in a list A, B, A
    // where A is wanted, the first A compares 0 with 1, B is not counted, and the second A
    // compares 1 with 1 and is returned.
    if (is(*c) && seen++ == index) return c.get();
  }
  // The narrower of the two types is the one the object lacks.
  std::string wanted = wantedType ? TypeRegistry::global().levelName(*wantedType)
                                  : std::string("the wanted component");
  // If the named type is a base of the wanted one, the wanted name stays.
  if (named && (!wantedType || derivesFrom(named, wantedType))) wanted = named->name;
  std::string where = j.contains("path")
                          ? "\"" + o->name() + "\" below object \"" + refName(j) + "\""
                          : "object \"" + refName(j) + "\"";
  // Tells an index past the end from no match at all: two matches and index 2 report "has 2 ...,
  // none at index 2", while zero matches fall through to the message below.
  if (seen > 0 && seen <= index)
    ctx.fail(where + " has " + std::to_string(seen) + " " + wanted + ", none at index " +
             std::to_string(index));
  ctx.fail(where + " has no " + wanted);
  std::abort();  // fail() throws; the compiler does not see that through the virtual call
}

Json writeObjectRef(const SceneObject* o) {
  if (!o) return nullptr;
  return Json{{"path", o->path()}};
}

Json writeComponentRef(const Component* c) {
  if (!c) return nullptr;
  return Json{{"path", c->object().path()}, {"component", c->typeName()}};
}

Json idSchema(SchemaContext& s) {
  return s.define("id", {{"description", "an object's id in its file"},
                         {"anyOf", Json::array({Json{{"type", "string"}, {"minLength", 1}},
                                                Json{{"type", "integer"}}})}});
}

// A null `component` describes an object reference, which leaves out "component" and "index" just
// as checkRefShape refuses them there.
Json refSchema(SchemaContext& s, const std::type_index* component) {
  Json props = {{"ref", idSchema(s)},
                {"path", {{"type", "string"}, {"description", "names below the object"}}}};
  std::string description = "a reference to an object";
  if (component) {
    std::string name = s.typeName(*component);
    description = "a reference to " + withArticle(name.empty() ? "component" : name);
    // Starts as an explicit array so that "enum" is [] rather than null when no type is
    // compatible.
    Json kinds = Json::array();
    for (auto& k : s.compatibleTypes(*component)) kinds.push_back(k);
    props["component"] = {{"enum", kinds}};
    props["index"] = {{"type", "integer"}, {"minimum", 0}};
  }
  // Closing the object to other keys mirrors the unknown-key failure in checkRefShape.
  Json ref = {{"type", "object"},
              {"properties", props},
              {"required", Json::array({"ref"})},
              {"additionalProperties", false}};
  // Null is allowed here although checkRefShape refuses it, because Codec<Ref<T>>::read handles
  // null before it calls the readers.
  return {{"description", description}, {"anyOf", Json::array({ref, Json{{"type", "null"}}})}};
}

}  // namespace detail

}  // namespace swell
