#include "engine/objects/scene.h"

#include <algorithm>
#include <optional>
#include <typeinfo>

#include "engine/frame/engine.h"
#include "engine/reflection/registry.h"

namespace swell {

Scene::Scene(Engine& engine) : engine_(engine) {}

namespace {

// A detailed profile splits a pass of hooks into zones by component type: one zone for each run
// of neighbours of one type, so that a level's hundred props of one kind make one zone.
class HookZonesByType : NonCopyable {
 public:
  HookZonesByType(FrameProfiler& profiler, const char* hook) : profiler_(profiler), hook_(hook) {}
  ~HookZonesByType() { end(); }

  void next(const Component& c) {
    const TypeInfo* t = c.type();
    const void* key = t ? static_cast<const void*>(t) : typeid(c).name();
    if (key == key_) {
      ++calls_;
      return;
    }
    end();
    key_ = key;
    calls_ = 1;
    token_ =
        profiler_.open(t ? std::string_view(t->name) : std::string_view(typeid(c).name()), "hook");
    profiler_.setDetail(token_, hook_);
  }

 private:
  void end() {
    if (token_ == FrameProfiler::kClosed) return;
    profiler_.setCalls(token_, calls_);
    profiler_.close(token_);
    token_ = FrameProfiler::kClosed;
  }

  FrameProfiler& profiler_;
  const char* hook_;
  const void* key_ = nullptr;
  int32_t calls_ = 0;
  FrameProfiler::Token token_ = FrameProfiler::kClosed;
};

}  // namespace

void Scene::runListByType(int list, void (Component::*hook)(), const char* name) {
  HookZonesByType zones(engine_.profiler(), name);
  compact(list);
  auto& v = lists_[list];
  for (size_t i = 0; i < v.size(); ++i)
    if (Component* c = v[i]; c && c->started_) {
      zones.next(*c);
      (c->*hook)();
    }
}

Scene::~Scene() {
  // Destroy with hooks, roots last-created first, so onDestroy sees a consistent world.
  while (!roots_.empty()) destroyImmediate(*roots_.back());
  reclaim();
}

SceneObject& Scene::createObject(std::string name, SceneObject* parent) {
  auto obj = std::make_unique<SceneObject>(*this, std::move(name));
  SceneObject& ref = *obj;
  adopt(std::move(obj));
  attach(ref, parent);
  return ref;
}

void Scene::adopt(std::unique_ptr<SceneObject> object) {
  object->attached_ = true;
  object->storeIndex_ = objects_.size();
  objects_.push_back(std::move(object));
}

void Scene::attach(SceneObject& root, SceneObject* parent) {
  root.parent_ = parent;
  if (parent)
    parent->children_.push_back(&root);
  else
    roots_.push_back(&root);
  touchStructure();
  root.refreshActive();
}

Component* Scene::findComponentOfType(const TypeInfo& type) const {
  Component* found = nullptr;
  visit(
      [&](SceneObject& o) {
        if (found) return false;
        for (auto& c : o.components())
          if (c->alive() && type.isInstance(*c)) {
            found = c.get();
            return false;
          }
        return true;
      },
      false);
  return found;
}

SceneObject* Scene::findByPath(std::string_view path) const {
  auto slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (auto* r : roots_)
    if (r->name() == head)
      return slash == std::string_view::npos ? r : r->find(path.substr(slash + 1));
  return nullptr;
}

// ---- hook lists ----
// Components join a list when they start running and leave it when they stop. Leaving only
// blanks the slot, so a pass in progress is never disturbed; the next pass compacts.

void Scene::listAdd(Component& c) {
  static constexpr uint32_t bits[3] = {kHookUpdate, kHookLateUpdate, kHookPhysicsStep};
  for (int l = 0; l < 3; ++l) {
    if (!(c.hooks_ & bits[l]) || c.listIndex_[l] >= 0) continue;
    c.listIndex_[l] = int32_t(lists_[l].size());
    lists_[l].push_back(&c);
  }
}

void Scene::listRemove(Component& c) {
  for (int l = 0; l < 3; ++l) {
    if (c.listIndex_[l] < 0) continue;
    lists_[l][size_t(c.listIndex_[l])] = nullptr;
    c.listIndex_[l] = -1;
    listDirty_[l] = true;
  }
}

void Scene::compact(int l) {
  if (!listDirty_[l]) return;
  auto& v = lists_[l];
  size_t w = 0;
  for (size_t r = 0; r < v.size(); ++r) {
    if (!v[r]) continue;
    v[w] = v[r];
    v[w]->listIndex_[l] = int32_t(w);
    ++w;
  }
  v.resize(w);
  listDirty_[l] = false;
}

void Scene::queueStart(Component& c) {
  if (c.startQueued_) return;
  c.startQueued_ = true;
  pendingStarts_.emplace_back(&c);
}

void Scene::runStarts() {
  std::optional<HookZonesByType> zones;
  if (engine_.profiler().detailed()) zones.emplace(engine_.profiler(), "onStart");
  // Components that begin running during this pass start in it too, so a level cloned from
  // a start hook has its first frame together with the one that cloned it.
  for (size_t i = 0; i < pendingStarts_.size(); ++i) {
    Component* c = pendingStarts_[i].get();
    if (!c) continue;
    c->startQueued_ = false;
    if (!c->running_ || c->started_) continue;
    c->started_ = true;
    if (zones) zones->next(*c);
    c->onStart();
  }
  pendingStarts_.clear();
}

void Scene::runPhysicsStepHooks() {
  if (engine_.profiler().detailed())
    return runListByType(kPhysics, &Component::onPhysicsStep, "onPhysicsStep");
  compact(kPhysics);
  auto& v = lists_[kPhysics];
  for (size_t i = 0; i < v.size(); ++i)
    if (Component* c = v[i]; c && c->started_) c->onPhysicsStep();
}

void Scene::runUpdates() {
  if (engine_.profiler().detailed())
    return runListByType(kUpdate, &Component::onUpdate, "onUpdate");
  compact(kUpdate);
  auto& v = lists_[kUpdate];
  for (size_t i = 0; i < v.size(); ++i)
    if (Component* c = v[i]; c && c->started_) c->onUpdate();
}

void Scene::runLateUpdates() {
  if (engine_.profiler().detailed())
    return runListByType(kLate, &Component::onLateUpdate, "onLateUpdate");
  compact(kLate);
  auto& v = lists_[kLate];
  for (size_t i = 0; i < v.size(); ++i)
    if (Component* c = v[i]; c && c->started_) c->onLateUpdate();
}

// ---- destruction ----

void Scene::destroy(SceneObject& object) {
  if (!object.alive() || object.destroyQueued_) return;
  object.destroyQueued_ = true;
  deferred_.emplace_back(&object);
}

void Scene::destroy(SceneObject& object, double delay) {
  if (delay <= 0.0) return destroy(object);
  timed_.push_back({&object, engine_.time().time + delay});
}

void Scene::destroy(Component& component) {
  if (!component.alive() || component.destroyQueued_) return;
  component.destroyQueued_ = true;
  deferred_.emplace_back(&component);
}

void Scene::runDelayedDestroys() {
  double now = engine_.time().time;
  for (size_t i = 0; i < timed_.size();) {
    if (!timed_[i].object) {
      timed_.erase(timed_.begin() + long(i));
    } else if (now + 1e-9 >= timed_[i].due) {
      SceneObject* o = timed_[i].object.get();
      timed_.erase(timed_.begin() + long(i));
      destroy(*o);
    } else {
      ++i;
    }
  }
}

void Scene::runDeferredDestroys() {
  // Hooks run here may queue more; take them in the same pass.
  for (size_t i = 0; i < deferred_.size(); ++i) {
    Object* o = deferred_[i].get();
    if (!o) continue;
    if (auto* so = dynamic_cast<SceneObject*>(o))
      destroyImmediate(*so);
    else if (auto* c = dynamic_cast<Component*>(o))
      destroyImmediate(*c);
  }
  deferred_.clear();
}

void Scene::destroyTree(SceneObject& o) {
  for (size_t i = 0; i < o.components_.size(); ++i) {
    Component& c = *o.components_[i];
    if (!c.alive()) continue;
    c.stopOwnedWork();
    if (c.created_) c.onDestroy();
    c.markDead();
  }
  auto kids = o.children_;
  for (auto* k : kids) destroyTree(*k);
  o.markDead();
}

void Scene::destroyImmediate(SceneObject& object) {
  if (!object.alive()) return;
  // Everything stops running first (onDisable top-down), then every component hears onDestroy.
  object.activeSelf_ = false;
  object.refreshActive();
  if (!object.alive()) return;  // an onDisable destroyed it already
  destroyTree(object);
  object.detachFromParent();
  touchStructure();
  // Memory goes at reclaim(); a hook further up the stack may still be running on it.
  std::vector<SceneObject*> dead;
  object.visit([&](SceneObject& o) {
    dead.push_back(&o);
    return true;
  });
  for (auto* d : dead) {
    if (!d->attached_) continue;
    d->attached_ = false;
    size_t i = d->storeIndex_;
    graveyard_.push_back(std::move(objects_[i]));
    if (i + 1 != objects_.size()) {
      objects_[i] = std::move(objects_.back());
      objects_[i]->storeIndex_ = i;
    }
    objects_.pop_back();
  }
}

void Scene::destroyImmediate(Component& component) {
  if (!component.alive()) return;
  component.destroyNow();
  touchStructure();
  // It keeps its place in its object's list until reclaim(): a pass over that list may be under
  // way further up the stack (activation walks it by index), and must not skip a sibling.
  SceneObject& o = component.object();
  if (!o.hasDeadComponents_) {
    o.hasDeadComponents_ = true;
    withDeadComponents_.push_back(&o);
  }
}

void Scene::keepOnLoad(SceneObject& object) {
  object.root()->survivesLoad_ = true;
}

void Scene::clearForLoad() {
  std::vector<SceneObject*> doomed;
  for (auto* r : roots_)
    if (!r->survivesLoad_) doomed.push_back(r);
  for (auto* r : doomed) destroyImmediate(*r);
}

void Scene::reclaim() {
  // Objects first freed below are still allocated here, so each list can be swept safely.
  for (SceneObject* o : withDeadComponents_) {
    o->hasDeadComponents_ = false;
    std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return !c->alive(); });
  }
  withDeadComponents_.clear();
  graveyard_.clear();
}

}  // namespace swell
