#include "aim/enlarge_light.h"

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
#include "game/levels_manager.h"

namespace swell {

namespace {
constexpr int kUILayer = 5;

bool playing() {
  return LevelsManager::Instance()->GameState() == LevelsManager::State::Playing;
}
}  // namespace

void EnlargeLight::onCreate() {
  claimInstance(SingletonPolicy::TakeOver);
}

void EnlargeLight::onStart() {
  SceneObject* laser = laserPrefab ? instantiate(engine(), *laserPrefab, nullptr) : nullptr;
  if (!laser) return;
  spawnedLaser = laser;
  laser->setPosition(spawnPoint->position());
  laser->setActive(false);
  line = laser->getComponent<LineRenderer>();
  // Fixed here, once: the beam starts where the spawn point was, whatever moves later.
  if (line) line->setPosition(0, spawnPoint->position());
}

void EnlargeLight::onUpdate() {
  Input& in = engine().input();
  if (UIEvents::isPointerOverUI(engine())) {
    if (endOnLiftAnywhere) EndOverUI();
    return;
  }
  bool isPlaying = playing();
  isShooting = in.pointerDown() && isPlaying;
  if (spawnedLaser) spawnedLaser->setActive(isShooting);
  if (!isPlaying) chargingProgress = 0.0f;
  if (in.pointerWentUp() && _targetedObject) ClearTarget();

  // The charge of the Drag mechanic: it fills while the finger is held and empties when it lifts.
  if (GameManager::Instance()->ControlMechanic() != GameManager::mechanic::Drag) return;
  if (in.pointerWentUp()) chargingProgress = 0.0f;
  if (!isShooting) return;
  if (in.pointerWentDown() && chargingProgress < chargingAmount)
    SoundManager::Instance()->PlaySound(chargeSound);
  chargingProgress = std::min(chargingAmount, chargingProgress + chargingStep * deltaTime());
}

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

void EnlargeLight::onLateUpdate() {
  Input& in = engine().input();
  if (UIEvents::isPointerOverUI(engine()) || !playing()) return;
  bool tap = GameManager::Instance()->ControlMechanic() == GameManager::mechanic::Tap;
  // In Drag a full charge alone fires it: with no charge asked for, the finger need not be down.
  bool acts = tap ? in.pointerDown() : chargingProgress >= chargingAmount;
  if (acts) Shoot();
}

void EnlargeLight::Shoot() {
  if (_targetedObject) ClearTarget();
  Camera* cam = Camera::main(scene());
  Ref<SceneObject> aim = UIManager::Instance()->CrossHair();
  if (!cam || !aim) return;
  Input& in = engine().input();
  Vec3 p = aim->position();
  CameraRay ray =
      cam->screenPointToRay({p.x, p.y}, {float(in.screenWidth()), float(in.screenHeight())});
  auto hit = Physics::of(engine()).raycast(ray.origin, ray.direction);
  rayFrame = int(engine().time().frameCount);
  rayOrigin = ray.origin;
  rayDirection = ray.direction;
  rayHit = bool(hit);
  rayHitObject.reset();
  if (!hit) return;
  rayHitPoint = hit->point;
  rayHitObject = hit->object;
  if (!playing()) return;
  PlayLaserSound();
  if (line) line->setPosition(1, hit->point);
  SceneObject* target = hit->object.get();
  if (!target || !target->compareTag(resizableTag) || target->layer() == kUILayer) return;

  float g = scaleFactor * deltaTime();
  // Level data gives every resizable object a body and a renderer; one without them still grows.
  if (auto* rb = target->getComponent<Rigidbody>()) rb->setMass(rb->mass() + g);
  SetHighlight(*target, 1);
  Vec3 s = target->localScale();
  if (s.z != 0.0f) target->setLocalScale({s.x + (s.x / s.z) * g, s.y + (s.y / s.z) * g, s.z + g});
  _targetedObject = target;
  Grown.raise(*target, hit->point);
}

void EnlargeLight::debugDraw(DebugDraw& draw) const {
  if (rayFrame == 0 || uint64_t(rayFrame) != engine().time().frameCount) return;
  // A ray that hits nothing is drawn as far as anything in a level lies.
  constexpr float kMissLength = 100.0f;
  Vec3 end = rayHit ? rayHitPoint : rayOrigin + rayDirection * kMissLength;
  // Seen through the camera that cast it the ray is end-on, so the hit says what it met.
  draw.line(rayOrigin, end, debug_colors::kRay);
  if (!rayHit) return;
  draw.point(rayHitPoint, debug_colors::kRay, 11.0f);
  const SceneObject* met = rayHitObject.get();
  char text[160];
  std::snprintf(text, sizeof text, "beam hits %s at %.2f m", met ? met->name().c_str() : "?",
                double(glm::length(rayHitPoint - rayOrigin)));
  draw.text(rayHitPoint, text, debug_colors::kRay);
}

void EnlargeLight::ClearTarget() {
  if (SceneObject* t = _targetedObject.get()) SetHighlight(*t, 0);
  _targetedObject.reset();
}

void EnlargeLight::SetHighlight(SceneObject& object, int on) {
  if (auto* r = object.getComponent<Renderer>())
    for (auto& m : r->materials) m.setInt(kHighlightProperty, on);
}

void EnlargeLight::PlayLaserSound() {
  if (isRunning(laserSoundCR)) return;
  laserSoundCR = startRoutine(CRPlayLaserSound(), "CRPlayLaserSound");
}

Routine EnlargeLight::CRPlayLaserSound() {
  SoundManager::Instance()->PlaySound(ShootingSound, false, true, 0.3f);
  co_await seconds(0.1);
  laserSoundCR.reset();
}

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
      .routine("CRPlayLaserSound", &EnlargeLight::CRPlayLaserSound)
      .statics("Instance", &EnlargeLight::Instance);
}

void Laser::onStart() {
  line = getComponent<LineRenderer>();
}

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
