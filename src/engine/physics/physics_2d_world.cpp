/*
 * Runs the 2D side of the physics on a Box2D world. Joining and leaving keep the lists of running
 * components and flag the structure; the next step's structure pass finds each collider's body and
 * makes whatever Box2D bodies and fixtures are lacking. A step then pushes transforms changed by
 * code into Box2D, solves, writes the poses of dynamic bodies back and, last of all, tells
 * components about new contacts. The synced and fitted values stored on the components are what
 * the next step compares against to see what code has changed.
 */
#include "engine/physics/physics_2d_world.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/frame/engine.h"
#include "engine/objects/scene.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/placement.h"
#include "engine/physics/rigidbody_2d.h"

namespace swell {

namespace {

// Box2D keeps a skin of about a centimetre around its shapes; smaller ones lose all meaning.
constexpr float kMinExtent2D = 0.005f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

b2Vec2 b2(Vec2 v) {
  return {v.x, v.y};
}
Vec2 v2(const b2Vec2& v) {
  return {v.x, v.y};
}

/// The turn about z of a rotation: the angle of its rotated x axis on the x-y plane.
float angleOf(Quat q) {
  Vec3 x = q * Vec3(1.0f, 0.0f, 0.0f);
  // A quarter turn about z takes the x axis to (0, 1), so atan2(1, 0) gives about 1.571. The
  // result stays within -pi to pi and so loses whole turns, which a Box2D angle keeps counting;
  // that is why bodies also store syncedAngle_.
  return std::atan2(x.y, x.x);
}

// Box2D asserts that a new body's position and angle are finite, so poses are tested here before
// they are handed over.
bool finite2(Vec3 p, Quat q) {
  return isFinite(p) && isFinite(q);
}

}  // namespace

// Only records contacts while Box2D is stepping. The world is locked during its callbacks, so a
// component hook that destroyed a body or fixture from here would break it; the hooks run from
// deliver() once the step is over.
class Physics2DWorld::Listener : public b2ContactListener {
 public:
  explicit Listener(std::vector<Begin>& begins) : begins_(begins) {}
  // Box2D finds touching pairs before it solves, so the bodies' velocities are still those of
  // the approach.
  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    // Triggers are sensor fixtures, so an overlap with one leaves no record here.
    if (fa->IsSensor() || fb->IsSensor()) return;
    Begin b;
    b.a = reinterpret_cast<Collider2D*>(fa->GetUserData().pointer);
    b.b = reinterpret_cast<Collider2D*>(fb->GetUserData().pointer);
    if (!b.a || !b.b) return;
    b.velocityA = v2(fa->GetBody()->GetLinearVelocity());
    b.velocityB = v2(fb->GetBody()->GetLinearVelocity());
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    b.normal = v2(wm.normal);
    // A 2D manifold holds up to two points, and only the first pointCount entries of wm.points are
    // filled in.
    for (int i = 0; i < contact->GetManifold()->pointCount; ++i)
      b.points.push_back(v2(wm.points[i]));
    begins_.push_back(std::move(b));
  }

 private:
  std::vector<Begin>& begins_;
};

// The listener holds a reference to begins_ and Box2D a bare pointer to the listener, so both have
// to stay in place for as long as the world steps.
Physics2DWorld::Physics2DWorld(Engine& engine) : engine_(engine) {
  Vec3 g = engine.physicsSettings().gravity;
  world_ = std::make_unique<b2World>(b2Vec2(g.x, g.y));
  listener_ = std::make_unique<Listener>(begins_);
  world_->SetContactListener(listener_.get());
}

// Defined here because the header only declares b2World and Listener, and unique_ptr needs the
// whole type to delete it.
Physics2DWorld::~Physics2DWorld() = default;

// ---- joining and leaving ----

void Physics2DWorld::join(Rigidbody2D& b) {
  if (!b.enter(*this, bodies_, nextId_)) return;
  b.rebuild_ = true;
  structureDirty_ = true;
}

void Physics2DWorld::leave(Rigidbody2D& b) {
  if (!b.exit(bodies_)) return;
  // Box2D's velocities vanish with the body, so they are saved first; buildBody() starts a body
  // that is enabled again with them.
  if (b.body_) {
    b.velocity_ = v2(b.body_->GetLinearVelocity());
    b.angularVelocity_ = b.body_->GetAngularVelocity();
    for (Collider2D* c : colliders_)
      if (c->owner_.raw() == &b) {
        // DestroyBody frees the fixtures too, so a pointer kept here would later be destroyed a
        // second time by destroyFixture().
        c->fixture_ = nullptr;  // destroyed with the body
        c->owner_.reset();
      }
    world_->DestroyBody(b.body_);
    b.body_ = nullptr;
  }
  b.world_ = nullptr;
  // The colliders left without an owner are sorted out by the next structure pass: each goes to a
  // running body further up its parents, or gets a static body of its own.
  structureDirty_ = true;
}

void Physics2DWorld::join(Collider2D& c) {
  if (c.enter(*this, colliders_, nextId_)) structureDirty_ = true;
}

void Physics2DWorld::leave(Collider2D& c) {
  if (!c.exit(colliders_)) return;
  detach(c);
  structureDirty_ = true;
}

// Takes a collider out of Box2D, whichever way it sits there. The fixture goes first, while the
// body holding it still exists. An owner is marked for rebuilding because its mass has to be
// spread again without this shape.
void Physics2DWorld::detach(Collider2D& c) {
  destroyFixture(c);
  if (c.staticBody_) {
    world_->DestroyBody(c.staticBody_);
    c.staticBody_ = nullptr;
  }
  if (Rigidbody2D* owner = c.owner_.get()) owner->rebuild_ = true;
  c.owner_.reset();
}

void Physics2DWorld::destroyFixture(Collider2D& c) {
  if (!c.fixture_) return;
  c.fixture_->GetBody()->DestroyFixture(c.fixture_);
  c.fixture_ = nullptr;
}

void Physics2DWorld::applySettings(Rigidbody2D& b) {
  // Before the body is built there is nothing to set; buildBody() calls this again when it is.
  if (!b.body_) return;
  b.noteMassLimit();
  b.body_->SetLinearDamping(b.drag_);
  b.body_->SetAngularDamping(b.angularDrag_);
  b.body_->SetGravityScale(b.gravityScale_);
  if (b.body_->GetType() != b2_dynamicBody) return;
  // The mass is the body's setting; the shapes only say how it is spread.
  b2MassData md;
  b.body_->ResetMassData();
  b.body_->GetMassData(&md);
  if (md.mass > 0.0f) {
    // Fixtures have density 1, so md.mass is their area. Scaling the inertia by the ratio keeps
    // the spread and changes the amount: shapes of mass 2 and inertia 0.5 on a body of mass 6 give
    // 0.5 * 6 / 2 = 1.5.
    md.I *= b.mass_ / md.mass;
  } else {
    md.center = b2Vec2(0.0f, 0.0f);
    // Without shapes there is no spread to scale, so the inertia is made up from the mass alone: a
    // mass of 2 gets 0.2. It stays above zero, so the body can still be turned.
    md.I = b.mass_ * 0.1f;
  }
  md.mass = b.mass_;
  b.body_->SetMassData(&md);
  b.body_->SetAwake(true);
}

// ---- structure ----

void Physics2DWorld::syncStructure() {
  uint64_t revision = engine_.scene().structureRevision();
  // The pass walks every collider and its parents, so it is skipped unless a component flagged a
  // change or the scene's structure revision moved.
  if (!structureDirty_ && revision == seenRevision_) return;
  seenRevision_ = revision;
  for (Collider2D* c : colliders_) {
    Rigidbody2D* owner = nullptr;
    // The search starts at the collider's own object and climbs, so the nearest running body wins.
    // The break only ends the component loop; the !owner test ends the climb.
    for (const SceneObject* o = &c->object(); o && !owner; o = o->parent())
      for (auto& comp : o->components())
        if (auto* rb = dynamic_cast<Rigidbody2D*>(comp.get());
            rb && rb->alive() && rb->running() && rb->world_ == this) {
          owner = rb;
          break;
        }
    // A collider is in place when it already belongs to the body found, or, with no body found,
    // has its static body. A changed trigger flag also sends it through detach(), since its
    // fixture has to be made again.
    bool placed = owner ? c->owner_.get() == owner : c->staticBody_ != nullptr;
    if (!placed || c->isTrigger_ != (c->fixture_ && c->fixture_->IsSensor())) {
      detach(*c);
      c->owner_ = owner;
      if (owner) owner->rebuild_ = true;
    }
  }
  // Leaving swaps the last item into the gap, so the running lists lose their order. Building by
  // id keeps the order in which Box2D sees bodies independent of past removals.
  std::vector<Rigidbody2D*> order = bodies_;
  std::sort(order.begin(), order.end(),
            [](const Rigidbody2D* x, const Rigidbody2D* y) { return x->id_ < y->id_; });
  for (Rigidbody2D* b : order)
    if (b->rebuild_) buildBody(*b);
  std::vector<Collider2D*> statics;
  for (Collider2D* c : colliders_)
    if (!c->owner_ && !c->staticBody_) statics.push_back(c);
  std::sort(statics.begin(), statics.end(),
            [](const Collider2D* x, const Collider2D* y) { return x->id_ < y->id_; });
  for (Collider2D* c : statics) {
    Placement p = placementOf(c->object());
    if (!finite2(p.position, p.rotation)) continue;
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = b2Vec2(p.position.x, p.position.y);
    def.angle = angleOf(p.rotation);
    c->staticBody_ = world_->CreateBody(&def);
    addFixture(*c, *c->staticBody_, nullptr);
  }
  structureDirty_ = false;
}

void Physics2DWorld::buildBody(Rigidbody2D& b) {
  SceneObject& o = b.object();
  Placement p = placementOf(o);
  if (!finite2(p.position, p.rotation)) return;
  b.noteMassLimit();
  // A body that already exists is kept, and with it its velocity; only its type, fixtures and
  // settings are renewed below.
  if (!b.body_) {
    b2BodyDef def;
    def.position = b2Vec2(p.position.x, p.position.y);
    def.angle = angleOf(p.rotation);
    def.linearVelocity = b2(b.velocity_);
    def.angularVelocity = b.angularVelocity_;
    b.body_ = world_->CreateBody(&def);
  } else if (!b.isKinematic_ &&
             (p.position != b.syncedPosition_ || p.rotation != b.syncedRotation_)) {
    // Moved by code since the last step: the rebuilt body goes there (a kinematic one is moved
    // towards its transform by the step, as always).
    float angle = b.syncedAngle_ + (angleOf(p.rotation) - angleOf(b.syncedRotation_));
    b.body_->SetTransform(b2Vec2(p.position.x, p.position.y), angle);
    b.body_->SetAwake(true);
  }
  b.body_->SetType(b.isKinematic_ ? b2_kinematicBody : b2_dynamicBody);
  std::vector<Collider2D*> mine;
  for (Collider2D* c : colliders_)
    if (c->owner_.get() == &b) mine.push_back(c);
  std::sort(mine.begin(), mine.end(),
            [](const Collider2D* x, const Collider2D* y) { return x->id_ < y->id_; });
  // All fixtures are made anew, even those of colliders that did not change, so pairs that are
  // already touching report a fresh begin in the next step.
  for (Collider2D* c : mine) {
    destroyFixture(*c);
    addFixture(*c, *b.body_, &o);
  }
  // Has to follow the fixtures: CreateFixture recomputes the body's mass from their density, which
  // would overwrite the mass set here.
  applySettings(b);
  b.syncedPosition_ = p.position;
  b.syncedRotation_ = p.rotation;
  b.syncedAngle_ = b.body_->GetAngle();
  b.rebuild_ = false;
}

void Physics2DWorld::addFixture(Collider2D& c, b2Body& body, const SceneObject* relativeTo) {
  // A static collider's body sits on its own object; a body's collider sits where it is
  // relative to the body's object.
  Placement rel = relativeTo ? placementOf(c.object(), relativeTo) : Placement{};
  // A static collider's rel keeps no position or rotation, as its body already stands at the
  // object's pose, but the object's scale still has to size the shape.
  if (!relativeTo) rel.scale = placementOf(c.object()).scale;
  // Sizes take the scale without its sign, while the centre below keeps it. With a scale of -2 in
  // x, an offset of 1 lands at -2 and the shape's width is still doubled, not negative.
  Vec2 scale(std::fabs(rel.scale.x), std::fabs(rel.scale.y));
  ShapeSize2D size = c.sizeFor(scale);
  Vec3 center = rel.position + rel.rotation * (rel.scale * Vec3(c.offset_, 0.0f));
  b2FixtureDef def;
  def.density = 1.0f;
  def.friction = 0.4f;
  def.isSensor = c.isTrigger_;
  // BeginContact() reads this pointer back to find the collider behind a fixture.
  def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
  b2PolygonShape box;
  b2CircleShape circle;
  if (size.kind == ShapeSize2D::Box) {
    box.SetAsBox(std::max(size.halfExtents.x, kMinExtent2D),
                 std::max(size.halfExtents.y, kMinExtent2D), b2Vec2(center.x, center.y),
                 angleOf(rel.rotation));
    def.shape = &box;
  } else {
    circle.m_radius = std::max(size.radius, kMinExtent2D);
    circle.m_p = b2Vec2(center.x, center.y);
    def.shape = &circle;
  }
  c.fixture_ = body.CreateFixture(&def);
  Placement world = placementOf(c.object());
  // The pose is stored in the space it will be compared in: relative to the body's object for a
  // body's collider, so that moving the whole body does not count as a reshape, and in the world
  // for a static one.
  c.fittedPosition_ = relativeTo ? rel.position : world.position;
  c.fittedRotation_ = relativeTo ? rel.rotation : world.rotation;
  c.fittedScale_ = rel.scale;
  c.fittedRevision_ = c.sizeRevision_;
}

bool Physics2DWorld::shapeMoved(Collider2D& c, const SceneObject* relativeTo) const {
  Placement p = relativeTo ? placementOf(c.object(), relativeTo) : placementOf(c.object());
  return p.position != c.fittedPosition_ || p.rotation != c.fittedRotation_ ||
         p.scale != c.fittedScale_ || c.sizeRevision_ != c.fittedRevision_;
}

// ---- one step ----

void Physics2DWorld::step(float dt) {
  Vec3 g = engine_.physicsSettings().gravity;
  // A gravity that is not finite is passed over, and the last good one goes on.
  if (isFinite(g)) world_->SetGravity(b2Vec2(g.x, g.y));
  syncStructure();

  // Transforms in: shapes that grew or moved, bodies moved by code, kinematic targets.
  for (Collider2D* c : colliders_) {
    if (!c->staticBody_) continue;
    Placement p = placementOf(c->object());
    if (!finite2(p.position, p.rotation)) continue;
    // Moved: the body goes along. Resized: a new fixture (which begins its contacts anew).
    if (p.position != c->fittedPosition_ || p.rotation != c->fittedRotation_) {
      c->staticBody_->SetTransform(b2Vec2(p.position.x, p.position.y), angleOf(p.rotation));
      c->fittedPosition_ = p.position;
      c->fittedRotation_ = p.rotation;
    }
    if (p.scale != c->fittedScale_ || c->sizeRevision_ != c->fittedRevision_) {
      destroyFixture(*c);
      addFixture(*c, *c->staticBody_, nullptr);
    }
  }
  for (Rigidbody2D* b : bodies_) {
    if (!b->body_) continue;
    SceneObject& o = b->object();
    bool reshaped = false;
    for (Collider2D* c : colliders_)
      if (c->owner_.get() == b && shapeMoved(*c, &o)) reshaped = true;
    if (reshaped) buildBody(*b);
    Placement p = placementOf(o);
    if (!finite2(p.position, p.rotation)) continue;
    b2Vec2 target(p.position.x, p.position.y);
    float angle = b->syncedAngle_ + (angleOf(p.rotation) - angleOf(b->syncedRotation_));
    // The velocity covers the whole distance in one step: a target 0.1 m away with a dt of 0.02
    // gives 5 m/s. dt divides here, so it must be above zero.
    if (b->isKinematic_) {
      // Moved by velocity, so what it pushes feels the push.
      b->body_->SetLinearVelocity(b2Vec2((target.x - b->body_->GetPosition().x) / dt,
                                         (target.y - b->body_->GetPosition().y) / dt));
      b->body_->SetAngularVelocity((angle - b->body_->GetAngle()) / dt);
    } else if (p.position != b->syncedPosition_ || p.rotation != b->syncedRotation_) {
      b->body_->SetTransform(target, angle);
      b->body_->SetAwake(true);
    }
  }

  begins_.clear();
  world_->Step(dt, kVelocityIterations, kPositionIterations);

  // Poses out: x, y and the turn about z; the object keeps its z and any tilt.
  for (Rigidbody2D* b : bodies_) b->depth_ = depthOf(b->object());
  // Moving a parent object carries its children along, so shallower bodies write first and a
  // child's position is set after its parent's; equal depths go by id.
  std::vector<Rigidbody2D*> order = bodies_;
  std::sort(order.begin(), order.end(), [](const Rigidbody2D* x, const Rigidbody2D* y) {
    return x->depth_ != y->depth_ ? x->depth_ < y->depth_ : x->id_ < y->id_;
  });
  for (Rigidbody2D* b : order) {
    if (!b->body_) continue;
    SceneObject& o = b->object();
    Placement p = placementOf(o);
    b2Vec2 at = b->body_->GetPosition();
    float angle = b->body_->GetAngle();
    // The object is never given the bad pose, and the synced values are left alone, so they still
    // hold the last finite one. The velocities are cleared because the next step would otherwise
    // carry the body off again.
    if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(angle)) {
      b->body_->SetTransform(b2Vec2(b->syncedPosition_.x, b->syncedPosition_.y), b->syncedAngle_);
      b->body_->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
      b->body_->SetAngularVelocity(0.0f);
      engine_.log(o.path() +
                  ": 2D physics went non-finite; put back at rest at its last finite pose");
      continue;
    }
    // A kinematic body follows its object, so its pose is not written back.
    if (!b->isKinematic_) {
      o.setPosition(Vec3(at.x, at.y, p.position.z));
      o.setRotation(
          glm::normalize(glm::angleAxis(angle - b->syncedAngle_, Vec3(0, 0, 1)) * p.rotation));
    }
    // Read back from the object, not taken from Box2D: the next step compares these exactly, and
    // any rounding in the setters would look like a move made by code.
    Placement back = placementOf(o);
    b->syncedPosition_ = back.position;
    b->syncedRotation_ = back.rotation;
    b->syncedAngle_ = angle;
  }
  deliver();
}

void Physics2DWorld::deliver() {
  // The list is moved out first, so the loop walks its own records whatever the hooks set off.
  std::vector<Begin> begins = std::move(begins_);
  begins_.clear();
  for (const Begin& b : begins) {
    deliverSide(b, true);
    deliverSide(b, false);
  }
}

void Physics2DWorld::deliverSide(const Begin& begin, bool sideA) {
  Collider2D* self = (sideA ? begin.a : begin.b).get();
  Collider2D* other = (sideA ? begin.b : begin.a).get();
  // A hook earlier in this delivery may have taken either side away.
  if (!self || !other || !self->running() || !other->running()) return;
  // Receivers are collected before any hook runs, since a hook may add or remove components while
  // the object's list is being walked. Each is checked again just before its call, as an earlier
  // one may have disabled it.
  std::vector<Component*> receivers;
  auto gather = [&](SceneObject& o) {
    for (auto& c : o.components())
      if (c->alive() && c->isActiveAndEnabled() && (hooksOf(*c) & kHookContact2D))
        receivers.push_back(c.get());
  };
  gather(self->object());
  Rigidbody2D* owner = self->owner_.get();
  // A collider on a child object also reports to its body's object; when both are the same object,
  // it is gathered once.
  if (owner && &owner->object() != &self->object()) gather(owner->object());
  if (receivers.empty()) return;
  Collision2D c;
  c.thisCollider = self;
  c.collider = other;
  Rigidbody2D* otherBody = other->owner_.get();
  c.rigidbody = otherBody;
  c.object = otherBody ? &otherBody->object() : &other->object();
  // The other side's velocity minus one's own. With a moving at 3 and b at -1 along x, side a
  // hears -4 and side b hears 4.
  c.relativeVelocity =
      sideA ? begin.velocityB - begin.velocityA : begin.velocityA - begin.velocityB;
  // Box2D's normal points from a to b; each side hears it pointing at itself.
  c.normal = sideA ? -begin.normal : begin.normal;
  c.points = begin.points;
  for (Component* r : receivers)
    if (r->alive() && r->isActiveAndEnabled()) r->onContactBegin2D(c);
}

}  // namespace swell
