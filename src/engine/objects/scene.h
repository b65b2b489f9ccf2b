// The scene: its root objects, the per-frame hook lists, searches, and destruction.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/scene_object.h"
#include "engine/util/noncopyable.h"

namespace swell {

class Engine;

class Scene : NonCopyable {
 public:
  explicit Scene(Engine& engine);
  ~Scene();

  Engine& engine() const { return engine_; }

  /// A new, active, empty object, as the last child of `parent` (null: the last root).
  SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
  /// Root objects in creation order.
  const std::vector<SceneObject*>& roots() const { return roots_; }

  /// Visits every object depth-first from the roots, in child order.
  template <class Fn>
  void visit(Fn&& fn, bool includeInactive = true) const {
    for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->visit(fn, includeInactive);
  }
  /// First T on an object active in the hierarchy, in scene order; nullptr if none.
  template <class T>
  T* findObjectOfType() const;
  template <class T>
  std::vector<T*> findObjectsOfType() const;
  /// First component of the registered type (or one derived from it) on an active object.
  Component* findComponentOfType(const TypeInfo& type) const;
  /// Object by path of names from a root ("Panel/Button"), active or not; nullptr if none.
  SceneObject* findByPath(std::string_view path) const;

  /// Destroys the object with its children and components at the end of the frame.
  void destroy(SceneObject& object);
  /// Destroys the object `delay` seconds of game time from now (at the end of that frame).
  void destroy(SceneObject& object, double delay);
  void destroy(Component& component);
  /// Destroys at once: onDisable and onDestroy run now, references read empty on return.
  void destroyImmediate(SceneObject& object);
  void destroyImmediate(Component& component);

  /// Marks the root of `object` to survive scene reloads.
  void keepOnLoad(SceneObject& object);
  /// Destroys every root not marked to survive, at once, as a scene load does.
  void clearForLoad();

  /// Bumped whenever objects, parents, activity or components change: lets the physics world
  /// know when to look at the hierarchy again.
  uint64_t structureRevision() const { return structureRevision_; }
  void touchStructure() { ++structureRevision_; }

  // Frame passes, called by the engine in the frame's order.
  void runStarts();
  void runPhysicsStepHooks();
  void runUpdates();
  void runLateUpdates();
  void runDelayedDestroys();
  void runDeferredDestroys();
  /// Frees the memory of destroyed objects; call only outside any hook.
  void reclaim();

  size_t objectCount() const { return objects_.size(); }

 private:
  friend class SceneObject;
  friend class Component;
  friend class LevelLoader;

  enum List { kUpdate = 0, kLate = 1, kPhysics = 2 };
  void listAdd(Component& c);
  void listRemove(Component& c);
  void compact(int list);
  /// A pass of `hook` over a list, its time split by component type (a detailed profile).
  void runListByType(int list, void (Component::*hook)(), const char* name);
  void queueStart(Component& c);
  void adopt(std::unique_ptr<SceneObject> object);
  void attach(SceneObject& root, SceneObject* parent);
  void destroyTree(SceneObject& object);

  Engine& engine_;
  std::vector<std::unique_ptr<SceneObject>> objects_;  // owner; order is not meaningful
  std::vector<SceneObject*> roots_;
  std::vector<Component*> lists_[3];
  bool listDirty_[3] = {false, false, false};
  std::vector<Ref<Component>> pendingStarts_;  // may die and be reclaimed before their start
  std::vector<Ref<Object>> deferred_;  // objects and components to destroy at the end of frame
  struct Timed {
    Ref<SceneObject> object;
    double due;
  };
  std::vector<Timed> timed_;
  std::vector<std::unique_ptr<SceneObject>> graveyard_;
  std::vector<SceneObject*> withDeadComponents_;  // swept at reclaim(), before graveyard_ goes
  uint64_t structureRevision_ = 1;
};

template <class T>
T* Scene::findObjectOfType() const {
  T* found = nullptr;
  for (auto* r : roots_) {
    found = r->getComponentInChildren<T>(false);
    if (found) return found;
  }
  return nullptr;
}

template <class T>
std::vector<T*> Scene::findObjectsOfType() const {
  std::vector<T*> out;
  for (auto* r : roots_) {
    auto part = r->getComponentsInChildren<T>(false);
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

}  // namespace swell
