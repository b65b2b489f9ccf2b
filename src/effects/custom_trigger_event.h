// A scripted effect played when its level is won, on the object it acts on: the object floats
// away, fades, changes its picture, shows up, vanishes or is destroyed, a sound plays, or the
// object turns, changes its scale or slides to a place. The level designer picks the effect with
// eventTypes and fills in that effect's settings; Level calls TriggerEvent on each of its effects.
//
// TriggerEvent never waits. Instant effects happen at once, Appear and Disappear are delayed
// calls, and the effects that take time are timed routines of this component. Every routine reads
// the settings at the moment of use, so a setting changed while it runs tells at its next step.
// Disabling the component or deactivating its object stops its routines and cancels its delayed
// calls for good; a delayed Appear still reaches a component whose object is inactive, since
// making it active is its whole point.
//
// An effect that is done sets eventTypes to None, which spends the component for the rest of the
// level. Until then a further TriggerEvent repeats the effect, beside any copy still running.
#pragma once

#include <cstdint>
#include <string>

#include "audio/sound.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "engine/render/renderers.h"
#include "game/level_participants.h"

namespace swell {

class Animator;
class SpriteRenderer;

class CustomTriggerEvent : public WinEffect {
 public:
  /// The effect TriggerEvent performs.
  enum class EventTypes : int32_t {
    Floating = 0,
    Animation = 1,
    Fading = 2,
    ChangeSprite = 3,
    Appear = 4,
    Disappear = 5,
    Destroy = 6,
    SFX = 7,
    None = 8,
    Scaling = 9,
    Rotating = 10,
    Moving = 11
  };
  /// The world direction of a float.
  enum class FloatingDirection : int32_t { Up = 0, Down = 1, Left = 2, Right = 3, None = 4 };
  /// How a move's destination is given.
  enum class targetPositionSelect : int32_t { byGameObject = 0, byVector3 = 1 };

  // Settings (seconds, world units, degrees).
  EventTypes eventTypes = EventTypes::Floating;
  FloatingDirection floatingDirection = FloatingDirection::Up;
  /// Units per second.
  float floatingSpeed = 0.0f;
  float floatingDelay = 0.0f;
  /// How long the float lasts.
  float floatingTime = 0.0f;
  Sprite newSprite;
  float changeSpriteDelay = 0.0f;
  /// The opacity falls by 0.1 × fadeSpeed a second: a fade from full opacity lasts 10 / fadeSpeed.
  float fadeSpeed = 0.0f;
  float fadeDelay = 0.0f;
  /// Delay of the destruction.
  float destroyTime = 0.0f;
  Sound sfx;
  /// How many triggers play the sound; at 0 or below every trigger plays it.
  int32_t playCount = 0;
  float sfxDelay = 0.0f;
  /// How long the turning lasts.
  float rotateTime = 0.0f;
  /// Degrees per second, about the world z axis.
  float rotateSpeed = 0.0f;
  float rotateDelay = 0.0f;
  /// The local scale to reach.
  Vec3 targetScale{0.0f};
  /// How long the scaling lasts.
  float timeScale = 0.0f;
  float delayScale = 0.0f;
  float disappearDelay = 0.0f;
  float appearDelay = 0.0f;
  targetPositionSelect selectMethod = targetPositionSelect::byGameObject;
  Ref<SceneObject> targetGameObject;
  /// World destination for byVector3.
  Vec3 targetPosition{0.0f};
  float movingDelay = 0.0f;
  /// Units per second.
  float movingSpeed = 0.0f;
  /// A 2D contact of the object ends the move, for good.
  bool stopOnCollision = false;
  /// Animation: the animator to play, after AnimDelay seconds, in state animState. With no
  /// animState the effect does nothing, as an Animation effect always used to.
  Ref<Animator> Anim;
  float AnimDelay = 0.0f;
  std::string animState;

  // Run-time state.
  /// The sprite display of this object, looked up before the first frame.
  Ref<SpriteRenderer> spriteRenderer;
  /// Cleared for good by a 2D contact while stopOnCollision is set.
  bool moveable = true;

  /// Performs the effect eventTypes names and returns at once; a lasting effect runs over the
  /// following frames. It may be called whether or not the object is active.
  void TriggerEvent() override;

  // Entry operations: each starts its routine only while the object is active in the hierarchy.
  virtual void Floating(float floatTime, float delay = 0.0f);
  virtual void ChangeSprite(float delay = 0.0f);
  /// Starts the fade, or says in the log that the object has no sprite display to fade.
  virtual void Fading(float delay = 0.0f);
  virtual void PlaySFX(float delay = 0.0f);
  virtual void Rotate(float delay = 0.0f);
  virtual void Scale(float delay = 0.0f);
  virtual void Move(float delay = 0.0f);
  /// Starts the animator's animState, after AnimDelay.
  virtual void PlayAnimation();

  // Instant effects.
  /// Destroys this object after destroyTime seconds; spends the component at once.
  virtual void DestroyObject();
  /// Deactivates the object if it is active in the hierarchy.
  virtual void Disappear();
  /// Activates the object (its own flag) if it is not active in the hierarchy.
  virtual void Appear();

  // Timed routines.
  /// Moves the object floatingSpeed units a second in floatingDirection for floatTime seconds.
  virtual Routine CRFloat(float floatTime, float delay);
  virtual Routine CR_ChangeSprite(float delay);
  /// Lowers the sprite display's opacity until it is 0 or less.
  virtual Routine CRFade(float delay);
  /// Raises the sprite display's opacity until it is 1 or more. No effect type starts it; an
  /// animation event, a delayed call or a binding can, by name.
  virtual Routine CRFadeIn();
  virtual Routine CR_PlaySFX(float delay);
  /// Turns the object about the world z axis through its position for rotateTime seconds.
  virtual Routine CR_Rotate(float delay);
  /// Takes the local scale from where it is to targetScale in timeScale seconds.
  virtual Routine CR_Scale(float delay);
  /// Slides the object to its destination (fixed before the wait) at movingSpeed.
  virtual Routine CR_Moving(float delay);
  virtual Routine CR_Animation(float delay);

  void onStart() override;
  // Disabled or destroyed, it loses its routines and delayed calls: the engine stops a
  // component's own work before either hook, so neither needs overriding.
  void onContactBegin2D(const Collision2D&) final;
  static void reflect(TypeBuilder<CustomTriggerEvent>& t);

 private:
  /// Writes the line that a sprite effect on an object without a sprite display leaves.
  void logNoSprite() const;
};

template <>
struct EnumNames<CustomTriggerEvent::EventTypes> {
  using E = CustomTriggerEvent::EventTypes;
  static constexpr std::pair<E, const char*> values[] = {
      {E::Floating, "Floating"}, {E::Animation, "Animation"},
      {E::Fading, "Fading"},     {E::ChangeSprite, "ChangeSprite"},
      {E::Appear, "Appear"},     {E::Disappear, "Disappear"},
      {E::Destroy, "Destroy"},   {E::SFX, "SFX"},
      {E::None, "None"},         {E::Scaling, "Scaling"},
      {E::Rotating, "Rotating"}, {E::Moving, "Moving"}};
  // Any other number is an effect that does nothing.
  static constexpr bool anyNumber = true;
};
template <>
struct EnumNames<CustomTriggerEvent::FloatingDirection> {
  using E = CustomTriggerEvent::FloatingDirection;
  static constexpr std::pair<E, const char*> values[] = {
      {E::Up, "Up"}, {E::Down, "Down"}, {E::Left, "Left"}, {E::Right, "Right"}, {E::None, "None"}};
};
template <>
struct EnumNames<CustomTriggerEvent::targetPositionSelect> {
  using E = CustomTriggerEvent::targetPositionSelect;
  static constexpr std::pair<E, const char*> values[] = {{E::byGameObject, "byGameObject"},
                                                         {E::byVector3, "byVector3"}};
};

}  // namespace swell
