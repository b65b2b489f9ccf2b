// A scene object: name, tag, layer, active flag, transform and components.
//
// The transform is part of the object. Positions and rotations are stored local to the parent;
// world values are derived on request. The scene owns objects and objects own their components;
// everything else refers to them through Ref<T>.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/objects/component.h"
#include "engine/objects/object.h"
#include "engine/util/math.h"

namespace swell {

class Scene;
class Engine;

class SceneObject : public Object {
 public:
  SceneObject(Scene& scene, std::string name);
  ~SceneObject() override;

  Scene& scene() const { return *scene_; }
  Engine& engine() const;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void setLayer(int layer) { layer_ = layer; }

  bool activeSelf() const { return activeSelf_; }
  /// Active itself and all its parents.
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);
  /// Kept when the scene is reloaded (applies to the whole root this object belongs to).
  bool survivesSceneLoad() const;

  // Transform, local to the parent.
  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p) { localPosition_ = p; }
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(Quat q) { localRotation_ = q; }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s) { localScale_ = s; }
  Vec3 localEulerAngles() const { return toEulerDegrees(localRotation_); }
  void setLocalEulerAngles(Vec3 degrees) { localRotation_ = fromEulerDegrees(degrees); }

  // Transform, in world space.
  Vec3 position() const;
  void setPosition(Vec3 world);
  Quat rotation() const;
  void setRotation(Quat world);
  Vec3 eulerAngles() const { return toEulerDegrees(rotation()); }
  /// Product of the local scales up the hierarchy (ignores the skew of rotated parents).
  Vec3 lossyScale() const;
  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
  Mat4 localToWorld() const;
  Mat4 worldToLocal() const;
  /// A scale on top of the local one that only drawing sees (a squash, a wobble): physics, ray
  /// casts and sizes read the transform alone. It reaches the object's children as they are drawn.
  Vec3 drawScale() const { return drawScale_; }
  void setDrawScale(Vec3 s) { drawScale_ = s; }
  /// localToWorld with the draw scales of this object and its parents in it: where it is drawn.
  Mat4 drawToWorld() const;
  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;
  Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 inverseTransformDirection(Vec3 world) const { return glm::inverse(rotation()) * world; }
  /// Turns the forward axis towards `target`, with `up` as the up hint.
  void lookAt(Vec3 target, Vec3 up = Vec3(0, 1, 0));
  /// Rotates about the world-space `axis` through `point` by `degrees`; moves and turns.
  void rotateAround(Vec3 point, Vec3 axis, float degrees);
  /// Moves by a world-space offset.
  void translate(Vec3 worldDelta) { setPosition(position() + worldDelta); }

  // Hierarchy.
  SceneObject* parent() const { return parent_; }
  /// Makes this a child of `parent` (null: a root), as the last child. With `keepWorldPose` the
  /// world position, rotation and scale stay; otherwise the local ones do.
  void setParent(SceneObject* parent, bool keepWorldPose = true);
  const std::vector<SceneObject*>& children() const { return children_; }
  SceneObject* root();
  bool isChildOf(const SceneObject& ancestor) const;
  /// Names from the root joined by "/".
  std::string path() const;
  /// A descendant by relative path of names ("Body/Arm/Hand"), or nullptr.
  SceneObject* find(std::string_view relativePath) const;

  // Components.
  template <class T, class... Args>
  T& addComponent(Args&&... args);
  Component& addComponent(std::unique_ptr<Component> component);
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  /// First component that is a T, enabled or not; nullptr if none.
  template <class T>
  T* getComponent() const;
  template <class T>
  std::vector<T*> getComponents() const;
  /// This object first, then its descendants depth-first in child order. Inactive objects are
  /// skipped unless `includeInactive`.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const;
  /// This object first, then its parents upwards.
  template <class T>
  T* getComponentInParent(bool includeInactive = false) const;

  /// Visits this object and its descendants depth-first; return false from `fn` to skip a subtree.
  template <class Fn>
  void visit(Fn&& fn, bool includeInactive = true);

 private:
  friend class Scene;
  friend class LevelLoader;
  friend class Component;
  void refreshActive();
  void detachFromParent();
  Mat4 localMatrix() const;
  template <class T, class Out>
  void collectInChildren(Out& out, bool includeInactive, bool firstOnly) const;

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool attached_ = false;  // part of the scene (false while a loader is still building it)
  bool survivesLoad_ = false;
  bool destroyQueued_ = false;
  bool hasDeadComponents_ = false;  // components destroyed at once, still in the list
  size_t storeIndex_ = 0;           // place in the scene's owner list
  Vec3 localPosition_{0.0f};
  Quat localRotation_ = kIdentity;
  Vec3 localScale_{1.0f};
  Vec3 drawScale_{1.0f};
  SceneObject* parent_ = nullptr;
  std::vector<SceneObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

// ---- templates ----

struct ComponentFactory {
  template <class T, class... Args>
  static std::unique_ptr<T> create(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    c->hooks_ = hookMaskOf<T>();
    return c;
  }
  static void setHooks(Component& c, uint32_t hooks, const TypeInfo* type) {
    c.hooks_ = hooks;
    c.type_ = type;
  }
};

template <class T, class... Args>
T& SceneObject::addComponent(Args&&... args) {
  auto c = ComponentFactory::create<T>(std::forward<Args>(args)...);
  T& ref = *c;
  addComponent(std::move(c));
  return ref;
}

template <class T>
T* SceneObject::getComponent() const {
  for (auto& c : components_)
    if (c->alive())
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

template <class T>
std::vector<T*> SceneObject::getComponents() const {
  std::vector<T*> out;
  for (auto& c : components_)
    if (c->alive())
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}

template <class T, class Out>
void SceneObject::collectInChildren(Out& out, bool includeInactive, bool firstOnly) const {
  if (!includeInactive && !activeInHierarchy_) return;
  for (auto& c : components_) {
    if (!c->alive()) continue;
    if (auto* t = dynamic_cast<T*>(c.get())) {
      out.push_back(t);
      if (firstOnly) return;
    }
  }
  for (auto* child : children_) {
    child->collectInChildren<T>(out, includeInactive, firstOnly);
    if (firstOnly && !out.empty()) return;
  }
}

template <class T>
T* SceneObject::getComponentInChildren(bool includeInactive) const {
  std::vector<T*> out;
  collectInChildren<T>(out, includeInactive, true);
  return out.empty() ? nullptr : out.front();
}

template <class T>
std::vector<T*> SceneObject::getComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  collectInChildren<T>(out, includeInactive, false);
  return out;
}

template <class T>
T* SceneObject::getComponentInParent(bool includeInactive) const {
  for (const SceneObject* o = this; o; o = o->parent_) {
    if (!includeInactive && !o->activeInHierarchy_) continue;
    if (auto* t = o->getComponent<T>()) return t;
  }
  return nullptr;
}

template <class Fn>
void SceneObject::visit(Fn&& fn, bool includeInactive) {
  if (!includeInactive && !activeInHierarchy_) return;
  if (!fn(*this)) return;
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->visit(fn, includeInactive);
}

template <class T>
T* Component::getComponent() const {
  return object_->getComponent<T>();
}

}  // namespace swell
