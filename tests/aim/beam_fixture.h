// A game scene with the managers, the HUD and the beam, around level templates the test gives.
// The camera sits at (0, 0, -10) looking along +z, so the middle of the screen aims at the
// world origin.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "aim/enlarge_light.h"
#include "aim/ui_manager.h"
#include "game/game_manager.h"
#include "game/levels_manager.h"
#include "support/test_engine.h"

namespace swell::test {

/// The middle of the fixture's 1080 by 2340 screen, where the crosshair starts.
inline const Vec2 kMiddle(540, 1170);

struct BeamOptions {
  std::string mechanic = "Tap";
  std::vector<std::string> levels;  // template JSON, one per level
  float chargingAmount = 0.0f;
  float chargingStep = 0.0f;
  float yDistanceFromCursor = 150.0f;
  float movingSpeed = 3000.0f;
  bool changeCrosshairOnShoot = true;
  double fps = 60.0;
  /// A CanvasScaler on the HUD (reference 1080 by 2340), and the crosshair's opt-in to it.
  bool canvas = false;
  bool scaleDragWithCanvas = false;
  /// The charge bar listed among the HUD pieces put away while the win menu shows.
  bool hideBarOnWin = false;
  /// More of the scene, as JSON text: fields of the UIManager and of the EnlargeLight (each
  /// starting with a comma), and objects under the HUD (each ending with a comma). The crosshair
  /// has an inactive child "No" to name as the beam's refuse mark, {"ref": "no"}.
  std::string hudFields, beamFields, hudChildren;
  /// Writes what the levels name (templates, clips) into the assets folder before the scene loads.
  std::function<void(const std::filesystem::path&)> files;
};

class BeamGame {
 public:
  explicit BeamGame(BeamOptions o = {});
  Engine& engine() { return **engine_; }
  void frames(int n) { engine_->frames(n, fps_); }
  /// Presses at a screen point (this frame's input), moves, releases.
  void press(Vec2 at);
  void move(Vec2 at);
  void release();
  void hold(Vec2 at, int n) {
    press(at);
    frames(n);
  }
  SceneObject& find(const std::string& path);
  LevelsManager& levels() { return *LevelsManager::Instance(); }
  EnlargeLight& beam() { return *EnlargeLight::Instance(); }
  UIManager& hud() { return *UIManager::Instance(); }
  /// One-shot plays of a clip so far.
  int plays(const std::string& clip) const;

  TempDir dir;
  std::unique_ptr<TestEngine> engine_;

 private:
  double fps_;
  std::vector<std::function<void(Input&)>> pending_;
};

/// A growable box level: the box at the origin with the given scale and mass, floating (no
/// gravity), plus `extra` children, and a goal zone out of reach unless `withZone` is false.
std::string boxLevel(const std::string& scale = "[1, 2, 4]", float mass = 2.0f,
                     const std::string& extra = "", const std::string& tag = "ResizableObject",
                     int layer = 0, bool withZone = true);

}  // namespace swell::test
