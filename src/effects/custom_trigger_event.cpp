/*
 * TriggerEvent picks an effect by eventTypes and hands it to an entry operation, a delayed call or
 * an instant effect. The entry operations start routines that first wait out their delay; the
 * lasting ones then advance one step per frame, scaled by that frame's time. Most effects share
 * eventTypes as their end mark, setting it to None, while sprite changes, animations, Appear and
 * Disappear leave it alone and so can be triggered again. The sprite effects depend on
 * spriteRenderer, and a move depends on moveable, which a 2D contact can clear.
 */
#include "effects/custom_trigger_event.h"

#include <algorithm>

#include "audio/sound_manager.h"
#include "engine/animation/animator.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collision_2d.h"
#include "engine/render/renderers.h"

namespace swell {

namespace {

constexpr const char* kNoSprite =
    "This gameobject doesn't have sprite component!!! Please change the EventTypes!!!";

// The vectors have length 1, so floatingSpeed alone sets the pace. None gives the zero vector,
// which CRFloat takes as a sign to leave the position alone.
Vec3 directionOf(CustomTriggerEvent::FloatingDirection d) {
  using D = CustomTriggerEvent::FloatingDirection;
  switch (d) {
    case D::Up:
      return {0.0f, 1.0f, 0.0f};
    case D::Down:
      return {0.0f, -1.0f, 0.0f};
    case D::Left:
      return {-1.0f, 0.0f, 0.0f};
    case D::Right:
      return {1.0f, 0.0f, 0.0f};
    case D::None:
      break;
  }
  return Vec3(0.0f);
}

}  // namespace

void CustomTriggerEvent::TriggerEvent() {
  switch (eventTypes) {
    case EventTypes::Floating:
      if (object().activeInHierarchy()) Floating(floatingTime, floatingDelay);
      // Spent at once rather than when the float ends, so a second trigger cannot start a second
      // float. This happens even if the object was inactive and nothing started.
      eventTypes = EventTypes::None;
      break;
    case EventTypes::Animation:
      if (!animState.empty()) PlayAnimation();
      break;
    case EventTypes::Fading:
      // Fading itself does not test whether the object is active, unlike the other entry
      // operations, so the test is made here.
      if (object().activeInHierarchy()) Fading(fadeDelay);
      break;
    case EventTypes::ChangeSprite:
      ChangeSprite(changeSpriteDelay);
      break;
    case EventTypes::Appear:
      // The delayed call goes by name, so this string has to change together with the method and
      // its entry in reflect. The same holds for Disappear below.
      invoke("Appear", appearDelay);
      break;
    case EventTypes::Disappear:
      invoke("Disappear", disappearDelay);
      break;
    case EventTypes::Destroy:
      DestroyObject();
      break;
    case EventTypes::SFX:
      PlaySFX(sfxDelay);
      break;
    case EventTypes::Scaling:
      Scale(delayScale);
      break;
    case EventTypes::Rotating:
      Rotate(rotateDelay);
      break;
    case EventTypes::Moving:
      Move(movingDelay);
      break;
    // A number outside the enumeration matches no case and ends the same way, with nothing done.
    case EventTypes::None:
      break;
  }
}

// ---- entry operations ----

void CustomTriggerEvent::Floating(float floatTime, float delay) {
  if (object().activeInHierarchy()) startRoutine(CRFloat(floatTime, delay), "CRFloat");
}

void CustomTriggerEvent::ChangeSprite(float delay) {
  if (object().activeInHierarchy()) startRoutine(CR_ChangeSprite(delay), "CR_ChangeSprite");
}

void CustomTriggerEvent::Fading(float delay) {
  if (spriteRenderer)
    startRoutine(CRFade(delay), "CRFade");
  else
    logNoSprite();
}

void CustomTriggerEvent::PlaySFX(float delay) {
  if (object().activeInHierarchy()) startRoutine(CR_PlaySFX(delay), "CR_PlaySFX");
}

void CustomTriggerEvent::Rotate(float delay) {
  if (object().activeInHierarchy()) startRoutine(CR_Rotate(delay), "CR_Rotate");
}

void CustomTriggerEvent::Scale(float delay) {
  if (object().activeInHierarchy()) startRoutine(CR_Scale(delay), "CR_Scale");
}

void CustomTriggerEvent::Move(float delay) {
  if (object().activeInHierarchy()) startRoutine(CR_Moving(delay), "CR_Moving");
}

void CustomTriggerEvent::PlayAnimation() {
  // AnimDelay is read here, when the routine starts; changing it during the wait has no effect on
  // this run.
  if (object().activeInHierarchy()) startRoutine(CR_Animation(AnimDelay), "CR_Animation");
}

// ---- instant effects ----

void CustomTriggerEvent::DestroyObject() {
  scene().destroy(object(), destroyTime);
  // Spent now, not when the destruction falls due, so a further trigger during destroyTime does
  // not ask for it again.
  eventTypes = EventTypes::None;
}

void CustomTriggerEvent::Disappear() {
  if (object().activeInHierarchy()) object().setActive(false);
}

void CustomTriggerEvent::Appear() {
  // Only the object's own flag is set: below an inactive parent it still does not show until the
  // parent is active too.
  if (!object().activeInHierarchy()) object().setActive(true);
}

// ---- timed routines ----

Routine CustomTriggerEvent::CRFloat(float floatTime, float delay) {
  co_await seconds(delay);
  float time = 0.0f;
  // The time is tested before each step and the last step is not shortened. With floatTime 1 and
  // frames of 0.3 s the object moves on four frames, 1.2 s worth of travel.
  while (time < floatTime) {
    float dt = deltaTime();
    time += dt;
    // Direction and speed are read anew each frame. With no direction the routine still runs out
    // its time, without writing the position.
    if (Vec3 d = directionOf(floatingDirection); d != Vec3(0.0f))
      object().setPosition(object().position() + d * floatingSpeed * dt);
    co_await nextFrame();
  }
  // TriggerEvent has already done this for its own floats; here it covers a float started by
  // calling Floating directly.
  eventTypes = EventTypes::None;
}

Routine CustomTriggerEvent::CR_ChangeSprite(float delay) {
  co_await seconds(delay);
  // Both references are tested after the wait, since either may have changed meanwhile. A missing
  // newSprite leaves the same log line as a missing sprite display.
  if (spriteRenderer && newSprite)
    spriteRenderer->sprite = newSprite;
  else
    logNoSprite();
}

Routine CustomTriggerEvent::CRFade(float delay) {
  co_await seconds(delay);
  // A sprite display destroyed under a running fade ends it: there is nothing left to fade.
  if (!spriteRenderer) co_return;
  // The colour is copied once and written back whole each frame, so a tint set by other code
  // during the fade is overwritten.
  Color color = spriteRenderer->color;
  while (color.a > 0.0f) {
    // At fadeSpeed 5 the opacity falls by 0.5 a second, so a full fade takes 2 s. The last step is
    // not clamped and may leave it slightly below 0. At fadeSpeed 0 the loop does not end by
    // itself.
    color.a += fadeSpeed * -0.1f * deltaTime();
    // The display can be destroyed while the routine waits for the next frame, so it is tested
    // again before each write.
    if (!spriteRenderer) co_return;
    spriteRenderer->color = color;
    co_await nextFrame();
  }
  eventTypes = EventTypes::None;
}

Routine CustomTriggerEvent::CRFadeIn() {
  // Started by name, perhaps before this object's first frame has found its sprite display.
  if (!spriteRenderer) spriteRenderer = getComponent<SpriteRenderer>();
  if (!spriteRenderer) {
    logNoSprite();
    co_return;
  }
  Color color = spriteRenderer->color;
  while (color.a < 1.0f) {
    // The mirror of CRFade: from opacity 0 at fadeSpeed 10 it takes 1 s, and may end slightly
    // above 1.
    color.a += fadeSpeed * 0.1f * deltaTime();
    if (!spriteRenderer) co_return;
    spriteRenderer->color = color;
    co_await nextFrame();
  }
  eventTypes = EventTypes::None;
}

Routine CustomTriggerEvent::CR_PlaySFX(float delay) {
  co_await seconds(delay);
  if (!object().activeInHierarchy()) co_return;
  SoundManager::Instance()->PlaySound(sfx, false, true, 1.0f);
  // Counted when the sound plays, not when it is triggered. A count of 3 goes 2, 1, 0 and the
  // third play spends the component; a count starting at 0 goes to -1 and further down, never
  // meeting the test for 0.
  --playCount;
  if (playCount == 0) eventTypes = EventTypes::None;
}

Routine CustomTriggerEvent::CR_Rotate(float delay) {
  co_await seconds(delay);
  float t = 0.0f;
  // The test includes equality, so even a rotateTime of 0 turns the object for one frame.
  while (t <= rotateTime) {
    float dt = deltaTime();
    t += dt;
    // About the world z axis through the object's own position: the position stays.
    Quat turn = glm::angleAxis(glm::radians(rotateSpeed * dt), Vec3(0.0f, 0.0f, 1.0f));
    // Multiplying on the left applies the turn about the world axis, whatever way the object
    // already faces. Normalizing keeps rounding errors from building up over many frames.
    object().setRotation(glm::normalize(turn * object().rotation()));
    co_await nextFrame();
  }
  eventTypes = EventTypes::None;
}

Routine CustomTriggerEvent::CR_Scale(float delay) {
  co_await seconds(delay);
  float value = 0.0f;
  // The share of the way covered per second: a timeScale of 2 gives 0.5. A timeScale of 0 gives
  // infinity, and the scaling completes on the first frame in which game time passes.
  float speed = 1.0f / timeScale;
  // Taken after the delay, so a change of scale made during the wait becomes the starting point.
  // targetScale, by contrast, is read at each step.
  Vec3 startScale = object().localScale();
  while (value < 1.0f) {
    // A frame of no game time adds nothing, even to an infinite speed (timeScale 0): 0 × ∞
    // would make the scale NaN.
    if (float dt = deltaTime(); dt > 0.0f) value += dt * speed;
    // The last step lands on the target exactly, not on a rounding of it.
    if (value >= 1.0f)
      object().setLocalScale(targetScale);
    else
      object().setLocalScale(startScale + (targetScale - startScale) * std::max(value, 0.0f));
    co_await nextFrame();
  }
  eventTypes = EventTypes::None;
}

Routine CustomTriggerEvent::CR_Moving(float delay) {
  // The destination is fixed now, before the wait: one that moves later is not followed.
  Vec3 targetPos(0.0f);
  if (selectMethod == targetPositionSelect::byVector3) {
    targetPos = targetPosition;
  } else if (!targetGameObject) {
    log("Could not find target gameobject position");
  } else {
    targetPos = targetGameObject->position();
  }
  co_await seconds(delay);
  // Arrival means within 0.1 units, so the object may stop just short. At speed 4 with frames of
  // 0.05 s it covers 0.2 a step: from 1.05 away it stops after five steps, 0.05 from the target. A
  // cleared moveable ends the loop at its next test.
  while (glm::length(object().position() - targetPos) > 0.1f && moveable) {
    object().setPosition(moveTowards(object().position(), targetPos, movingSpeed * deltaTime()));
    co_await nextFrame();
  }
  eventTypes = EventTypes::None;
}

Routine CustomTriggerEvent::CR_Animation(float delay) {
  co_await seconds(delay);
  // Tested after the wait, since the animator may be gone by then; without one nothing plays.
  if (Anim) Anim->play(animState);
}

// ---- hooks ----

void CustomTriggerEvent::onStart() {
  // Until this has run the reference is empty, unless CRFadeIn has filled it, and a call to Fading
  // only logs.
  spriteRenderer = getComponent<SpriteRenderer>();
}

void CustomTriggerEvent::onContactBegin2D(const Collision2D&) {
  // Only the flag changes here; a running CR_Moving sees it on its next frame. A contact before
  // the move begins blocks it just the same.
  if (stopOnCollision) moveable = false;
}

void CustomTriggerEvent::logNoSprite() const {
  log(kNoSprite);
}

// The strings are the names by which settings, operations and routines are reached from outside,
// so renaming one breaks whatever refers to it. Floating, PlayAnimation and their routines are not
// registered.
void CustomTriggerEvent::reflect(TypeBuilder<CustomTriggerEvent>& t) {
  t.field("eventTypes", &CustomTriggerEvent::eventTypes)
      .field("floatingDirection", &CustomTriggerEvent::floatingDirection)
      .field("floatingSpeed", &CustomTriggerEvent::floatingSpeed)
      .field("floatingDelay", &CustomTriggerEvent::floatingDelay)
      .field("floatingTime", &CustomTriggerEvent::floatingTime)
      .field("newSprite", &CustomTriggerEvent::newSprite)
      .field("changeSpriteDelay", &CustomTriggerEvent::changeSpriteDelay)
      .field("fadeSpeed", &CustomTriggerEvent::fadeSpeed)
      .field("fadeDelay", &CustomTriggerEvent::fadeDelay)
      .field("destroyTime", &CustomTriggerEvent::destroyTime)
      .field("sfx", &CustomTriggerEvent::sfx)
      .field("playCount", &CustomTriggerEvent::playCount)
      .field("sfxDelay", &CustomTriggerEvent::sfxDelay)
      .field("rotateTime", &CustomTriggerEvent::rotateTime)
      .field("rotateSpeed", &CustomTriggerEvent::rotateSpeed)
      .field("rotateDelay", &CustomTriggerEvent::rotateDelay)
      .field("targetScale", &CustomTriggerEvent::targetScale)
      .field("timeScale", &CustomTriggerEvent::timeScale)
      .field("delayScale", &CustomTriggerEvent::delayScale)
      .field("disappearDelay", &CustomTriggerEvent::disappearDelay)
      .field("appearDelay", &CustomTriggerEvent::appearDelay)
      .field("selectMethod", &CustomTriggerEvent::selectMethod)
      .field("targetGameObject", &CustomTriggerEvent::targetGameObject)
      .field("targetPosition", &CustomTriggerEvent::targetPosition)
      .field("movingDelay", &CustomTriggerEvent::movingDelay)
      .field("movingSpeed", &CustomTriggerEvent::movingSpeed)
      .field("stopOnCollision", &CustomTriggerEvent::stopOnCollision)
      .field("Anim", &CustomTriggerEvent::Anim)
      .field("AnimDelay", &CustomTriggerEvent::AnimDelay)
      .field("animState", &CustomTriggerEvent::animState)
      .state("spriteRenderer", &CustomTriggerEvent::spriteRenderer)
      .state("moveable", &CustomTriggerEvent::moveable)
      .op("TriggerEvent", &CustomTriggerEvent::TriggerEvent)
      .op("ChangeSprite", &CustomTriggerEvent::ChangeSprite)
      .op("Fading", &CustomTriggerEvent::Fading)
      .op("PlaySFX", &CustomTriggerEvent::PlaySFX)
      .op("Rotate", &CustomTriggerEvent::Rotate)
      .op("Scale", &CustomTriggerEvent::Scale)
      .op("Move", &CustomTriggerEvent::Move)
      .op("DestroyObject", &CustomTriggerEvent::DestroyObject)
      .op("Disappear", &CustomTriggerEvent::Disappear)
      .op("Appear", &CustomTriggerEvent::Appear)
      .routine("CR_ChangeSprite", &CustomTriggerEvent::CR_ChangeSprite)
      .routine("CRFade", &CustomTriggerEvent::CRFade)
      .routine("CRFadeIn", &CustomTriggerEvent::CRFadeIn)
      .routine("CR_PlaySFX", &CustomTriggerEvent::CR_PlaySFX)
      .routine("CR_Rotate", &CustomTriggerEvent::CR_Rotate)
      .routine("CR_Scale", &CustomTriggerEvent::CR_Scale)
      .routine("CR_Moving", &CustomTriggerEvent::CR_Moving);
}

}  // namespace swell
