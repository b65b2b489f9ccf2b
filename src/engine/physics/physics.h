// The physics of a running engine: ray casts, pairs that ignore each other, gravity.
//
//   Physics& physics = Physics::of(engine());
//   if (auto hit = physics.raycast(origin, direction)) hit->object->setTag("Seen");
//   physics.ignoreCollision(wheel, chassis);
//
// Rigid bodies, colliders and joints are components (rigidbody.h, box_collider.h, ...); this is
// the world they live in. It steps once per fixed physics step, right after the components'
// onPhysicsStep hooks: transforms moved by code are pushed into the world, the 3D and 2D worlds
// step, dynamic bodies write their poses back, then contacts and trigger overlaps are reported.
#pragma once

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "engine/frame/engine.h"
#include "engine/objects/event.h"
#include "engine/objects/object.h"
#include "engine/physics/collision.h"
#include "engine/util/math.h"

namespace swell {

class Collider;
class Rigidbody;
class PhysicsWorld;
class Physics2DWorld;

/// Layer masks: bit n stands for layer n.
inline constexpr int kAllLayers = ~0;
/// Layer 2 is the "ignore ray casts" layer: the default mask leaves it out.
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
/// A ray cast length meaning "as far as the world goes".
inline constexpr float kUnlimited = std::numeric_limits<float>::infinity();

/// Whether a query hits trigger volumes.
enum class QueryTriggers { UseGlobal, Ignore, Collide };

/// The nearest hit of a ray cast.
struct RaycastHit {
  /// World position of the hit (m).
  Vec3 point{0.0f};
  /// Unit surface normal at the hit, facing the ray's origin.
  Vec3 normal{0.0f};
  /// Distance from the ray's origin to the hit (m).
  float distance = 0.0f;
  Ref<Collider> collider;
  /// The collider's rigid body; empty for a static collider.
  Ref<Rigidbody> rigidbody;
  /// The object the hit stands for: the rigid body's object, else the collider's.
  Ref<SceneObject> object;
};

class Physics : public EngineSystem {
 public:
  explicit Physics(Engine& engine);
  ~Physics() override;

  /// The physics of `engine` (every engine has one).
  static Physics& of(Engine& engine);

  /// Nearest hit along a ray from `origin` in `direction` (normalised here; a zero direction hits
  /// nothing), up to `maxDistance` metres, against colliders whose object's layer is in
  /// `layerMask`. A ray that starts inside a collider does not hit it. The world is as the last
  /// physics step left it, plus colliders enabled since: a transform moved by code since then is
  /// seen where it was, until the next step takes it in.
  std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance = kUnlimited,
                                    int layerMask = kDefaultRaycastLayers,
                                    QueryTriggers triggers = QueryTriggers::UseGlobal);

  /// Raised once for every contact between solid shapes of the 3D world that begins, before
  /// either side's components hear of it.
  Event<const Impact&>& impacts();

  /// Where solid shapes of the 3D world touched after the last step (for a debug view).
  std::vector<Vec3> contactPoints() const;

  /// Makes two colliders pass through each other (or collide again), in both directions, for as
  /// long as both exist. Works for colliders that are parts of one compound body too.
  void ignoreCollision(Collider& a, Collider& b, bool ignore = true);
  /// Whether two colliders pass through each other.
  bool isIgnoringCollision(const Collider& a, const Collider& b) const;

  /// Gravity of the 3D world (m/s²); its x and y also pull the 2D world. Set by the game scene's
  /// "physics" block; default (0, -9.81, 0).
  Vec3 gravity() const;
  void setGravity(Vec3 gravity);
  /// Whether ray casts hit trigger volumes unless a cast says otherwise (the scene's
  /// "queriesHitTriggers", default true).
  bool queriesHitTriggers() const;
  void setQueriesHitTriggers(bool hit);

  // The frame loop's side.
  void physicsStep(float dt) override;
  void frameEnd() override;

  // The worlds behind the components (for the physics components themselves).
  PhysicsWorld& world() { return *world_; }
  Physics2DWorld& world2d() { return *world2d_; }

 private:
  Engine& engine_;
  std::unique_ptr<PhysicsWorld> world_;
  std::unique_ptr<Physics2DWorld> world2d_;
};

}  // namespace swell
