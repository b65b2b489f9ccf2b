/*
 * Turns JSON references into object and component pointers and writes such pointers back as JSON.
 * A read checks the reference's shape first, then has the ReadContext resolve the id, and for a
 * component searches the resolved object's list. Bad input ends in ctx.fail(), which throws, so
 * each step can rely on what the earlier ones checked.
 */
#include "engine/ref_codec.h"

#include <cstdlib>

#include "engine/component.h"
#include "engine/registry.h"
#include "engine/scene_object.h"

namespace swell {

namespace {

void checkRefShape(const Json& j, ReadContext& ctx, bool allowComponent) {
  if (!j.is_object() || !j.contains("ref"))
    ctx.fail("expected a reference {\"ref\": id} or null, got " + jsonKindName(j));
  for (auto& [k, v] : j.items()) {
    if (k == "ref") continue;
    // An object reference takes no "component": {"ref": 4, "component": "X"} passes here only when
    // a component is wanted.
    if (k == "component" && allowComponent) continue;
    ctx.fail("unknown key \"" + k + "\" in a reference");
  }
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

std::string refName(const Json& ref) {
  const Json& id = ref["ref"];
  // A string id is taken as it is, since dump() would add quotes; an integer id such as 7 becomes
  // "7".
  return id.is_string() ? id.get<std::string>() : id.dump();
}

}  // namespace

namespace detail {

SceneObject* readObjectRef(const Json& j, ReadContext& ctx) {
  checkRefShape(j, ctx, false);
  return ctx.resolveObject(j);
}

Component* readComponentRef(const Json& j, ReadContext& ctx, std::type_index want,
                            bool (*is)(const Component&)) {
  checkRefShape(j, ctx, true);
  SceneObject* o = ctx.resolveObject(j);
  const TypeInfo* named = componentTypeNamed(j, ctx);
  // The first match in list order wins. With a named type both tests must hold, as isInstance()
  // alone does not prove that the caller's type fits.
  for (auto& c : o->components()) {
    if (named && !named->isInstance(*c)) continue;
    if (is(*c)) return c.get();
  }
  std::string wanted = named ? named->name : std::string("the wanted component");
  if (auto* ti = TypeRegistry::global().find(want); ti && !named) wanted = ti->name;
  ctx.fail("object \"" + refName(j) + "\" has no " + wanted);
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

}  // namespace detail

}  // namespace swell
