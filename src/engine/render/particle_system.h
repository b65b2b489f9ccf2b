// A particle effect: a burst of confetti. Playing is a request the renderer turns into pieces;
// headless, the request and its count are what dumps show.
#pragma once

#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "engine/render/renderers.h"

namespace swell {

class ParticleSystem : public Component {
 public:
  bool playOnAwake = false;
  /// Seconds one burst lasts before its pieces are gone.
  float duration = 2.0f;
  /// The pictures the pieces are drawn with, each piece one of them, in the picture's own
  /// proportions; none: flat-coloured squares.
  std::vector<Sprite> sprites;

  void play();
  void stop();
  bool isPlaying() const { return playing_; }
  int playCount() const { return playCount_; }
  /// Game time at which the current burst began.
  double startedAt() const { return startedAt_; }

  void onEnable() override;
  void onUpdate() override;
  static void reflect(TypeBuilder<ParticleSystem>& t);

 private:
  bool playing_ = false;
  int playCount_ = 0;
  double startedAt_ = 0.0;
};

}  // namespace swell
