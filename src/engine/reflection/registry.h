// The type registry: every component type by name, with a factory, its fields (read from level
// data, written to state dumps) and its named operations (delayed calls, animation events, UI
// bindings), and its class-wide state (for dumps). Each folder registers its types explicitly
// from one function.
//
// This is the one include a component's header needs for its `reflect` function: it brings the
// type builder (engine/reflection/type_builder.h) and the codecs (engine/reflection/value_codecs.h,
// engine/reflection/ref_codec.h) along.
//
//   registry.add<Door>("Door");
//   registry.add<BoxCollider, Collider>("BoxCollider");  // Collider's fields and operations first
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/json.h"
#include "engine/reflection/ref_codec.h"
#include "engine/reflection/type_builder.h"
#include "engine/reflection/value_codecs.h"

namespace swell {

struct TypeInfo {
  std::string name;
  std::type_index cppType = typeid(void);
  const TypeInfo* base = nullptr;
  uint32_t hooks = 0;
  std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
  std::function<bool(const Component&)> isInstance;    // is the component this type or derived
  std::vector<FieldDef<Component>> fields;             // base fields first
  std::vector<Operation> operations;
  std::vector<StaticDef> statics;   // its own only: a base's class-wide state is the base's
  std::vector<ObjectCheck> checks;  // base checks first; run once the whole file is read
  /// What level data must supply: the required fields (in field order), then the components
  /// needed beside it (the base's first). Checked once the whole file is read.
  std::vector<Requirement> requirements;

  const FieldDef<Component>* field(std::string_view n) const;
  const Operation* operation(std::string_view n) const;
};

class TypeRegistry {
 public:
  /// The process-wide registry. Registration is explicit (registerEngineComponents and the game's
  /// register functions), since static self-registration in a library is dropped by the linker.
  static TypeRegistry& global();

  /// Registers T under `name`, with the fields and operations of `Base` before its own.
  /// Registering T under the same name again does nothing (every engine registers its types).
  /// A name taken by another type, T under a second name, or a Base not registered yet is a
  /// fault in the program: one fatal line on stderr, then abort.
  template <class T, class Base = void>
  const TypeInfo& add(std::string name);

  const TypeInfo* find(std::string_view name) const;
  const TypeInfo* find(std::type_index type) const;
  template <class T>
  const TypeInfo* find() const {
    return find(std::type_index(typeid(T)));
  }
  std::vector<const TypeInfo*> all() const;
  /// The name level data knows `type` by. A base that level files never name (an abstract type
  /// that one registered type derives from) reads as that type, so an error about a field that
  /// takes a base names what a designer writes: a figure's base is "Ragdoll".
  const std::string& levelName(const TypeInfo& type) const;

 private:
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
  std::unordered_map<std::type_index, const TypeInfo*> byType_;
};

namespace detail {
[[noreturn]] void failNameTaken(const std::string& name, std::type_index holder,
                                std::type_index newcomer);
[[noreturn]] void failRenamed(std::type_index type, const std::string& registeredAs,
                              const std::string& name);
[[noreturn]] void failBaseMissing(const std::string& name, std::type_index type,
                                  std::type_index base);
/// Builds the type's requirements from its required fields and needed siblings; a requirement
/// that cannot hold (on a field that cannot be empty, a condition that is no bool or list) is a
/// fault in the program: one fatal line, then abort.
void collectRequirements(TypeInfo& info, std::vector<Requirement> baseSiblings,
                         std::vector<Requirement> ownSiblings);
}  // namespace detail

template <class T, class Base>
const TypeInfo& TypeRegistry::add(std::string name) {
  const std::type_index type(typeid(T));
  if (auto* existing = find(name)) {
    if (existing->cppType == type) return *existing;
    detail::failNameTaken(name, existing->cppType, type);
  }
  if (auto* other = find(type)) detail::failRenamed(type, other->name, name);
  auto info = std::make_unique<TypeInfo>();
  info->name = name;
  info->cppType = type;
  info->isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
  std::vector<Requirement> baseSiblings;
  if constexpr (!std::is_void_v<Base>) {
    static_assert(std::is_base_of_v<Base, T>);
    const TypeInfo* b = find<Base>();
    if (!b) detail::failBaseMissing(name, type, typeid(Base));
    info->base = b;
    info->fields = b->fields;
    info->operations = b->operations;
    info->checks = b->checks;
    for (auto& r : b->requirements)
      if (r.kind == Requirement::Kind::Sibling) baseSiblings.push_back(r);
  }
  TypeBuilder<T> builder;
  if constexpr (HasTypeReflect<T>) T::reflect(builder);
  for (auto& d : builder.defs) {
    FieldDef<Component> f;
    f.name = d.name;
    f.setting = d.setting;
    f.required = d.required;
    f.requiredWhen = d.requiredWhen;
    f.kind = d.kind;
    f.want = d.want;
    f.schema = d.schema;
    f.read = [r = d.read](Component& c, const Json& j, ReadContext& ctx) {
      r(static_cast<T&>(c), j, ctx);
    };
    f.write = [w = d.write](const Component& c, WriteContext& wc) {
      return w(static_cast<const T&>(c), wc);
    };
    if (d.isSet)
      f.isSet = [e = d.isSet](const Component& c) { return e(static_cast<const T&>(c)); };
    if (d.firstEmptyEntry)
      f.firstEmptyEntry = [e = d.firstEmptyEntry](const Component& c) {
        return e(static_cast<const T&>(c));
      };
    // A field of the same name replaces the base's.
    bool replaced = false;
    for (auto& existing : info->fields)
      if (existing.name == f.name) {
        existing = f;
        replaced = true;
      }
    if (!replaced) info->fields.push_back(std::move(f));
  }
  for (auto& o : builder.ops) {
    bool replaced = false;
    for (auto& existing : info->operations)
      if (existing.name == o.name) {
        existing = o;
        replaced = true;
      }
    if (!replaced) info->operations.push_back(std::move(o));
  }
  info->statics = std::move(builder.staticDefs);
  for (auto& c : builder.checks) info->checks.push_back(std::move(c));
  detail::collectRequirements(*info, std::move(baseSiblings), std::move(builder.siblings));
  info->hooks = hookMaskOf<T>();
  TypeInfo* raw = info.get();
  if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
    raw->create = [raw]() -> std::unique_ptr<Component> {
      auto c = ComponentFactory::create<T>();
      ComponentFactory::setHooks(*c, raw->hooks, raw);
      return c;
    };
  }
  byType_[info->cppType] = raw;
  byName_[name] = std::move(info);
  return *raw;
}

/// Registers the engine's own component types.
void registerEngineComponents(TypeRegistry& registry);

}  // namespace swell
