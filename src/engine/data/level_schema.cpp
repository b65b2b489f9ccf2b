/*
 * Writes one JSON Schema covering scene files, templates, animation clips and animator
 * controllers. It is built from the type registry and from key lists such as the ones the level
 * loader checks, so a newly registered type or field appears without a change here. SchemaWriter
 * gathers named definitions in one table, and they refer to each other by "$ref", which lets
 * objects nest in objects. Field codecs add definitions of their own through define() while types
 * are being written, so the table goes into the result last. Component requirements become
 * "required" lists and if/then rules.
 */
#include "engine/data/level_schema.h"

#include <algorithm>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/animation/animation_clip.h"
#include "engine/animation/animator_controller.h"
#include "engine/data/level_loader.h"
#include "engine/reflection/registry.h"

namespace swell {

namespace {

// Walks up the base chain. A type counts as deriving from itself, and a null type derives from
// nothing.
bool derivesFrom(const TypeInfo* type, const TypeInfo* base) {
  for (; type; type = type->base)
    if (type == base) return true;
  return false;
}

// A slash steps into a nested table: "fields/Rigidbody" gives "#/$defs/fields/Rigidbody". The text
// goes in unescaped, so a type name must not hold a slash of its own.
Json defRef(const std::string& def) {
  return {{"$ref", "#/$defs/" + def}};
}

Json arrayOf(Json items) {
  return {{"type", "array"}, {"items", std::move(items)}};
}

Json names(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (auto& n : list) out.push_back(n);
  return out;
}

/// Holds a property `key` of value `value`: {"required": [key], "properties": {key: value}}.
Json holds(const std::string& key, Json value) {
  // Both parts are needed: "properties" alone also accepts an object without the key, and an "if"
  // built on it would then hold by accident.
  return {{"required", Json::array({key})}, {"properties", {{key, std::move(value)}}}};
}

// Serves as the context that codecs call back into while their schemas are made.
class SchemaWriter : public SchemaContext {
 public:
  explicit SchemaWriter(const TypeRegistry& registry) : registry_(registry) {}

  // The first schema under a name stays and later ones are dropped, so one name must stand for one
  // schema. The names write() assigns share this table.
  Json define(const std::string& name, const Json& schema) override {
    if (!defs_.contains(name)) defs_[name] = schema;
    return defRef(name);
  }

  // Gives an empty string for a type that is not registered.
  std::string typeName(std::type_index type) override {
    const TypeInfo* t = registry_.find(type);
    return t ? registry_.levelName(*t) : std::string();
  }

  // Looks both up and down the chain, as a value declared as a base may be of the derived type. If
  // B derives from A, asking for B lists A, B and what derives from B, but not A's other children.
  // For an unregistered type, every registered type is listed.
  std::vector<std::string> compatibleTypes(std::type_index type) override {
    const TypeInfo* want = registry_.find(type);
    std::vector<std::string> out;
    for (const TypeInfo* t : registry_.all())
      if (!want || derivesFrom(t, want) || derivesFrom(want, t)) out.push_back(t->name);
    return out;
  }

  Json write() {
    for (const TypeInfo* t : registry_.all()) {
      // Abstract types get an entry as well, since an override may name a base type; only types
      // that can be created get one as a component.
      defs_["fields"][t->name] = fieldsOf(*t, false);
      if (t->create) defs_["components"][t->name] = fieldsOf(*t, true);
    }
    defs_["component"] = componentDispatch();
    defs_["override"] = overrideSchema();
    defs_["object"] = objectSchemaOf();
    defs_["instance"] = instanceSchema();
    // Decides by the presence of "template", just as stageObject() does. With if/else instead of a
    // choice of two, a mistake is reported against the shape that was meant.
    defs_["node"] = {{"description", "an object, or an instance of a template"},
                     {"if", {{"required", Json::array({"template"})}}},
                     {"then", defRef("instance")},
                     {"else", defRef("object")}};
    defs_["template"] = {{"description", "a level template or a prefab: one root object"},
                         {"$ref", "#/$defs/node"}};
    defs_["scene"] = sceneSchema();
    defs_["clip"] = clipSchema();
    defs_["controller"] = controllerSchema();
    Json root = {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
                 {"title", "swell level data"},
                 {"anyOf", Json::array({defRef("scene"), defRef("template"), defRef("controller"),
                                        defRef("clip")})}};
    // Copied only now, when the codecs have added their definitions too.
    root["$defs"] = defs_;
    return root;
  }

 private:
  /// Registered types that are `base` or derive from it and can be placed.
  std::vector<std::string> placeableKinds(std::type_index base) {
    // For an unregistered base, each type that can be placed is listed.
    const TypeInfo* b = registry_.find(base);
    std::vector<std::string> out;
    for (const TypeInfo* t : registry_.all())
      if (t->create && (!b || derivesFrom(t, b))) out.push_back(t->name);
    return out;
  }

  /// Whether the condition field `name` of a fresh component is set before level data speaks,
  /// and the schema of its being set.
  Json conditionSchema(const TypeInfo& type, const std::string& name, const Component* fresh) {
    const FieldDef<Component>& f = *type.field(name);
    // Without an instance to ask, as for an abstract type, the field counts as not set.
    bool setByDefault = fresh && f.isSet && f.isSet(*fresh);
    bool flag = f.kind == FieldKind::Flag;
    // Off by default, so the data itself must turn it on: the key has to be there and be true, or
    // for a list hold an entry.
    if (!setByDefault) return holds(name, flag ? Json{{"const", true}} : Json{{"minItems", 1}});
    // On by default, so leaving the key out counts as on, and only an explicit off value ends it.
    // For a flag that starts true, {} meets the condition and a value of false does not.
    return {{"not", holds(name, flag ? Json{{"const", false}} : Json{{"maxItems", 0}})}};
  }

  /// The settings of `type`: an override's "fields" (none required), or a placed component
  /// (with its "type" and what it requires).
  Json fieldsOf(const TypeInfo& type, bool placed) {
    // A freshly made component supplies the default values. An abstract type cannot be made, so
    // its fields are written without defaults.
    std::unique_ptr<Component> fresh = type.create ? type.create() : nullptr;
    WriteContext w;
    Json props = Json::object();
    if (placed) props["type"] = {{"const", type.name}};
    props["enabled"] = {{"type", "boolean"}, {"default", true}};
    for (auto& f : type.fields) {
      // The loader refuses run-time state in level data, so it is left out here and falls under
      // "additionalProperties": false.
      if (!f.setting) continue;
      Json s = f.schema(*this);
      if (fresh) s["default"] = f.write(*fresh, w);
      props[f.name] = std::move(s);
    }
    Json out = {{"type", "object"}, {"properties", props}, {"additionalProperties", false}};
    // An override stops here: what the type requires may already be set in the template.
    if (!placed) return out;
    Json required = Json::array({"type"});
    Json rules = Json::array();
    Json notNull = {{"not", {{"type", "null"}}}};
    for (const Requirement& r : type.requirements) {
      Json rule;
      switch (r.kind) {
        case Requirement::Kind::Reference:
        case Requirement::Kind::Template:
          // A conditional field is not listed as required; the rule below asks for it only when
          // the condition holds.
          if (r.when.empty()) required.push_back(r.field);
          rule = holds(r.field, notNull);
          break;
        case Requirement::Kind::Entries:
          // Only says that entries present may not be null; a missing or empty list passes.
          rule = {{"properties", {{r.field, {{"items", notNull}}}}}};
          break;
        case Requirement::Kind::Sibling:
          continue;  // the object's rule: see siblingRules
      }
      // Wraps the rule so that it applies only while the condition is met.
      if (!r.when.empty())
        rule = {{"if", conditionSchema(type, r.when, fresh.get())}, {"then", std::move(rule)}};
      rules.push_back(std::move(rule));
    }
    out["required"] = required;
    // JSON Schema does not allow an empty "allOf", so the key is left out when there are no rules.
    if (!rules.empty()) out["allOf"] = rules;
    return out;
  }

  // Picks a component's schema by its "type". The enum refuses unknown and abstract types, and of
  // the if/then cases only the one whose name matches applies, so errors concern that type alone.
  Json componentDispatch() {
    Json kinds = Json::array(), cases = Json::array();
    for (const TypeInfo* t : registry_.all()) {
      if (!t->create) continue;
      kinds.push_back(t->name);
      cases.push_back({{"if", holds("type", {{"const", t->name}})},
                       {"then", {{"$ref", "#/$defs/components/" + t->name}}}});
    }
    return {{"type", "object"},
            {"description", "a component: {\"type\": ..., \"enabled\": ..., ...its settings}"},
            {"required", Json::array({"type"})},
            {"properties", {{"type", {{"enum", kinds}}}}},
            {"allOf", cases}};
  }

  /// A component that needs another beside it: an object whose components hold one of the first
  /// (with its condition on) holds one of the second's kinds, besides itself.
  Json siblingRules() {
    Json rules = Json::array();
    for (const TypeInfo* t : registry_.all()) {
      if (!t->create) continue;
      // Needed only to ask which conditions are on by default.
      std::unique_ptr<Component> fresh = t->create();
      for (const Requirement& r : t->requirements) {
        if (r.kind != Requirement::Kind::Sibling) continue;
        Json self = holds("type", {{"const", t->name}});
        if (!r.when.empty())
          self = {{"allOf", Json::array({self, conditionSchema(*t, r.when, fresh.get())})}};
        std::vector<std::string> kinds = placeableKinds(r.want);
        // When the component is itself of the wanted kind, "contains" would count it too, so two
        // are asked for. A type that needs another of its own kind fails alone and passes as a
        // pair, as in checkRequirements().
        bool selfCounts = std::find(kinds.begin(), kinds.end(), t->name) != kinds.end();
        Json wanted = {{"contains", holds("type", {{"enum", names(kinds)}})},
                       {"minContains", selfCounts ? 2 : 1}};
        rules.push_back({{"if", holds("components", {{"contains", self}})},
                         {"then", {{"properties", {{"components", wanted}}}}}});
      }
    }
    return rules;
  }

  // The keys that objects and instances share. A key without a branch gives null, so one added to
  // the loader's lists needs a branch here or in the caller.
  Json transformKey(std::string_view k) {
    if (k == "id") return detail::idSchema(*this);
    if (k == "name" || k == "tag") return Codec<std::string>::schema(*this);
    // The same range readPoseAndFlags() enforces.
    if (k == "layer") return {{"type", "integer"}, {"minimum", 0}, {"maximum", 31}};
    if (k == "active") return Codec<bool>::schema(*this);
    if (k == "position" || k == "scale" || k == "euler") return Codec<Vec3>::schema(*this);
    if (k == "rotation") return Codec<Quat>::schema(*this);
    return nullptr;
  }

  Json objectSchemaOf() {
    // Children are nodes again, so each may be a plain object or an instance; the reference makes
    // this recursion possible.
    Json out = objectSchema(kObjectKeys, [&](std::string_view k) -> Json {
      if (k == "components") return arrayOf(defRef("component"));
      if (k == "children") return arrayOf(defRef("node"));
      return transformKey(k);
    });
    Json rules = siblingRules();
    // Adding the rotation rule also means that "allOf" has at least one entry.
    rules.push_back(rotationKeysSchema());
    out["allOf"] = rules;
    return out;
  }

  Json instanceSchema() {
    Json out = objectSchema(kInstanceKeys, [&](std::string_view k) -> Json {
      if (k == "template")
        return {{"type", "string"},
                {"description",
                 "the template it instances, by its path relative to the assets "
                 "root"}};
      if (k == "overrides") return arrayOf(defRef("override"));
      return transformKey(k);
    });
    out["required"] = Json::array({"template"});
    // Merged into the top level, since an instance has no sibling rules to combine it with.
    out.update(rotationKeysSchema());
    return out;
  }

  // Accepts any registered type by name, abstract ones included, and then checks "fields" against
  // that type's settings, where nothing is required.
  Json overrideSchema() {
    Json all = Json::array(), cases = Json::array();
    for (const TypeInfo* t : registry_.all()) {
      all.push_back(t->name);
      cases.push_back({{"if", holds("type", {{"const", t->name}})},
                       {"then", {{"properties", {{"fields", defRef("fields/" + t->name)}}}}}});
    }
    Json out = objectSchema(kOverrideKeys, [&](std::string_view k) -> Json {
      if (k == "path")
        return {{"type", "string"},
                {"description", "the object below the instance's root; empty: the root"}};
      if (k == "type") return {{"enum", all}};
      // Only the general shape; the case for the named type narrows it.
      if (k == "fields") return {{"type", "object"}};
      return nullptr;
    });
    out["required"] = Json::array({"type", "fields"});
    out["allOf"] = cases;
    return out;
  }

  // Nothing is required: the loader takes a scene without "objects" as empty. The settings'
  // schemas follow the C++ types of the struct members through decltype.
  Json sceneSchema() {
    Json physics = objectSchema(kScenePhysicsKeys, [&](std::string_view k) -> Json {
      if (k == "gravity") return Codec<decltype(PhysicsSettings::gravity)>::schema(*this);
      if (k == "queriesHitTriggers")
        return Codec<decltype(PhysicsSettings::queriesHitTriggers)>::schema(*this);
      return nullptr;
    });
    Json render = objectSchema(kSceneRenderKeys, [&](std::string_view k) -> Json {
      if (k == "glowProperty") return Codec<decltype(RenderSettings::glowProperty)>::schema(*this);
      if (k == "markProperty") return Codec<decltype(RenderSettings::markProperty)>::schema(*this);
      return nullptr;
    });
    return objectSchema(kSceneKeys, [&](std::string_view k) -> Json {
      if (k == "objects") return arrayOf(defRef("node"));
      if (k == "physics") return physics;
      if (k == "render") return render;
      return nullptr;
    });
  }

  /// [[t, a, b, ...], ...] with `n` values after each time, at least one key.
  Json keys(size_t n) {
    // The first item is the time, at least 0; "items" covers those after it. Both limits are n +
    // 1, so keys(3) takes [0.5, 1, 0, 0] and refuses a row of three numbers.
    Json key = {{"type", "array"},
                {"prefixItems", Json::array({Json{{"type", "number"}, {"minimum", 0}}})},
                {"items", Codec<float>::schema(*this)},
                {"minItems", n + 1},
                {"maxItems", n + 1}};
    return {{"type", "array"}, {"items", key}, {"minItems", 1}};
  }

  // A track needs only its "path" and may carry any mix of position, euler and scale keys. Nothing
  // here ties a key's or an event's time to the clip's "length".
  Json clipSchema() {
    Json track = objectSchema(kClipTrackKeys, [&](std::string_view k) -> Json {
      if (k == "path") return {{"type", "string"}};
      if (k == "position" || k == "euler" || k == "scale") return keys(3);
      return nullptr;
    });
    track["required"] = Json::array({"path"});
    Json event = objectSchema(kClipEventKeys, [&](std::string_view k) -> Json {
      if (k == "time") return {{"type", "number"}, {"minimum", 0}};
      if (k == "call") return {{"type", "string"}, {"minLength", 1}};
      return nullptr;
    });
    event["required"] = Json::array({"time", "call"});
    Json out = objectSchema(kClipKeys, [&](std::string_view k) -> Json {
      if (k == "length") return {{"type", "number"}, {"exclusiveMinimum", 0}};
      if (k == "loop") return Codec<bool>::schema(*this);
      if (k == "tracks") return arrayOf(track);
      // Curve names are free, so each property of the object is held to keys(1), rows of a time
      // and one value.
      if (k == "curves") return {{"type", "object"}, {"additionalProperties", keys(1)}};
      if (k == "events") return arrayOf(event);
      return nullptr;
    });
    out["required"] = Json::array({"length"});
    return out;
  }

  // Built from the inside out: conditions, transitions, states, layers. State names in "default",
  // "from" and "to" are plain strings here, so whether such a state exists is not covered.
  Json controllerSchema() {
    Json nonNegative = {{"type", "number"}, {"minimum", 0}};
    Json condition = objectSchema(kControllerConditionKeys, [&](std::string_view k) -> Json {
      if (k == "param") return {{"type", "string"}};
      if (k == "is") return Codec<bool>::schema(*this);
      if (k == "above" || k == "below") return Codec<float>::schema(*this);
      return nullptr;
    });
    condition["required"] = Json::array({"param"});
    // Exactly one test per condition: one with both "above" and "below" matches two branches and
    // is refused.
    condition["oneOf"] = Json::array({Json{{"required", Json::array({"is"})}},
                                      Json{{"required", Json::array({"above"})}},
                                      Json{{"required", Json::array({"below"})}}});
    Json transition = objectSchema(kControllerTransitionKeys, [&](std::string_view k) -> Json {
      if (k == "from" || k == "to") return {{"type", "string"}};
      if (k == "when") return arrayOf(condition);
      // Null is accepted as well as a number from 0 up.
      if (k == "exitTime") return {{"anyOf", Json::array({nonNegative, Json{{"type", "null"}}})}};
      if (k == "duration") return nonNegative;
      return nullptr;
    });
    transition["required"] = Json::array({"from", "to"});
    Json state = objectSchema(kControllerStateKeys, [&](std::string_view k) -> Json {
      if (k == "clip")
        return {{"type", "string"},
                {"description", "an animation clip, by its path relative to the assets root"}};
      if (k == "speed") return nonNegative;
      return nullptr;
    });
    state["required"] = Json::array({"clip"});
    Json layer = objectSchema(kControllerLayerKeys, [&](std::string_view k) -> Json {
      if (k == "default") return {{"type", "string"}};
      // State names are free, but a layer needs at least one state.
      if (k == "states")
        return {{"type", "object"}, {"minProperties", 1}, {"additionalProperties", state}};
      if (k == "transitions") return arrayOf(transition);
      return nullptr;
    });
    layer["required"] = Json::array({"default", "states"});
    Json out = objectSchema(kControllerKeys, [&](std::string_view k) -> Json {
      if (k == "parameters")
        return {{"type", "object"},
                {"additionalProperties", {{"type", Json::array({"boolean", "number"})}}}};
      if (k == "layers") {
        Json layers = arrayOf(layer);
        layers["minItems"] = 1;
        return layers;
      }
      return nullptr;
    });
    out["required"] = Json::array({"layers"});
    return out;
  }

  const TypeRegistry& registry_;
  Json defs_ = Json::object();
};

}  // namespace

// The types must be registered before this is called. The registry is read only during the call,
// and the returned JSON does not refer back to it.
Json levelDataSchema(const TypeRegistry& registry) {
  return SchemaWriter(registry).write();
}

}  // namespace swell
