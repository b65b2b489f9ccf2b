#include "engine/physics/contact_reporter.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>

#include "engine/objects/scene_object.h"
#include "engine/physics/bullet_math.h"
#include "engine/physics/bullet_objects.h"
#include "engine/physics/collider.h"
#include "engine/physics/pair_filter.h"
#include "engine/physics/placement.h"
#include "engine/physics/rigidbody.h"
#include "engine/util/at_scope_end.h"

namespace swell {

namespace {

// Shapes count as touching from this separation on (m): a thin skin, so that a box resting on
// the floor keeps its contact while the solver lets it hover a hair above.
constexpr float kContactOffset = 0.01f;

}  // namespace

ContactReporter::Side ContactReporter::sideOf(const Collider& c) const {
  Rigidbody* body = c.owner_.get();
  return {c.handle_, c.stint_, body, body ? &body->object() : nullptr};
}

Collider* ContactReporter::find(ColliderHandle h) const {
  Collider* const* c = slots_.get(h);
  return c ? *c : nullptr;
}

bool ContactReporter::hasLeft(const Side& s) const {
  const Collider* c = find(s.collider);
  return !c || !c->running() || c->stint_ != s.stint;
}

void ContactReporter::report(btCollisionDispatcher& dispatcher) {
  std::vector<Event> events = std::move(owed_);
  owed_.clear();
  collectRemovedEnds(events);
  collectTouches(dispatcher);

  // Merge this step's touching pairs with the last step's, both in key order.
  std::vector<Pair> next;
  next.reserve(touches_.size());
  size_t i = 0, j = 0;
  while (i < touching_.size() || j < touches_.size()) {
    bool takeOld =
        j == touches_.size() || (i < touching_.size() && touching_[i].key < touches_[j].key);
    bool takeNew =
        i == touching_.size() || (j < touches_.size() && touches_[j].key < touching_[i].key);
    if (takeOld) {
      if (touching_[i].announced) events.push_back(makeEvent(Phase::End, touching_[i], 0, nullptr));
      ++i;
      continue;
    }
    const Touch& t = touches_[j];
    Pair p{t.key, sideOf(*t.a), sideOf(*t.b), t.trigger, false};
    Phase phase = Phase::Begin;
    if (!takeNew) {
      const Pair& old = touching_[i];
      if (old.trigger != t.trigger) {
        if (old.announced) events.push_back(makeEvent(Phase::End, old, 0, nullptr));
      } else if (old.announced) {
        phase = Phase::Stay;
        p.announced = true;
      }
      ++i;
    }
    // Several manifolds of one pair (never for our shapes, but Bullet allows it) make one report.
    size_t first = j;
    while (j < touches_.size() && touches_[j].key == t.key) ++j;
    next.push_back(p);
    Event e = makeEvent(phase, p, next.size() - 1, &touches_[first]);
    for (size_t k = first + 1; k < j; ++k) {
      Event more = makeEvent(phase, p, next.size() - 1, &touches_[k]);
      e.contacts.insert(e.contacts.end(), more.contacts.begin(), more.contacts.end());
      e.impulseOnA += more.impulseOnA;
    }
    events.push_back(std::move(e));
  }
  touching_ = std::move(next);
  touches_.clear();
  deliver(events);
  flushEnds();
}

void ContactReporter::contactPoints(const btCollisionDispatcher& dispatcher,
                                    std::vector<Vec3>& out) {
  int n = dispatcher.getNumManifolds();
  for (int m = 0; m < n; ++m) {
    const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
    if (!manifold->getBody0()->hasContactResponse() || !manifold->getBody1()->hasContactResponse())
      continue;
    for (int k = 0; k < manifold->getNumContacts(); ++k) {
      const btManifoldPoint& pt = manifold->getContactPoint(k);
      if (pt.getDistance() > kContactOffset) continue;
      out.push_back((vec(pt.getPositionWorldOnA()) + vec(pt.getPositionWorldOnB())) * 0.5f);
    }
  }
}

void ContactReporter::collectTouches(btCollisionDispatcher& dispatcher) {
  using Role = Collider::Role;
  touches_.clear();
  int n = dispatcher.getNumManifolds();
  // Something that hears every impact in the world wants the pairs no component listens to.
  const bool everyImpact = !impacts.empty();
  for (int m = 0; m < n; ++m) {
    const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
    int points = manifold->getNumContacts();
    if (!points || (!everyImpact && !(manifold->getBody0()->getUserIndex2() |
                                      manifold->getBody1()->getUserIndex2())))
      continue;
    const btManifoldPoint& first = manifold->getContactPoint(0);
    Collider* c0 = colliderOf(manifold->getBody0(), first.m_index0);
    Collider* c1 = colliderOf(manifold->getBody1(), first.m_index1);
    if (!c0 || !c1 || c0 == c1) continue;
    bool trigger = c0->role_ == Role::Trigger || c0->role_ == Role::StaticTrigger ||
                   c1->role_ == Role::Trigger || c1->role_ == Role::StaticTrigger;
    // Nobody listening: not worth tracking (this is most pairs of a pile of props).
    bool heard = (c0->listeners_ | c1->listeners_) & (trigger ? kHookTrigger : kHookContact);
    if (!heard && (trigger || !everyImpact)) continue;
    float nearest = first.getDistance();
    for (int k = 1; k < points; ++k)
      nearest = std::min(nearest, manifold->getContactPoint(k).getDistance());
    if (nearest > kContactOffset) continue;
    bool swapped = c0->id_ > c1->id_;
    touches_.push_back({pairKey(c0->id_, c1->id_), swapped ? c1 : c0, swapped ? c0 : c1, trigger,
                        swapped, manifold});
  }
  std::stable_sort(touches_.begin(), touches_.end(),
                   [](const Touch& x, const Touch& y) { return x.key < y.key; });
}

ContactReporter::Event ContactReporter::makeEvent(Phase phase, const Pair& p, size_t index,
                                                  const Touch* t) const {
  Event e{phase, p.trigger, index, p.a, p.b};
  if (!t || p.trigger) return e;
  auto velocityOf = [](const Collider* c) {
    const Rigidbody* owner = c->owner_.get();
    return owner && owner->inWorld_ ? owner->preStepVelocity_ : Vec3(0.0f);
  };
  e.velocityA = velocityOf(t->a);
  e.velocityB = velocityOf(t->b);
  // Bullet's normal points from the manifold's second body to its first.
  float towardsA = t->swapped ? -1.0f : 1.0f;
  for (int k = 0; k < t->manifold->getNumContacts(); ++k) {
    const btManifoldPoint& pt = t->manifold->getContactPoint(k);
    if (pt.getDistance() > kContactOffset) continue;
    Vec3 normal = vec(pt.m_normalWorldOnB) * towardsA;
    e.contacts.push_back({(vec(pt.getPositionWorldOnA()) + vec(pt.getPositionWorldOnB())) * 0.5f,
                          normal, pt.getDistance()});
    e.impulseOnA += normal * pt.getAppliedImpulse();
  }
  return e;
}

void ContactReporter::collectRemovedEnds(std::vector<Event>& out) {
  if (!needsSweep_) return;
  needsSweep_ = false;
  size_t w = 0;
  for (size_t i = 0; i < touching_.size(); ++i) {
    Pair& p = touching_[i];
    if (!hasLeft(p.a) && !hasLeft(p.b)) {
      touching_[w++] = p;
      continue;
    }
    if (p.announced) out.push_back(makeEvent(Phase::End, p, 0, nullptr));
  }
  touching_.resize(w);
}

void ContactReporter::flushEnds() {
  // Hooks hearing an end may remove more colliders; each round removes pairs, so it ends.
  while ((needsSweep_ || !owed_.empty()) && !delivering_) {
    std::vector<Event> events = std::move(owed_);
    owed_.clear();
    collectRemovedEnds(events);
    deliver(events);
  }
}

void ContactReporter::deliver(std::vector<Event>& events) {
  if (events.empty()) return;
  delivering_ = true;
  size_t next = 0;
  // A hook that throws sends its exception on to the caller, but must not stop the reports for
  // good: the flag comes down, and the ends it cut off are owed to the next delivery. (A begin
  // cut off is told at the next step, as the pair still touches and was never announced.)
  AtScopeEnd done{[&] {
    delivering_ = false;
    receivers_.clear();
    for (size_t i = next; i < events.size(); ++i)
      if (events[i].phase == Phase::End && (events[i].toA || events[i].toB))
        owed_.push_back(std::move(events[i]));
  }};
  for (; next < events.size(); ++next) {
    Event& e = events[next];
    if (e.phase != Phase::End) {
      // A hook earlier in this delivery took one side away: its end follows instead.
      if (hasLeft(e.a) || hasLeft(e.b)) continue;
      touching_[e.pair].announced = true;
      if (e.phase == Phase::Begin && !e.trigger && !impacts.empty()) {
        Impact hit;
        hit.a = e.a.bodyObject.get();
        hit.b = e.b.bodyObject.get();
        if (!hit.a)
          if (Collider* c = find(e.a.collider)) hit.a = &c->object();
        if (!hit.b)
          if (Collider* c = find(e.b.collider)) hit.b = &c->object();
        if (!e.contacts.empty()) hit.point = e.contacts.front().point;
        hit.speed = glm::length(e.velocityA - e.velocityB);
        hit.impulse = glm::length(e.impulseOnA);
        impacts.raise(hit);
      }
    }
    if (e.toA) {
      e.toA = false;
      deliverSide(e, true);
    }
    if (e.toB) {
      e.toB = false;
      deliverSide(e, false);
    }
  }
}

void ContactReporter::deliverSide(const Event& e, bool sideA) {
  const Side& mine = sideA ? e.a : e.b;
  const Side& theirs = sideA ? e.b : e.a;
  // A stale handle names a collider whose memory is gone, and nothing of it is read: its own
  // side is heard through its body's object alone, and the other side hears of no collider.
  Collider* self = find(mine.collider);
  Collider* other = find(theirs.collider);
  uint32_t bit = e.trigger ? kHookTrigger : kHookContact;
  receivers_.clear();
  auto gather = [&](SceneObject& o) {
    for (auto& c : o.components())
      if (c->alive() && c->isActiveAndEnabled() && (hooksOf(*c) & bit))
        receivers_.push_back(c.get());
  };
  SceneObject* selfObject = self ? &self->object() : nullptr;
  if (selfObject) gather(*selfObject);
  SceneObject* bodyObject = mine.bodyObject.get();
  if (bodyObject && bodyObject != selfObject) gather(*bodyObject);
  if (receivers_.empty()) return;
  // Hooks may add components or destroy anything: the list is taken before any runs, and each
  // receiver is asked again whether it still runs.
  if (e.trigger) {
    if (!other) return;  // nothing is left to name the other side by
    for (Component* r : receivers_) {
      if (!r->alive() || !r->isActiveAndEnabled()) continue;
      if (e.phase == Phase::Begin)
        r->onTriggerEnter(*other);
      else if (e.phase == Phase::Stay)
        r->onTriggerStay(*other);
      else
        r->onTriggerExit(*other);
    }
    return;
  }
  Collision c;
  c.thisCollider = self;
  c.collider = other;
  c.rigidbody = theirs.body;
  SceneObject* otherBodyObject = theirs.bodyObject.get();
  c.object = otherBodyObject ? otherBodyObject : other ? &other->object() : nullptr;
  c.relativeVelocity = sideA ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
  c.impulse = sideA ? e.impulseOnA : -e.impulseOnA;
  c.contacts = e.contacts;
  if (!sideA)
    for (auto& p : c.contacts) p.normal = -p.normal;
  for (Component* r : receivers_) {
    if (!r->alive() || !r->isActiveAndEnabled()) continue;
    if (e.phase == Phase::Begin)
      r->onContactBegin(c);
    else if (e.phase == Phase::Stay)
      r->onContactStay(c);
    else
      r->onContactEnd(c);
  }
}

}  // namespace swell
