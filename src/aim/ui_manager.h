// The screen-space HUD: level label, win and lose menus, the crosshair that follows the finger
// in either control mechanic, the charge bar, and the next and restart controls.
#pragma once

#include <string>
#include <vector>

#include "engine/objects/component.h"
#include "engine/objects/singleton.h"
#include "engine/reflection/registry.h"
#include "engine/render/renderers.h"
#include "engine/ui/ui.h"

namespace swell {

class UIManager : public Component, public Singleton<UIManager> {
 public:
  // "Crosshair Settings"
  /// The crosshair; its world position is in screen pixels from the bottom-left corner.
  Ref<SceneObject> crossHair;
  /// In Drag, how far above the pointer the crosshair aims, in pixels.
  float yDistanceFromCursor = 0.0f;
  /// In Drag, the crosshair's speed in pixels per second.
  float movingSpeed = 0.0f;
  /// Off: the two Drag distances are screen pixels. On: they are the HUD's reference pixels,
  /// scaled with the crosshair's canvas, so the crosshair keeps its place above the finger
  /// relative to the rest of the HUD on any screen.
  bool scaleDragWithCanvas = false;
  /// The crosshair's distance above the finger and its speed shrink as much as the main camera's
  /// picture does where the camera widens its view for a narrow screen (`Camera::minAspect`),
  /// so the crosshair lands on the same thing on every screen.
  bool scaleDragWithView = false;
  bool changeCrosshairOnShoot = false;
  Sprite normalCrosshair;
  Sprite shootingCrosshair;
  Ref<Image> progressBar;
  /// Off: the charge bar shows the crosshair's sprite of the moment. On: it keeps its own sprite
  /// (a bar), and only its fill follows the charge.
  bool barKeepsItsSprite = false;
  // "Win/Lose Menu"
  Ref<SceneObject> winMenu;
  Ref<SceneObject> loseMenu;
  // "Level Text"
  Ref<SceneObject> levelText;
  /// HUD pieces put away while the win menu shows (the charge gauge, say), so the win's own
  /// effects have the top of the screen; they come back when play resumes. Empty: none.
  std::vector<Ref<SceneObject>> hiddenOnWin;
  /// Seconds of game time after the win before the win menu shows, so the win itself is seen
  /// first. 0: the frame after the win.
  float winMenuDelay = 0.0f;
  /// Shown in place of the win menu (after the same delay) when the level won is the last of
  /// the list, before the next control wraps to the first. Empty: the win menu, as ever.
  Ref<SceneObject> lastLevelMenu;
  /// A level's hints, once the player has held in that level, stay gone from it for the rest
  /// of the run (every retry and restart); a new run shows them again. Off: a hint comes back
  /// with its level.
  bool hintsOncePerRun = false;

  // Run-time state.
  Ref<Image> crossHairImage;
  Ref<Text> levelNumberText;
  std::string levelTextString;
  /// Game time since the HUD first saw the current win; 0 while the level is not won.
  float winTime = 0.0f;

  Ref<SceneObject> CrossHair() const { return crossHair; }
  void CrossHair(Ref<SceneObject> c) { crossHair = std::move(c); }

  void NextLevel();
  void RestartLevel();

  void onCreate() override;
  void onStart() override;
  void onUpdate() override;
  static void reflect(TypeBuilder<UIManager>& t);

 private:
  void CenterCrosshair();
};

}  // namespace swell
