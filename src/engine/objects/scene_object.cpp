/*
 * Derives an object's world transform by walking up its parents on each call, so nothing cached
 * can go stale, while world setters convert back into the parent's space and store only local
 * values. Changes of parent, activity or components bump the scene's structure revision; transform
 * setters do not. Activity flows the other way, from parent to children through refreshActive,
 * which starts and stops components. An object not yet attached to the scene keeps its links and
 * flags but activates nothing.
 */
#include "engine/objects/scene_object.h"

#include <algorithm>

#include "engine/frame/engine.h"
#include "engine/objects/scene.h"
#include "engine/reflection/registry.h"

namespace swell {

SceneObject::SceneObject(Scene& scene, std::string name) : scene_(&scene), name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

Engine& SceneObject::engine() const {
  return scene_->engine();
}

bool SceneObject::survivesSceneLoad() const {
  const SceneObject* r = this;
  while (r->parent_) r = r->parent_;
  return r->survivesLoad_;
}

void SceneObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  scene_->touchStructure();
  if (attached_) refreshActive();
}

// Recomputes the effective state from the parent's, so the parent must be up to date first. If
// nothing changed, the walk stops here: a child with activeSelf_ false stays off when its parent
// turns on, and its subtree is not visited.
void SceneObject::refreshActive() {
  bool should = alive() && attached_ && activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
  if (should == activeInHierarchy_) return;
  activeInHierarchy_ = should;
  if (should) {
    // Index loop: a hook may add components to this object.
    for (size_t i = 0; i < components_.size(); ++i) {
      components_[i]->activate();
      if (!activeInHierarchy_) return;  // a hook deactivated us; that call finished the job
    }
  } else {
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->deactivate();
  }
  // Works on a copy because hooks can reparent or destroy children mid-loop; one that has moved
  // elsewhere is skipped, its new parent now deciding its state.
  auto kids = children_;
  for (auto* k : kids)
    if (k->parent_ == this) k->refreshActive();
}

// ---- transform ----

Mat4 SceneObject::localMatrix() const {
  return trsMatrix(localPosition_, localRotation_, localScale_);
}

Mat4 SceneObject::localToWorld() const {
  return parent_ ? parent_->localToWorld() * localMatrix() : localMatrix();
}

Mat4 SceneObject::drawToWorld() const {
  Mat4 own = localMatrix();
  // Multiplied on the right, the draw scale acts along the object's own axes before its rotation,
  // and children inherit it through the recursion.
  if (drawScale_ != Vec3(1.0f)) own = own * glm::scale(Mat4(1.0f), drawScale_);
  return parent_ ? parent_->drawToWorld() * own : own;
}

Mat4 SceneObject::worldToLocal() const {
  return glm::inverse(localToWorld());
}

Vec3 SceneObject::position() const {
  return parent_ ? Vec3(parent_->localToWorld() * Vec4(localPosition_, 1.0f)) : localPosition_;
}

namespace {
// World point into a parent's local space, tolerating a parent scaled to zero on some axis.
Vec3 intoParent(const SceneObject& parent, Vec3 world) {
  // Undoes offset and rotation, then scale per axis. With parent scale (2, 0, 1), a rotated-back
  // offset of (4, 3, 5) gives (2, 0, 5): the flattened axis yields 0 rather than infinity.
  Vec3 rel = glm::inverse(parent.rotation()) * (world - parent.position());
  Vec3 s = parent.lossyScale();
  auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : 0.0f; };
  return {safeDiv(rel.x, s.x), safeDiv(rel.y, s.y), safeDiv(rel.z, s.z)};
}
}  // namespace

void SceneObject::setPosition(Vec3 world) {
  if (!parent_) {
    localPosition_ = world;
    return;
  }
  Mat4 pm = parent_->localToWorld();
  // A near-singular parent matrix has no usable inverse: a uniform scale of 1e-5 gives a
  // determinant near 1e-15 and takes the per-axis route.
  float det = glm::determinant(pm);
  if (std::isfinite(det) && std::fabs(det) > 1e-12f)
    localPosition_ = Vec3(glm::inverse(pm) * Vec4(world, 1.0f));
  else
    localPosition_ = intoParent(*parent_, world);
}

Quat SceneObject::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void SceneObject::setRotation(Quat world) {
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * world) : world;
}

Vec3 SceneObject::lossyScale() const {
  return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

Vec3 SceneObject::transformPoint(Vec3 local) const {
  return Vec3(localToWorld() * Vec4(local, 1.0f));
}

Vec3 SceneObject::inverseTransformPoint(Vec3 world) const {
  return Vec3(worldToLocal() * Vec4(world, 1.0f));
}

void SceneObject::lookAt(Vec3 target, Vec3 up) {
  Vec3 d = target - position();
  if (glm::length(d) == 0.0f) return;
  setRotation(lookRotation(d, up));
}

void SceneObject::rotateAround(Vec3 point, Vec3 axis, float degrees) {
  Quat q = angleAxis(degrees, axis);
  setPosition(point + q * (position() - point));
  setRotation(glm::normalize(q * rotation()));
}

// ---- hierarchy ----

void SceneObject::detachFromParent() {
  // An unattached object without a parent is in neither list, so there is nothing to erase.
  // Callers must bump the revision and refresh activity themselves.
  auto& list = parent_ ? parent_->children_ : scene_->roots_;
  if (parent_ || attached_) list.erase(std::remove(list.begin(), list.end(), this), list.end());
  parent_ = nullptr;
}

void SceneObject::setParent(SceneObject* parent, bool keepWorldPose) {
  if (parent == parent_) return;
  for (SceneObject* p = parent; p; p = p->parent_)
    if (p == this) return;  // would make a cycle
  // The world pose has to be read before detaching, while the old parent chain still defines it.
  Vec3 pos = position();
  Quat rot = rotation();
  Vec3 scale = lossyScale();
  detachFromParent();
  parent_ = parent;
  if (parent)
    parent->children_.push_back(this);
  else if (attached_)
    scene_->roots_.push_back(this);
  if (keepWorldPose) {
    setPosition(pos);
    setRotation(rot);
    Vec3 ps = parent ? parent->lossyScale() : Vec3(1.0f);
    // World scale 3 under a parent of scale 2 becomes local 1.5; under a zero-scaled parent the 3
    // is kept as it is.
    auto safeDiv = [](float a, float b) { return b != 0.0f ? a / b : a; };
    localScale_ = {safeDiv(scale.x, ps.x), safeDiv(scale.y, ps.y), safeDiv(scale.z, ps.z)};
  }
  scene_->touchStructure();
  if (attached_) refreshActive();
}

SceneObject* SceneObject::root() {
  SceneObject* r = this;
  while (r->parent_) r = r->parent_;
  return r;
}

bool SceneObject::isChildOf(const SceneObject& ancestor) const {
  for (const SceneObject* p = parent_; p; p = p->parent_)
    if (p == &ancestor) return true;
  return false;
}

std::string SceneObject::path() const {
  return parent_ ? parent_->path() + "/" + name_ : name_;
}

// "Body/Arm" matches "Body" among the children, then "Arm" below it. The first child of a given
// name wins without backtracking, and an empty path returns this object.
SceneObject* SceneObject::find(std::string_view relativePath) const {
  const SceneObject* at = this;
  while (!relativePath.empty()) {
    auto slash = relativePath.find('/');
    std::string_view part = relativePath.substr(0, slash);
    const SceneObject* next = nullptr;
    for (auto* c : at->children_)
      if (c->name_ == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    at = next;
    relativePath = slash == std::string_view::npos ? "" : relativePath.substr(slash + 1);
  }
  return const_cast<SceneObject*>(at);
}

// ---- components ----

Component& SceneObject::addComponent(std::unique_ptr<Component> component) {
  Component& c = *component;
  c.object_ = this;
  if (!c.type_) c.type_ = TypeRegistry::global().find(std::type_index(typeid(c)));
  components_.push_back(std::move(component));
  scene_->touchStructure();
  // Comes last because hooks may use the owner and the list. On an inactive object, activation
  // waits for refreshActive.
  if (activeInHierarchy_) c.activate();
  return c;
}

}  // namespace swell
