// The reference codec: a field that holds an object or a component of the same file.
// In level data a reference is {"ref": id}, or {"ref": id, "component": "Type"} to pick one
// component of the object among several, or null. "index": n picks the n-th (from 0) of the
// matching components, and "path": "Child/Grandchild" names a descendant of the id's object,
// which is how a file reaches into a template it instances. Dumps write {"path": ...,
// "component": ...}.
#pragma once

#include <type_traits>
#include <typeindex>

#include "engine/objects/object.h"
#include "engine/objects/scene_object.h"
#include "engine/reflection/json.h"
#include "engine/reflection/type_builder.h"

namespace swell {

namespace detail {
/// The object {"ref": id} names; fails on any other shape or a dangling id.
SceneObject* readObjectRef(const Json& j, ReadContext& ctx);
/// The first component of the referenced object for which `is` holds (and which is of the
/// type named by "component", when given); fails naming the type `want` when there is none.
Component* readComponentRef(const Json& j, ReadContext& ctx, std::type_index want,
                            bool (*is)(const Component&));
Json writeObjectRef(const SceneObject* o);
Json writeComponentRef(const Component* c);
/// What names an object in its file: a string or an integer.
Json idSchema(SchemaContext& s);
/// {"ref": id, "path": ...} or null; with `component` (the wanted type's), also "component"
/// (a type the field can take) and "index".
Json refSchema(SchemaContext& s, const std::type_index* component);
}  // namespace detail

template <class T>
struct Codec<Ref<T>> {
  static void read(Ref<T>& v, const Json& j, ReadContext& ctx) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    if constexpr (std::is_same_v<T, SceneObject>) {
      v = detail::readObjectRef(j, ctx);
    } else {
      Component* c = detail::readComponentRef(j, ctx, typeid(T), [](const Component& c) {
        return dynamic_cast<const T*>(&c) != nullptr;
      });
      v = dynamic_cast<T*>(c);
    }
  }
  static Json write(const Ref<T>& v, WriteContext&) {
    if constexpr (std::is_same_v<T, SceneObject>)
      return detail::writeObjectRef(v.get());
    else
      return detail::writeComponentRef(v.get());
  }
  static Json schema(SchemaContext& s) {
    if constexpr (std::is_same_v<T, SceneObject>) {
      return detail::refSchema(s, nullptr);
    } else {
      const std::type_index want = typeid(T);
      return detail::refSchema(s, &want);
    }
  }
};

}  // namespace swell
