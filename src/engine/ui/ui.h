// Screen UI: images, text and buttons, positioned in pixels from the bottom-left corner of the
// screen (the object's world position is the element's centre), and the event system that tells
// whether the pointer is over an element and presses buttons.
#pragma once

#include <string>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "engine/render/renderers.h"

namespace swell {

class Engine;

/// What every screen element has: a size in pixels (scaled by the object's scale) and whether it
/// catches the pointer.
class UIElement : public Component {
 public:
  Vec2 size{100.0f, 100.0f};
  /// Catches the pointer: the beam does not fire through it, and a button on it can be pressed.
  bool raycastTarget = true;
  /// Placed by the screen, not by code: every frame its centre goes to `anchor` (fractions of the
  /// screen, (0, 0) bottom-left) plus `offset` (pixels of the canvas's reference resolution).
  bool anchored = false;
  Vec2 anchor{0.5f, 0.5f};
  Vec2 offset{0.0f, 0.0f};

  /// Whether a screen point lies inside the element's rectangle.
  bool contains(Vec2 screenPoint) const;

  void onEnable() override;
  void onDisable() override;
  static void reflect(TypeBuilder<UIElement>& t);
};

/// A sprite on the screen. The fill amount (0..1) shows that part of it, filled from the left.
class Image : public UIElement {
 public:
  Sprite sprite;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  float fillAmount = 1.0f;

  static void reflect(TypeBuilder<Image>& t);
};

class Text : public UIElement {
 public:
  Text() { raycastTarget = false; }
  std::string text;
  int fontSize = 32;
  Color color{1.0f, 1.0f, 1.0f, 1.0f};

  static void reflect(TypeBuilder<Text>& t);
};

/// The root of a screen UI: scales what is below it so that a layout made for the reference
/// resolution fits any screen (the smaller of the two ratios, so nothing leaves the screen).
class CanvasScaler : public Component {
 public:
  Vec2 referenceResolution{1080.0f, 2340.0f};

  /// The scale for a screen of the given size.
  float scaleFor(Vec2 screen) const;
  void onEnable() override;
  void onDisable() override;
  static void reflect(TypeBuilder<CanvasScaler>& t);
};

/// What a control calls: a named operation of a component on a target object.
struct UIBinding {
  Ref<SceneObject> target;
  std::string component;
  std::string operation;
  Json arg;  // optional argument, passed as the level data gives it

  /// Calls the operation; false (with a log line) when the target or operation is missing.
  bool invoke(Engine& engine) const;
  static void reflect(Fields<UIBinding>& f);
};

/// Presses on release over the same button the pointer went down on, as touch screens do.
class Button : public Component {
 public:
  UIBinding onClick;
  bool interactable = true;

  static void reflect(TypeBuilder<Button>& t);
};

/// An operation a control asks for: a button's binding, or the same asked for by a script or a
/// host standing in for a player's click.
struct ControlCall {
  UIBinding binding;
  /// The binding names no object: the first active component of its type in the scene is
  /// called, found when the call runs.
  bool anyObject = false;

  /// What the dumps show: "Type.Operation", with the target's path and the argument if any.
  Json describe() const;
};

/// The pointer's dealings with the screen UI, run in every frame after its physics steps.
class UIEvents {
 public:
  /// Whether the pointer is over an active element that catches it.
  static bool isPointerOverUI(Engine& engine);
  /// The topmost element that catches the pointer at a screen point, or nullptr.
  static UIElement* elementAt(Engine& engine, Vec2 screenPoint);
  /// Lays anchored elements out for the current screen, presses buttons, then runs the control
  /// calls waiting, in the order they were asked for: called by the engine once per frame, after
  /// the physics steps and before the every-frame hooks.
  static void process(Engine& engine);

  /// Queues a control call. Every call, a click's included, runs in `process`: one asked for
  /// before that point of the frame runs in this frame, one asked for later (a call made by a
  /// call among them too) in the next. So an operation that replaces the level acts after the
  /// frame's physics, like every-frame code, whoever asks for it and whenever.
  static void queueCall(Engine& engine, ControlCall call);
  /// Queues `component`.`operation` on the first active component of that type in the scene.
  static void queueCall(Engine& engine, std::string component, std::string operation,
                        Json arg = Json());
  /// The calls waiting, described as the dumps show them.
  static Json pendingCalls(Engine& engine);
};

}  // namespace swell
