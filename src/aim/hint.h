// A hint for a new player, placed by level data inside a level: its own screen pieces (a line of
// text, optionally a finger drawn pressing over a ring) fade in shortly after the level starts
// and fade out for good once the player has held the finger down for a moment. It goes with its
// level, so a retry shows it again, unless the HUD keeps hints once a run
// (UIManager::hintsOncePerRun): a hint gone from a level then stays gone from it until the game
// starts anew.
#pragma once

#include <string>
#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Hint : public Component {
 public:
  // Settings.
  /// The layout the pieces are made for; the hint scales to the screen as a canvas would.
  Vec2 referenceResolution{1080.0f, 2340.0f};
  /// Seconds after the level's start before the hint fades in.
  float showAfter = 0.3f;
  /// Seconds of each fade.
  float fadeTime = 0.3f;
  /// Seconds the finger must stay down, in one hold, for the hint to go.
  float holdToHide = 0.3f;
  /// Seconds of one press of the drawn finger.
  float pressPeriod = 1.2f;
  /// The finger image that presses (sinks a little, once a period); may be empty.
  Ref<SceneObject> finger;
  /// The ring image under the finger that spreads and fades at each press; may be empty.
  Ref<SceneObject> ring;

  // Run-time state.
  float shownFor = 0.0f;
  float heldFor = 0.0f;
  /// How visible the hint is, 0 to 1.
  float alpha = 0.0f;
  /// Held long enough: fading out, and never back.
  bool gone = false;
  /// What the run remembers this hint by: its level's name and its own.
  std::string key;
  /// Gone already when its level started, because it went in an earlier play of it this run.
  bool seenThisRun = false;

  void onStart() override;
  void onUpdate() override;
  static void reflect(TypeBuilder<Hint>& t);

 private:
  struct Piece {
    Ref<Component> element;
    float alpha;
  };
  std::vector<Piece> pieces_;
  Vec3 fingerScale_{1.0f}, ringScale_{1.0f};
  void apply();
};

}  // namespace swell
