/*
 * Runs the player's beam in two steps a frame. The update reads the pointer, shows or hides the
 * beam and fills the charge; the late update relies on that charge, casts a ray through the
 * crosshair and grows what it meets. _targetedObject and _targetSpot carry the grown object into
 * the next frame, so a held beam can keep it. What the beam rests on also goes through Rest, which
 * times a refusal for objects that cannot grow, and ShowRefusal then animates it.
 */
#include "aim/enlarge_light.h"

#include <cmath>
#include <cstdio>

#include "aim/ui_manager.h"
#include "audio/sound_manager.h"
#include "engine/data/level_loader.h"
#include "engine/frame/engine.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/debug_draw.h"
#include "engine/ui/ui.h"
#include "game/game_manager.h"
#include "game/level.h"
#include "game/levels_manager.h"

namespace swell {

namespace {
// An object on this layer is neither grown nor marked, even when it carries the resizable tag.
constexpr int kUILayer = 5;

bool playing() {
  return LevelsManager::Instance()->GameState() == LevelsManager::State::Playing;
}
}  // namespace

void EnlargeLight::onCreate() {
  claimInstance(SingletonPolicy::TakeOver);
}

// The beam is optional: without a prefab, spawnedLaser and line stay unset, and the other methods
// test them before use.
void EnlargeLight::onStart() {
  SceneObject* laser = laserPrefab ? instantiate(engine(), *laserPrefab, nullptr) : nullptr;
  if (!laser) return;
  spawnedLaser = laser;
  laser->setPosition(spawnPoint->position());
  // Hidden until onUpdate sees a press during play.
  laser->setActive(false);
  line = laser->getComponent<LineRenderer>();
  // Fixed here, once: the beam starts where the spawn point was, whatever moves later.
  if (line) line->setPosition(0, spawnPoint->position());
}

void EnlargeLight::onUpdate() {
  Input& in = engine().input();
  // Comes before the pointer test so that a new level is marked even while the finger is on a
  // control.
  MarkLevel();
  if (UIEvents::isPointerOverUI(engine())) {
    if (endOnLiftAnywhere) EndOverUI();
    return;
  }
  bool isPlaying = playing();
  isShooting = in.pointerDown() && isPlaying;
  if (spawnedLaser) spawnedLaser->setActive(isShooting);
  // Leaving play empties the charge, so none is carried into the next time play starts.
  if (!isPlaying) chargingProgress = 0.0f;
  if (in.pointerWentUp() && _targetedObject) ClearTarget();

  // The charge of the Drag mechanic: it fills while the finger is held and empties when it lifts.
  if (GameManager::Instance()->ControlMechanic() != GameManager::mechanic::Drag) return;
  if (in.pointerWentUp()) chargingProgress = 0.0f;
  if (!isShooting) return;
  // The sound belongs to the frame of the press, not to the hold, and is skipped when the charge
  // is already full.
  if (in.pointerWentDown() && chargingProgress < chargingAmount)
    SoundManager::Instance()->PlaySound(chargeSound);
  // The cap makes a full charge equal chargingAmount exactly, which is what onLateUpdate tests
  // for. With an amount of 1 and a step of 2, the charge is full after half a second.
  chargingProgress = std::min(chargingAmount, chargingProgress + chargingStep * deltaTime());
}

// While the finger stays down and play goes on, this changes nothing: the beam's visibility and
// the charge stay as the last frame off the controls left them.
void EnlargeLight::EndOverUI() {
  // A control under the finger starts nothing and grows nothing, but what ends the beam still
  // ends it: the lift, and the level leaving play.
  Input& in = engine().input();
  bool isPlaying = playing();
  if (in.pointerWentUp() || !isPlaying) {
    isShooting = false;
    if (spawnedLaser) spawnedLaser->setActive(false);
    chargingProgress = 0.0f;
  }
  if (in.pointerWentUp() && _targetedObject) ClearTarget();
}

// The shake advances before the early return, so a refusal already showing runs to its end over a
// control or outside play. Each path that does not shoot calls Rest with null, which restarts the
// resting time.
void EnlargeLight::onLateUpdate() {
  Input& in = engine().input();
  ShowRefusal();
  if (UIEvents::isPointerOverUI(engine()) || !playing()) return Rest(nullptr, false);
  bool tap = GameManager::Instance()->ControlMechanic() == GameManager::mechanic::Tap;
  // In Drag a full charge alone fires it: with no charge asked for, the finger need not be down.
  bool acts = tap ? in.pointerDown() : chargingProgress >= chargingAmount;
  if (acts)
    Shoot();
  else
    Rest(nullptr, false);
}

// Finds the point under the crosshair, chooses between the object hit and the one held from the
// last frame, then moves the beam's end there and grows the object if it may grow. The old
// highlight is cleared first, so a return on the way leaves nothing lit.
void EnlargeLight::Shoot() {
  Input& in = engine().input();
  // The object grown in the last action stays in question only while the same hold goes on.
  Ref<SceneObject> previous;
  // Taken before ClearTarget empties _targetedObject. _targetSpot is not cleared, so KeepsTarget
  // can still measure against it.
  if (keepTarget && in.pointerDown() && !in.pointerWentDown()) previous = _targetedObject;
  if (_targetedObject) ClearTarget();
  Camera* cam = Camera::main(scene());
  Ref<SceneObject> aim = UIManager::Instance()->CrossHair();
  if (!cam || !aim) return;
  Vec3 p = aim->position();
  CameraRay ray =
      cam->screenPointToRay({p.x, p.y}, {float(in.screenWidth()), float(in.screenHeight())});
  auto hit = Physics::of(engine()).raycast(ray.origin, ray.direction);
  // Lets debugDraw tell a ray cast this frame from an older one.
  rayFrame = int(engine().time().frameCount);
  rayOrigin = ray.origin;
  rayDirection = ray.direction;
  rayHit = bool(hit);
  rayHitObject.reset();
  if (hit) {
    rayHitPoint = hit->point;
    rayHitObject = hit->object;
  }
  SceneObject* kept = previous.get();
  // The held object is dropped when the ray hits it directly, since the fresh hit point is then
  // the better one, or when it has left the cone.
  if (kept && ((hit && hit->object.get() == kept) || !KeepsTarget(*kept, ray))) kept = nullptr;
  if (!hit && !kept) return Rest(nullptr, false);
  if (!playing()) return;
  PlayLaserSound();
  SceneObject* target = kept ? kept : hit->object.get();
  Vec3 point = kept ? kept->transformPoint(_targetSpot) : hit->point;
  if (line) line->setPosition(1, point);
  bool growable = target && target->compareTag(resizableTag) && target->layer() != kUILayer;
  // Called for growable targets too, because that is what ends a rest on a refused object.
  Rest(target, growable);
  if (!growable) return;

  float g = scaleFactor * deltaTime();
  // Level data gives every resizable object a body and a renderer; one without them still grows.
  if (auto* rb = target->getComponent<Rigidbody>()) rb->setMass(rb->mass() + g);
  SetHighlight(*target, 1);
  // Stored in the object's own space and before the scaling, so the spot moves with the object as
  // it grows or travels.
  _targetSpot = target->inverseTransformPoint(point);
  Vec3 s = target->localScale();
  // Growth is g along z, with x and y scaled to keep the proportions. A scale of (2, 1, 4) with g
  // = 0.2 becomes (2.1, 1.05, 4.2). A z of 0 would divide by zero, so that scale is left alone.
  if (s.z != 0.0f) target->setLocalScale({s.x + (s.x / s.z) * g, s.y + (s.y / s.z) * g, s.z + g});
  _targetedObject = target;
  Grown.raise(*target, hit->point);
}

void EnlargeLight::debugDraw(DebugDraw& draw) const {
  // A rayFrame of 0 means no ray has been recorded; any other value must match the current frame,
  // or the drawing would show an old ray.
  if (rayFrame == 0 || uint64_t(rayFrame) != engine().time().frameCount) return;
  // A ray that hits nothing is drawn as far as anything in a level lies.
  constexpr float kMissLength = 100.0f;
  Vec3 end = rayHit ? rayHitPoint : rayOrigin + rayDirection * kMissLength;
  // Seen through the camera that cast it the ray is end-on, so the hit says what it met.
  draw.line(rayOrigin, end, debug_colors::kRay);
  if (!rayHit) return;
  draw.point(rayHitPoint, debug_colors::kRay, 11.0f);
  // The object may have gone since the hit, hence the "?" below.
  const SceneObject* met = rayHitObject.get();
  char text[160];
  std::snprintf(text, sizeof text, "beam hits %s at %.2f m", met ? met->name().c_str() : "?",
                double(glm::length(rayHitPoint - rayOrigin)));
  draw.text(rayHitPoint, text, debug_colors::kRay);
}

// Decides whether the held object stays the target though the ray no longer hits it: it must be
// active, and its last spot must lie within keepTargetCone degrees of the ray.
bool EnlargeLight::KeepsTarget(SceneObject& target, const CameraRay& ray) const {
  if (!target.activeInHierarchy()) return false;
  Vec3 to = target.transformPoint(_targetSpot) - ray.origin;
  float distance = glm::length(to);
  // Written as a negation so that a NaN distance is refused along with 0, before the division.
  if (!(distance > 0.0f)) return false;
  // Compares cosines, which takes ray.direction to be of unit length. For a cone of 60 degrees the
  // dot product must be at least 0.5, so the setting is the angle from the axis, not the full
  // width.
  return glm::dot(to / distance, ray.direction) >= std::cos(glm::radians(keepTargetCone));
}

// Counts how long the beam has stayed on one object that cannot grow. Null, or a growable object,
// ends the rest; a different object starts a new one from 0.
void EnlargeLight::Rest(SceneObject* object, bool growable) {
  if (!refuseNonGrowable) return;
  if (growable) object = nullptr;
  if (object != _restingOn.get()) {
    _restingOn = object;
    _restingFor = 0.0f;
    _refused = false;
  }
  if (!object) return;
  _restingFor += deltaTime();
  if (_refused || _restingFor < refuseAfter) return;
  // Once a rest: the beam has to leave the object, or the finger lift, before it says so again.
  _refused = true;
  SoundManager::Instance()->PlaySound(refuseSound);
  // Zero starts the shake in ShowRefusal; a negative value means none is showing.
  _refuseShownFor = 0.0f;
  if (refuseMark) refuseMark->setActive(true);
}

void EnlargeLight::ShowRefusal() {
  if (_refuseShownFor < 0.0f) return;
  SceneObject* mark = refuseMark.get();
  // The last step puts the mark back at its local origin before hiding it, so the next refusal
  // starts from the centre.
  if (_refuseShownFor >= refuseTime) {
    _refuseShownFor = -1.0f;
    if (mark) {
      mark->setLocalPosition({0.0f, 0.0f, 0.0f});
      mark->setActive(false);
    }
    return;
  }
  // A head shake: side to side about eight times a second, dying away.
  float t = _refuseShownFor;
  // Falls from 1 to 0 over refuseTime. With a time of 0.4, at 0.1 seconds it is 0.75, so the swing
  // reaches at most 13.5 to either side.
  float left = 1.0f - t / refuseTime;
  if (mark) mark->setLocalPosition({18.0f * left * std::sin(t * 50.0f), 0.0f, 0.0f});
  _refuseShownFor += deltaTime();
}

// Walks the level only when it differs from the one marked last, not every frame. Losing the level
// also counts as a change, which sets the count back to 0.
void EnlargeLight::MarkLevel() {
  if (!markGrowable) return;
  Ref<Level> level = LevelsManager::Instance()->Level();
  if (level.get() == _markedLevel.get()) return;
  _markedLevel = level;
  _markedObjects = 0;
  if (!level) return;
  level->object().visit([&](SceneObject& o) {
    if (o.compareTag(resizableTag) && o.layer() != kUILayer) {
      SetProperty(o, kMarkProperty, 1);
      ++_markedObjects;
    }
    return true;
  });
}

// The reference is emptied even if the object is already gone; only a live one has its highlight
// switched off.
void EnlargeLight::ClearTarget() {
  if (SceneObject* t = _targetedObject.get()) SetHighlight(*t, 0);
  _targetedObject.reset();
}

void EnlargeLight::SetHighlight(SceneObject& object, int on) const {
  SetProperty(object, kHighlightProperty, on);
}

// Sets the value on every material of the object's own renderer, or, with highlightHierarchy on,
// of the renderers found through its children.
void EnlargeLight::SetProperty(SceneObject& object, const char* property, int value) const {
  auto set = [&](Renderer& r) {
    for (auto& m : r.materials) m.setInt(property, value);
  };
  if (!highlightHierarchy) {
    if (auto* r = object.getComponent<Renderer>()) set(*r);
    return;
  }
  for (Renderer* r : object.getComponentsInChildren<Renderer>(true)) set(*r);
}

// Shoot calls this on each frame that hits, so the running routine acts as a gate: the sound
// starts again only after the 0.1 second wait, about every sixth frame at 60 frames a second.
void EnlargeLight::PlayLaserSound() {
  if (isRunning(laserSoundCR)) return;
  laserSoundCR = startRoutine(CRPlayLaserSound(), "CRPlayLaserSound");
}

Routine EnlargeLight::CRPlayLaserSound() {
  SoundManager::Instance()->PlaySound(ShootingSound, false, true, 0.3f);
  co_await seconds(0.1);
  laserSoundCR.reset();
}

// Members added with field are settings that the methods here read but do not assign; those added
// with state are values they write while running. spawnPoint is marked required because onStart
// uses it without a null test once a laser exists.
void EnlargeLight::reflect(TypeBuilder<EnlargeLight>& t) {
  t.field("resizableTag", &EnlargeLight::resizableTag)
      .field("scaleFactor", &EnlargeLight::scaleFactor)
      .field("laserPrefab", &EnlargeLight::laserPrefab)
      .field("spawnPoint", &EnlargeLight::spawnPoint)
      .required()
      .field("chargingAmount", &EnlargeLight::chargingAmount)
      .field("chargingStep", &EnlargeLight::chargingStep)
      .field("chargeSound", &EnlargeLight::chargeSound)
      .field("ShootingSound", &EnlargeLight::ShootingSound)
      .field("endOnLiftAnywhere", &EnlargeLight::endOnLiftAnywhere)
      .field("highlightHierarchy", &EnlargeLight::highlightHierarchy)
      .field("keepTarget", &EnlargeLight::keepTarget)
      .field("keepTargetCone", &EnlargeLight::keepTargetCone)
      .field("markGrowable", &EnlargeLight::markGrowable)
      .field("refuseNonGrowable", &EnlargeLight::refuseNonGrowable)
      .field("refuseAfter", &EnlargeLight::refuseAfter)
      .field("refuseTime", &EnlargeLight::refuseTime)
      .field("refuseSound", &EnlargeLight::refuseSound)
      .field("refuseMark", &EnlargeLight::refuseMark)
      .state("chargingProgress", &EnlargeLight::chargingProgress)
      .state("isShooting", &EnlargeLight::isShooting)
      .state("_targetedObject", &EnlargeLight::_targetedObject)
      .state("spawnedLaser", &EnlargeLight::spawnedLaser)
      .state("rayFrame", &EnlargeLight::rayFrame)
      .state("rayOrigin", &EnlargeLight::rayOrigin)
      .state("rayDirection", &EnlargeLight::rayDirection)
      .state("rayHit", &EnlargeLight::rayHit)
      .state("rayHitPoint", &EnlargeLight::rayHitPoint)
      .state("rayHitObject", &EnlargeLight::rayHitObject)
      .state("_targetSpot", &EnlargeLight::_targetSpot)
      .state("_markedLevel", &EnlargeLight::_markedLevel)
      .state("_markedObjects", &EnlargeLight::_markedObjects)
      .state("_restingOn", &EnlargeLight::_restingOn)
      .state("_restingFor", &EnlargeLight::_restingFor)
      .state("_refused", &EnlargeLight::_refused)
      .state("_refuseShownFor", &EnlargeLight::_refuseShownFor)
      .routine("CRPlayLaserSound", &EnlargeLight::CRPlayLaserSound)
      .statics("Instance", &EnlargeLight::Instance);
}

void Laser::onStart() {
  line = getComponent<LineRenderer>();
}

// New random widths every frame make the beam flicker. They scale with the frame time: a draw of 6
// at 60 frames a second gives a width of 0.1.
void Laser::onUpdate() {
  if (!line) return;
  Random& r = engine().random();
  line->startWidth = deltaTime() * float(r.between(5, 9));
  line->endWidth = deltaTime() * float(r.between(5, 9));
}

void Laser::reflect(TypeBuilder<Laser>& t) {
  t.state("line", &Laser::line);
}

}  // namespace swell
