// The type registry: every component type by name, with a factory, its fields (read from level
// data, written to state dumps) and its named operations (delayed calls, animation events, UI
// bindings). Each folder registers its types explicitly from one function.
//
//   static void reflect(TypeBuilder<LevelsManager>& t) {
//     t.field("currentLevel", &LevelsManager::currentLevel);
//     t.state("isPlayConfetties", &LevelsManager::isPlayConfetties);  // dumped, not loaded
//     t.op("NextLevel", &LevelsManager::NextLevel);
//   }
//   registry.add<LevelsManager>("LevelsManager");
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/json.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/routine.h"
#include "engine/scene_object.h"

namespace swell {

class Component;
class Engine;
class SceneObject;
struct Template;
using TemplateRef = std::shared_ptr<const Template>;
struct TypeInfo;

/// What a field reader needs: where it is (for errors), how to resolve references and assets.
class ReadContext {
 public:
  virtual ~ReadContext() = default;
  /// Throws the load error at the current place.
  [[noreturn]] virtual void fail(const std::string& message) = 0;
  virtual void push(const std::string& token) = 0;
  virtual void pop() = 0;
  /// The object named by {"ref": id} in the same file; fails when dangling.
  virtual SceneObject* resolveObject(const Json& ref) = 0;
  virtual TemplateRef loadTemplate(const std::string& path) = 0;
  /// Checked path of an asset file relative to the assets root; fails when it leaves the root.
  virtual std::string assetPath(const std::string& path) = 0;
  /// The engine the data is loaded into (asset caches live there).
  virtual Engine& engine() = 0;
};

struct WriteContext {};

/// Scoped JSON pointer token, popped on leaving the scope.
struct PointerScope {
  PointerScope(ReadContext& c, const std::string& token) : ctx(c) { ctx.push(token); }
  ~PointerScope() { ctx.pop(); }
  ReadContext& ctx;
};

// ---- enumerations ----

/// Specialise for each enumeration used in level data:
///   template <> struct EnumNames<GameState> {
///     static constexpr std::pair<GameState, const char*> values[] = {{GameState::Prepare,
///     "Prepare"}, ...};
///   };
template <class E>
struct EnumNames;

template <class E>
const char* enumName(E v) {
  for (auto& [value, name] : EnumNames<E>::values)
    if (value == v) return name;
  return nullptr;
}

// ---- codecs ----

template <class V, class = void>
struct Codec;

template <class Owner>
struct FieldDef {
  std::string name;
  bool setting = true;    // read from level data; false: run-time state, dumped only
  bool required = false;  // a reference that level data must fill
  std::function<void(Owner&, const Json&, ReadContext&)> read;
  std::function<Json(const Owner&, WriteContext&)> write;
  std::function<bool(const Owner&)> isEmpty;
};

template <class V>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

/// The field list of a type; components and plain records (sound records, loggers) share it.
template <class Owner>
class Fields {
 public:
  /// A setting: read from level data and dumped.
  template <class V, class C>
  requires std::is_base_of_v<C, Owner> Fields& field(std::string name, V C::*member) {
    add(std::move(name), member, true);
    return *this;
  }
  /// Run-time state: dumped, never read from level data.
  template <class V, class C>
  requires std::is_base_of_v<C, Owner> Fields& state(std::string name, V C::*member) {
    add(std::move(name), member, false);
    return *this;
  }
  /// A setting read and written through accessors (when setting it must do more than store).
  template <class V, class C, class S>
  Fields& property(std::string name, V (C::*get)() const, void (S::*set)(V)) {
    using Plain = std::remove_cvref_t<V>;
    FieldDef<Owner> d;
    d.name = std::move(name);
    d.read = [set](Owner& o, const Json& j, ReadContext& ctx) {
      Plain v{};
      Codec<Plain>::read(v, j, ctx);
      (o.*set)(v);
    };
    d.write = [get](const Owner& o, WriteContext& w) { return Codec<Plain>::write((o.*get)(), w); };
    defs.push_back(std::move(d));
    return *this;
  }
  /// Marks the field added last as a reference that must not be left empty.
  Fields& required() {
    defs.back().required = true;
    return *this;
  }

  std::vector<FieldDef<Owner>> defs;

 private:
  template <class V, class C>
  void add(std::string name, V C::*member, bool setting) {
    FieldDef<Owner> d;
    d.name = std::move(name);
    d.setting = setting;
    d.read = [member](Owner& o, const Json& j, ReadContext& ctx) {
      Codec<V>::read(o.*member, j, ctx);
    };
    d.write = [member](const Owner& o, WriteContext& w) { return Codec<V>::write(o.*member, w); };
    if constexpr (IsRef<V>::value) d.isEmpty = [member](const Owner& o) { return !(o.*member); };
    defs.push_back(std::move(d));
  }
};

/// A named operation: a delayed call, an animation event or a UI binding calls it.
struct Operation {
  std::string name;
  /// `arg` is null when the caller passes none; the operation then uses its default.
  std::function<void(Component&, const Json& arg)> call;
  /// Set for timed routines started by name.
  std::function<Routine(Component&, const Json& arg)> routine;
};

struct TypeInfo {
  std::string name;
  std::type_index cppType = typeid(void);
  const TypeInfo* base = nullptr;
  uint32_t hooks = 0;
  std::function<std::unique_ptr<Component>()> create;  // empty for abstract types
  std::function<bool(const Component&)> isInstance;    // is the component this type or derived
  std::vector<FieldDef<Component>> fields;             // base fields first
  std::vector<Operation> operations;

  const FieldDef<Component>* field(std::string_view n) const;
  const Operation* operation(std::string_view n) const;
};

template <class T>
concept HasReflect = requires(Fields<T>& f) {
  T::reflect(f);
};
template <class T>
class TypeBuilder;
template <class T>
concept HasTypeReflect = requires(TypeBuilder<T>& b) {
  T::reflect(b);
};

/// Builds a component type's entry; see the example at the top of this file.
template <class T>
class TypeBuilder : public Fields<T> {
 public:
  // The field calls again, returning the builder so that fields and operations chain.
  template <class V, class C>
  requires std::is_base_of_v<C, T> TypeBuilder& field(std::string name, V C::*member) {
    Fields<T>::field(std::move(name), member);
    return *this;
  }
  template <class V, class C>
  requires std::is_base_of_v<C, T> TypeBuilder& state(std::string name, V C::*member) {
    Fields<T>::state(std::move(name), member);
    return *this;
  }
  template <class V, class C, class S>
  TypeBuilder& property(std::string name, V (C::*get)() const, void (S::*set)(V)) {
    Fields<T>::property(std::move(name), get, set);
    return *this;
  }
  TypeBuilder& required() {
    Fields<T>::required();
    return *this;
  }

  template <class C, class R, class... A>
  TypeBuilder& op(std::string name, R (C::*fn)(A...)) {
    static_assert(sizeof...(A) <= 1, "operations take at most one argument");
    Operation o;
    o.name = std::move(name);
    if constexpr (std::is_same_v<R, Routine>) {
      o.routine = [fn](Component& c, const Json& arg) {
        return invokeWith(static_cast<T&>(c), fn, arg);
      };
      o.call = [fn](Component& c, const Json& arg) {
        // Called as a plain operation, a routine starts on its component.
        c.startRoutine(invokeWith(static_cast<T&>(c), fn, arg));
      };
    } else {
      o.call = [fn](Component& c, const Json& arg) { invokeWith(static_cast<T&>(c), fn, arg); };
    }
    ops.push_back(std::move(o));
    return *this;
  }
  /// Same as op; reads better for timed routines started by name.
  template <class C, class... A>
  TypeBuilder& routine(std::string name, Routine (C::*fn)(A...)) {
    return op(std::move(name), fn);
  }

  std::vector<Operation> ops;

 private:
  template <class C, class R, class... A>
  static R invokeWith(T& self, R (C::*fn)(A...), const Json& arg) {
    if constexpr (sizeof...(A) == 0) {
      (void)arg;
      return (self.*fn)();
    } else {
      using P = std::remove_cvref_t<std::tuple_element_t<0, std::tuple<A...>>>;
      P v{};
      if (!arg.is_null()) {
        if constexpr (std::is_same_v<P, bool>) {
          if (arg.is_boolean()) v = arg.get<bool>();
        } else if constexpr (std::is_arithmetic_v<P>) {
          if (arg.is_number()) v = arg.get<P>();
        } else if constexpr (std::is_same_v<P, std::string>) {
          if (arg.is_string()) v = arg.get<std::string>();
        }
      }
      return (self.*fn)(v);
    }
  }
};

class TypeRegistry {
 public:
  /// The process-wide registry. Registration is explicit (registerEngineTypes and the game's
  /// register functions), since static self-registration in a library is dropped by the linker.
  static TypeRegistry& global();

  /// Registers T under `name`, with the fields and operations of `Base` (registered earlier)
  /// before its own. Registering the same name twice keeps the first.
  template <class T, class Base = void>
  const TypeInfo& add(std::string name);

  const TypeInfo* find(std::string_view name) const;
  const TypeInfo* find(std::type_index type) const;
  template <class T>
  const TypeInfo* find() const {
    return find(std::type_index(typeid(T)));
  }
  std::vector<const TypeInfo*> all() const;

 private:
  std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
  std::unordered_map<std::type_index, const TypeInfo*> byType_;
};

template <class T, class Base>
const TypeInfo& TypeRegistry::add(std::string name) {
  if (auto* existing = find(name)) return *existing;
  auto info = std::make_unique<TypeInfo>();
  info->name = name;
  info->cppType = std::type_index(typeid(T));
  info->isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
  if constexpr (!std::is_void_v<Base>) {
    static_assert(std::is_base_of_v<Base, T>);
    const TypeInfo* b = find<Base>();
    if (b) {
      info->base = b;
      info->fields = b->fields;
      info->operations = b->operations;
    }
  }
  TypeBuilder<T> builder;
  if constexpr (HasTypeReflect<T>) T::reflect(builder);
  for (auto& d : builder.defs) {
    FieldDef<Component> f;
    f.name = d.name;
    f.setting = d.setting;
    f.required = d.required;
    f.read = [r = d.read](Component& c, const Json& j, ReadContext& ctx) {
      r(static_cast<T&>(c), j, ctx);
    };
    f.write = [w = d.write](const Component& c, WriteContext& wc) {
      return w(static_cast<const T&>(c), wc);
    };
    if (d.isEmpty)
      f.isEmpty = [e = d.isEmpty](const Component& c) { return e(static_cast<const T&>(c)); };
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
void registerEngineTypes(TypeRegistry& registry);

// ---- codecs for the value kinds of level data ----

template <>
struct Codec<bool> {
  static void read(bool& v, const Json& j, ReadContext& ctx);
  static Json write(bool v, WriteContext&) { return v; }
};
template <>
struct Codec<int> {
  static void read(int& v, const Json& j, ReadContext& ctx);
  static Json write(int v, WriteContext&) { return v; }
};
template <>
struct Codec<float> {
  static void read(float& v, const Json& j, ReadContext& ctx);
  static Json write(float v, WriteContext&) { return jsonNumber(v); }
};
template <>
struct Codec<double> {
  static void read(double& v, const Json& j, ReadContext& ctx);
  static Json write(double v, WriteContext&) { return v; }
};
template <>
struct Codec<std::string> {
  static void read(std::string& v, const Json& j, ReadContext& ctx);
  static Json write(const std::string& v, WriteContext&) { return v; }
};
template <>
struct Codec<Vec2> {
  static void read(Vec2& v, const Json& j, ReadContext& ctx);
  static Json write(Vec2 v, WriteContext&);
};
template <>
struct Codec<Vec3> {
  static void read(Vec3& v, const Json& j, ReadContext& ctx);
  static Json write(Vec3 v, WriteContext&);
};
template <>
struct Codec<Quat> {
  /// [x, y, z, w], or {"euler": [x, y, z]} in degrees.
  static void read(Quat& v, const Json& j, ReadContext& ctx);
  static Json write(Quat v, WriteContext&);
};
template <>
struct Codec<Color> {
  /// [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
  static void read(Color& v, const Json& j, ReadContext& ctx);
  static Json write(Color v, WriteContext&);
};
template <>
struct Codec<TemplateRef> {
  /// A path relative to the assets root, or null.
  static void read(TemplateRef& v, const Json& j, ReadContext& ctx);
  static Json write(const TemplateRef& v, WriteContext&);
};

/// Any JSON value, passed through as the level data gives it (arguments of bindings).
template <>
struct Codec<Json> {
  static void read(Json& v, const Json& j, ReadContext&) { v = j; }
  static Json write(const Json& v, WriteContext&) { return v; }
};

/// Whether level data may give an enumeration a number that names none of its values (one
/// whose unknown values mean "do nothing" says so with `static constexpr bool anyNumber = true;`
/// in its EnumNames).
template <class E>
constexpr bool enumTakesAnyNumber() {
  if constexpr (requires { EnumNames<E>::anyNumber; })
    return EnumNames<E>::anyNumber;
  else
    return false;
}

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static void read(E& v, const Json& j, ReadContext& ctx) {
    if (j.is_number_integer()) {
      long long n = j.get<long long>();
      bool known = enumTakesAnyNumber<E>();
      for (auto& [value, name] : EnumNames<E>::values)
        known = known || static_cast<long long>(value) == n;
      if (!known) ctx.fail("unknown value " + std::to_string(n) + " (one of: " + names() + ")");
      v = static_cast<E>(n);
      return;
    }
    if (j.is_string()) {
      auto s = j.get<std::string>();
      for (auto& [value, name] : EnumNames<E>::values)
        if (s == name) {
          v = value;
          return;
        }
      ctx.fail("unknown value \"" + s + "\" (one of: " + names() + ")");
    }
    ctx.fail("expected a name or a number, got " + jsonKindName(j));
  }
  static std::string names() {
    std::string known;
    for (auto& [value, name] : EnumNames<E>::values)
      known += (known.empty() ? "" : ", ") + std::string(name);
    return known;
  }
  static Json write(E v, WriteContext&) {
    if (const char* n = enumName(v)) return n;
    return static_cast<long long>(v);
  }
};

template <class V>
struct Codec<std::vector<V>> {
  static void read(std::vector<V>& v, const Json& j, ReadContext& ctx) {
    if (!j.is_array()) ctx.fail("expected an array, got " + jsonKindName(j));
    v.clear();
    v.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
      PointerScope s(ctx, std::to_string(i));
      Codec<V>::read(v[i], j[i], ctx);
    }
  }
  static Json write(const std::vector<V>& v, WriteContext& w) {
    Json out = Json::array();
    for (auto& e : v) out.push_back(Codec<V>::write(e, w));
    return out;
  }
};

template <class V>
struct Codec<std::map<std::string, V>> {
  static void read(std::map<std::string, V>& v, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) ctx.fail("expected an object, got " + jsonKindName(j));
    v.clear();
    for (auto& [k, e] : j.items()) {
      PointerScope s(ctx, k);
      Codec<V>::read(v[k], e, ctx);
    }
  }
  static Json write(const std::map<std::string, V>& v, WriteContext& w) {
    Json out = Json::object();
    for (auto& [k, e] : v) out[k] = Codec<V>::write(e, w);
    return out;
  }
};

/// Object and component references: {"ref": id} or {"ref": id, "component": "Type"}, or null.
/// Written to dumps as {"path": ..., "component": ...}.
namespace detail {
[[noreturn]] void failRef(ReadContext& ctx, const std::string& message);
const TypeInfo* componentTypeNamed(const Json& ref, ReadContext& ctx);
Json writeObjectRef(const SceneObject* o);
Json writeComponentRef(const Component* c);
void checkRefShape(const Json& j, ReadContext& ctx, bool allowComponent);
std::string refName(const Json& ref);
}  // namespace detail

template <class T>
struct Codec<Ref<T>> {
  static void read(Ref<T>& v, const Json& j, ReadContext& ctx) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    if constexpr (std::is_same_v<T, SceneObject>) {
      detail::checkRefShape(j, ctx, false);
      v = ctx.resolveObject(j);
    } else {
      detail::checkRefShape(j, ctx, true);
      SceneObject* o = ctx.resolveObject(j);
      const TypeInfo* named = detail::componentTypeNamed(j, ctx);
      for (auto& c : o->components()) {
        if (named && !named->isInstance(*c)) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) {
          v = t;
          return;
        }
      }
      std::string want = named ? named->name : std::string("the wanted component");
      if (auto* ti = TypeRegistry::global().find<T>(); ti && !named) want = ti->name;
      detail::failRef(ctx, "object \"" + detail::refName(j) + "\" has no " + want);
    }
  }
  static Json write(const Ref<T>& v, WriteContext&) {
    if constexpr (std::is_same_v<T, SceneObject>)
      return detail::writeObjectRef(v.get());
    else
      return detail::writeComponentRef(v.get());
  }
};

/// Plain records with a `static void reflect(Fields<R>&)`: a JSON object of their fields.
template <class R>
struct Codec<R, std::enable_if_t<HasReflect<R> && !std::is_base_of_v<Component, R>>> {
  static const std::vector<FieldDef<R>>& defs() {
    static const std::vector<FieldDef<R>> d = [] {
      Fields<R> f;
      R::reflect(f);
      return f.defs;
    }();
    return d;
  }
  static void read(R& v, const Json& j, ReadContext& ctx) {
    if (!j.is_object()) ctx.fail("expected an object, got " + jsonKindName(j));
    for (auto& [k, e] : j.items()) {
      const FieldDef<R>* def = nullptr;
      for (auto& d : defs())
        if (d.name == k) def = &d;
      PointerScope s(ctx, k);
      if (!def) ctx.fail("unknown field \"" + k + "\"");
      if (!def->setting) ctx.fail("\"" + k + "\" is run-time state, not a setting");
      def->read(v, e, ctx);
    }
  }
  static Json write(const R& v, WriteContext& w) {
    Json out = Json::object();
    for (auto& d : defs()) out[d.name] = d.write(v, w);
    return out;
  }
};

}  // namespace swell
