// Fields and the type builder: what a component's `reflect` function declares about its class.
// A field is read from level data and written to state dumps through the codec of its value kind
// (engine/reflection/value_codecs.h, engine/reflection/ref_codec.h); an operation is called by
// name; class-wide state is written to dumps. Components include engine/reflection/registry.h,
// which brings this file along.
//
//   static void reflect(TypeBuilder<Door>& t) {
//     t.field("openSpeed", &Door::openSpeed);
//     t.state("isOpen", &Door::isOpen);  // dumped, not loaded
//     t.state("angle", [](const Door& d) { return d.angle(); });  // worked out for the dump
//     t.property("width", &Door::width, &Door::setWidth, positive);  // setter; checked value
//     t.op("Open", &Door::Open);
//     t.statics("DoorCount", &Door::DoorCount);  // class-wide, dumped under "statics"
//     t.check(&Door::checkHinges);  // once the whole file is read (it needs the children)
//     t.field("frame", &Door::frame).required();  // level data must set it
//     t.field("lock", &Door::lock).requiredWhen("locked");  // only while the bool is on
//     t.needs<Rigidbody>();  // a Rigidbody (or derived) on the door's own object
//   }
//
// A requirement says what the code uses without testing it; loading refuses a file that leaves
// one unmet, so nothing fails in the middle of play.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/frame/routine.h"
#include "engine/objects/component.h"
#include "engine/objects/object.h"
#include "engine/reflection/json.h"

namespace swell {

class Engine;
class SceneObject;
struct Template;
using TemplateRef = std::shared_ptr<const Template>;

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

/// What a codec's schema needs from the writer of a level data schema: shared definitions and
/// the registry's names. A codec read from level data says what it accepts with `static Json
/// schema(SchemaContext&)`, a JSON Schema of the values its `read` takes.
class SchemaContext {
 public:
  virtual ~SchemaContext() = default;
  /// Adds `schema` to the shared definitions under `name` (once) and returns a reference to it.
  virtual Json define(const std::string& name, const Json& schema) = 0;
  /// The name level data knows the component type `type` by; empty when it is not registered.
  virtual std::string typeName(std::type_index type) = 0;
  /// Every registered type a reference wanting `type` may name as its "component": the type's
  /// own kinds and the bases it is one of.
  virtual std::vector<std::string> compatibleTypes(std::type_index type) = 0;
};

/// Scoped JSON pointer token, popped on leaving the scope.
struct PointerScope {
  PointerScope(ReadContext& c, const std::string& token) : ctx(c) { ctx.push(token); }
  ~PointerScope() { ctx.pop(); }
  ReadContext& ctx;
};

/// How a value kind is read from level data and written to dumps: `static void read(V&, const
/// Json&, ReadContext&)` and `static Json write(const V&, WriteContext&)`.
template <class V, class = void>
struct Codec;

/// What a field holds, as far as requirements and their conditions care.
enum class FieldKind {
  Value,       // anything else: it cannot be left empty, nor be a condition
  Flag,        // a bool: a condition while it is on
  Reference,   // Ref<T>: an object or a component of the same file
  Template,    // TemplateRef: a template path
  References,  // std::vector<Ref<T>>: each entry a reference
  List,        // any other list: a condition while it is not empty
};

template <class Owner>
struct FieldDef {
  std::string name;
  bool setting = true;       // read from level data; false: run-time state, dumped only
  bool required = false;     // level data must fill it (every entry, for a list of references)
  std::string requiredWhen;  // with `required`: only while this field of the same owner is set
  FieldKind kind = FieldKind::Value;
  /// The component type a reference (or each entry of a list of them) wants; SceneObject for
  /// any object, void for fields that are not references.
  std::type_index want = typeid(void);
  std::function<void(Owner&, const Json&, ReadContext&)> read;
  std::function<Json(const Owner&, WriteContext&)> write;
  /// A JSON Schema of what level data may give it; empty for run-time state.
  std::function<Json(SchemaContext&)> schema;
  /// Whether the field holds something: a bool on, a reference or template set, a list not
  /// empty. Empty for kind Value.
  std::function<bool(const Owner&)> isSet;
  /// For a list of references: the index of its first empty entry, or -1.
  std::function<long(const Owner&)> firstEmptyEntry;
};

template <class V>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};

/// What a field of value kind V is, for requirements: its kind, the type it wants, and the tests
/// of it (`get` reads the field from its owner).
template <class V>
struct FieldTraits {
  template <class Owner, class Get>
  static void describe(FieldDef<Owner>&, Get) {}
};
template <>
struct FieldTraits<bool> {
  template <class Owner, class Get>
  static void describe(FieldDef<Owner>& d, Get get) {
    d.kind = FieldKind::Flag;
    d.isSet = [get](const Owner& o) { return bool(get(o)); };
  }
};
template <class T>
struct FieldTraits<Ref<T>> {
  template <class Owner, class Get>
  static void describe(FieldDef<Owner>& d, Get get) {
    d.kind = FieldKind::Reference;
    d.want = typeid(T);
    d.isSet = [get](const Owner& o) { return bool(get(o)); };
  }
};
template <>
struct FieldTraits<TemplateRef> {
  template <class Owner, class Get>
  static void describe(FieldDef<Owner>& d, Get get) {
    d.kind = FieldKind::Template;
    d.isSet = [get](const Owner& o) { return bool(get(o)); };
  }
};
template <class V>
struct FieldTraits<std::vector<V>> {
  template <class Owner, class Get>
  static void describe(FieldDef<Owner>& d, Get get) {
    d.kind = FieldKind::List;
    d.isSet = [get](const Owner& o) { return !get(o).empty(); };
    if constexpr (IsRef<V>::value) {
      d.kind = FieldKind::References;
      d.want = typeid(typename IsRef<V>::Target);
      d.firstEmptyEntry = [get](const Owner& o) -> long {
        const auto& list = get(o);
        for (size_t i = 0; i < list.size(); ++i)
          if (!list[i]) return long(i);
        return -1;
      };
    }
  }
};

/// The field calls shared by the builders: each returns the builder it was called on (`Self`),
/// so that a component's fields chain into its operations and a record's into its next field.
template <class Owner, class Self>
class FieldBuilder {
 public:
  /// A setting: read from level data and dumped.
  template <class V, class C>
  requires(std::is_base_of_v<C, Owner> && !std::is_function_v<V>) Self& field(std::string name,
                                                                              V C::*member) {
    return add<true>(std::move(name), member);
  }
  /// Run-time state: dumped, never read from level data.
  template <class V, class C>
  requires(std::is_base_of_v<C, Owner> && !std::is_function_v<V>) Self& state(std::string name,
                                                                              V C::*member) {
    return add<false>(std::move(name), member);
  }
  /// Run-time state worked out on demand, by a const member function or by `get(owner)`:
  /// dumped, never read from level data.
  template <class F>
  requires(!std::is_member_object_pointer_v<F> &&
           std::is_invocable_v<const F&, const Owner&>) Self& state(std::string name, F get) {
    using Plain = std::remove_cvref_t<std::invoke_result_t<const F&, const Owner&>>;
    FieldDef<Owner> d;
    d.name = std::move(name);
    d.setting = false;
    d.read = [](Owner&, const Json&, ReadContext& ctx) { ctx.fail("run-time state"); };
    d.write = [get](const Owner& o, WriteContext& w) {
      return Codec<Plain>::write(std::invoke(get, o), w);
    };
    defs.push_back(std::move(d));
    return self();
  }
  /// A setting read and written through accessors (when setting it must do more than store).
  template <class V, class C, class S>
  Self& property(std::string name, V (C::*get)() const, void (S::*set)(V)) {
    return property(std::move(name), get, set, NoCheck{});
  }
  /// As property, with the value from level data first passed to `check`, which returns nullptr
  /// when it is fine and otherwise why it is not: the load then fails with that at the field.
  template <class V, class C, class S, class Check>
  Self& property(std::string name, V (C::*get)() const, void (S::*set)(V), Check check) {
    using Plain = std::remove_cvref_t<V>;
    FieldDef<Owner> d;
    d.name = std::move(name);
    d.read = [set, check](Owner& o, const Json& j, ReadContext& ctx) {
      Plain v{};
      Codec<Plain>::read(v, j, ctx);
      if constexpr (std::is_same_v<Check, NoCheck>)
        (void)check;
      else if (const char* why = check(v))
        ctx.fail(why);
      (o.*set)(v);
    };
    d.write = [get](const Owner& o, WriteContext& w) { return Codec<Plain>::write((o.*get)(), w); };
    d.schema = [](SchemaContext& s) { return Codec<Plain>::schema(s); };
    FieldTraits<Plain>::describe(d, [get](const Owner& o) { return (o.*get)(); });
    defs.push_back(std::move(d));
    return self();
  }
  /// Marks the field added last as one level data must fill: a reference or a template must be
  /// set, every entry of a list of references must be (the list itself may be empty).
  Self& required() {
    defs.back().required = true;
    return self();
  }
  /// As required, but only while `condition`, another field of the same owner, is set: a bool
  /// that is on, or a list that is not empty.
  Self& requiredWhen(std::string condition) {
    defs.back().required = true;
    defs.back().requiredWhen = std::move(condition);
    return self();
  }

  std::vector<FieldDef<Owner>> defs;

 private:
  struct NoCheck {};

  Self& self() { return static_cast<Self&>(*this); }

  template <bool setting, class V, class C>
  Self& add(std::string name, V C::*member) {
    FieldDef<Owner> d;
    d.name = std::move(name);
    d.setting = setting;
    // A setting's codec must say what it accepts, so the schema of level data covers it.
    if constexpr (setting) d.schema = [](SchemaContext& s) { return Codec<V>::schema(s); };
    d.read = [member](Owner& o, const Json& j, ReadContext& ctx) {
      Codec<V>::read(o.*member, j, ctx);
    };
    d.write = [member](const Owner& o, WriteContext& w) { return Codec<V>::write(o.*member, w); };
    FieldTraits<V>::describe(d, [member](const Owner& o) -> const V& { return o.*member; });
    defs.push_back(std::move(d));
    return self();
  }
};

/// The field list of a plain record (a sound record, a logger): `static void
/// reflect(Fields<R>&)`.
template <class Owner>
class Fields : public FieldBuilder<Owner, Fields<Owner>> {};

/// A named operation: a delayed call, an animation event or a UI binding calls it.
struct Operation {
  std::string name;
  /// `arg` is null when the caller passes none; the operation then uses its default.
  std::function<void(Component&, const Json& arg)> call;
  /// Set for timed routines started by name.
  std::function<Routine(Component&, const Json& arg)> routine;
};

/// A check of a component against its finished object; see TypeBuilder::check.
using ObjectCheck = std::function<void(const Component&, ReadContext&)>;

/// Something a component uses without testing it, which level data must therefore supply;
/// loading checks every one once the whole file is read. Tools (a schema writer) read them too.
struct Requirement {
  enum class Kind {
    Reference,  // the reference `field` must be set
    Template,   // the template path `field` must be set
    Entries,    // every entry of the list of references `field` must be set
    Sibling,    // a component of the type `want` (or derived) on the component's own object
  };
  Kind kind = Kind::Reference;
  std::string field;  // empty for a sibling
  /// The component type wanted: the reference's, the entries', the sibling's; SceneObject for a
  /// reference to any object, void for a template. Its registered name: TypeRegistry::find.
  std::type_index want = typeid(void);
  /// The field (a bool, or a list) whose being set makes the requirement apply; empty: always.
  std::string when;
  /// For a sibling: whether a component is of the wanted type.
  std::function<bool(const Component&)> isWanted;
};

/// Class-wide state of a type, dumped under "statics" and never read from level data.
struct StaticDef {
  std::string name;
  std::function<Json(WriteContext&)> write;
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
class TypeBuilder : public FieldBuilder<T, TypeBuilder<T>> {
 public:
  /// The component uses a component of type S on its own object without testing for it.
  template <class S>
  requires std::is_base_of_v<Component, S> TypeBuilder& needs() { return needsWhen<S>(""); }
  /// As needs, but only while `condition`, a field of this type, is set (a bool that is on, a
  /// list that is not empty).
  template <class S>
  requires std::is_base_of_v<Component, S> TypeBuilder& needsWhen(std::string condition) {
    Requirement r;
    r.kind = Requirement::Kind::Sibling;
    r.want = typeid(S);
    r.when = std::move(condition);
    r.isWanted = [](const Component& c) { return dynamic_cast<const S*>(&c) != nullptr; };
    siblings.push_back(std::move(r));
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
  /// A check of what only the finished object can tell (the names of its descendants, the
  /// operations of the components beside it): run once every field of every component of the
  /// file is read, with the place set to this component, and failing through the context.
  template <class C>
  requires std::is_base_of_v<C, T> TypeBuilder& check(void (C::*fn)(ReadContext&) const) {
    checks.push_back(
        [fn](const Component& c, ReadContext& ctx) { (static_cast<const T&>(c).*fn)(ctx); });
    return *this;
  }

  /// Same as op; reads better for timed routines started by name.
  template <class C, class... A>
  TypeBuilder& routine(std::string name, Routine (C::*fn)(A...)) {
    return op(std::move(name), fn);
  }

  /// Class-wide state read through the class's static getter and written through the codec of
  /// its value kind (an event's is its number of subscribers).
  template <class V>
  TypeBuilder& statics(std::string name, V (*get)()) {
    using Plain = std::remove_cvref_t<V>;
    staticDefs.push_back(
        {std::move(name), [get](WriteContext& w) { return Codec<Plain>::write(get(), w); }});
    return *this;
  }

  std::vector<Operation> ops;
  std::vector<StaticDef> staticDefs;
  std::vector<ObjectCheck> checks;
  std::vector<Requirement> siblings;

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
          // One the parameter cannot hold counts as a wrong kind: the default stands.
          if (P n{}; jsonNumberAs(arg, n)) v = n;
        } else if constexpr (std::is_same_v<P, std::string>) {
          if (arg.is_string()) v = arg.get<std::string>();
        }
      }
      return (self.*fn)(v);
    }
  }
};

}  // namespace swell
