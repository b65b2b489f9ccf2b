// The 2D world behind the 2D physics components: a small Box2D world stepped right after the 3D
// one, with the same fixed step, and the contact begins it reports.
#pragma once

#include <memory>
#include <vector>

#include "engine/objects/scene_object.h"
#include "engine/physics/collision_2d.h"
#include "engine/util/noncopyable.h"

class b2World;
class b2Body;

namespace swell {

class Engine;
class Collider2D;
class Rigidbody2D;

class Physics2DWorld : NonCopyable {
 public:
  explicit Physics2DWorld(Engine& engine);
  ~Physics2DWorld();

  // Components join in their enable hook and leave in their disable hook (physics_component.h).

  /// The component starts running; it is taken into Box2D at the next step.
  void join(Rigidbody2D& body);
  void join(Collider2D& collider);
  /// The component stops running, and leaves Box2D at once.
  void leave(Rigidbody2D& body);
  void leave(Collider2D& collider);
  /// A setting that decides how a component sits in the world changed (a trigger or kinematic
  /// flag): look at it again before the next step.
  void structureChanged() { structureDirty_ = true; }
  /// Mass, drag and gravity scale of a running body, taken at once.
  void applySettings(Rigidbody2D& body);

  /// One step of `dt` seconds, then the contact begins are delivered.
  void step(float dt);

 private:
  class Listener;
  struct Begin {
    Ref<Collider2D> a;
    Ref<Collider2D> b;
    Vec2 velocityA{0.0f};
    Vec2 velocityB{0.0f};
    Vec2 normal{0.0f};  // from a towards b
    std::vector<Vec2> points;
  };

  void syncStructure();
  void buildBody(Rigidbody2D& body);
  void destroyFixture(Collider2D& collider);
  void addFixture(Collider2D& collider, b2Body& body, const SceneObject* relativeTo);
  bool shapeMoved(Collider2D& collider, const SceneObject* relativeTo) const;
  void detach(Collider2D& collider);
  void deliver();
  void deliverSide(const Begin& begin, bool sideA);

  Engine& engine_;
  std::unique_ptr<b2World> world_;
  std::unique_ptr<Listener> listener_;
  // The running components. Each leaves synchronously in its disable hook, taking its Box2D
  // body and fixture along, so neither these lists nor Box2D's user data ever name a component
  // that is gone; the begins of a step hold references, which read empty once their target is.
  std::vector<Rigidbody2D*> bodies_;
  std::vector<Collider2D*> colliders_;
  std::vector<Begin> begins_;
  uint64_t seenRevision_ = 0;
  bool structureDirty_ = true;
  uint32_t nextId_ = 1;
};

}  // namespace swell
