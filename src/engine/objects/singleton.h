// The one live component of a type that the rest of the game reaches by name: a manager derives
// from Singleton<itself> beside Component, and claims the place in its onCreate under the rule
// of its kind for a second one (a scene load brings its own copy of every manager).
//
//   class SoundManager : public Component, public Singleton<SoundManager> { ... };
//
//   void SoundManager::onCreate() {
//     if (!claimInstance(SingletonPolicy::DestroyOwnObject)) return;  // it is gone already
//     scene().keepOnLoad(object());
//   }
//
//   SoundManager::Instance()->PlaySound(hit);
//
// The place is kept per engine run, like every class-wide member: it outlives scene loads, and a
// test's new engine starts with none. It reads as empty once its holder is destroyed.
#pragma once

#include "engine/frame/engine.h"
#include "engine/objects/object.h"
#include "engine/objects/scene.h"

namespace swell {

/// What a component claiming the place does about the one that holds it.
enum class SingletonPolicy {
  /// The newer one takes the place; the older one lives on, no longer named.
  TakeOver,
  /// The newer one takes the place and destroys the older one's object, at once.
  DestroyOlderObject,
  /// The older one keeps the place; the newer one destroys its own object, at once.
  DestroyOwnObject,
};

template <class T>
class Singleton {
 public:
  /// The component holding the place, empty when there is none.
  static const Ref<T>& Instance() { return place(Engine::current()).instance; }

 protected:
  /// Claims the place under `policy`; call it from onCreate. False when this component destroyed
  /// its own object instead: it must then touch nothing of itself.
  bool claimInstance(SingletonPolicy policy) {
    T& self = static_cast<T&>(*this);
    Ref<T>& instance = place(self.engine()).instance;
    T* holder = instance.get();
    if (holder && holder != &self) {
      if (policy == SingletonPolicy::DestroyOwnObject) {
        self.scene().destroyImmediate(self.object());
        return false;
      }
      if (policy == SingletonPolicy::DestroyOlderObject)
        self.scene().destroyImmediate(holder->object());
    }
    instance = &self;
    return true;
  }
  /// Gives the place up if this component holds it; call it from onDestroy, so that nothing
  /// reaches the component while the rest of its scene is torn down.
  void releaseInstance() {
    T& self = static_cast<T&>(*this);
    Ref<T>& instance = place(self.engine()).instance;
    if (instance.raw() == &self) instance.reset();
  }

 private:
  struct Place {
    Ref<T> instance;
  };
  static Place& place(Engine& engine) { return engine.globals<Place>(); }
};

}  // namespace swell
