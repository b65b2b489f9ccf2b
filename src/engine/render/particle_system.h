// A particle effect: a burst of confetti, or a spray of sparks that goes on until it is stopped.
// Playing is a request the renderer turns into pieces; headless, the request and its count are
// what dumps show.
#pragma once

#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "engine/render/renderers.h"

namespace swell {

class ParticleSystem : public Component {
 public:
  enum class Shape : int32_t { Confetti = 0, Sparks = 1 };

  bool playOnAwake = false;
  Shape shape = Shape::Confetti;
  /// Seconds one burst lasts before its pieces are gone.
  float duration = 2.0f;
  /// The pictures the pieces are drawn with, each piece one of them, in the picture's own
  /// proportions; none: flat-coloured squares.
  std::vector<Sprite> sprites;
  // Sparks: thrown out along the object's up axis in a wide cone, pulled down, fading out. They
  // follow the object while they fly, and go on being thrown until stop().
  /// Sparks a second.
  float rate = 40.0f;
  /// Seconds one spark flies.
  float lifetime = 0.35f;
  /// How fast a spark leaves (m/s), at the object's scale 1.
  float speed = 3.0f;
  Color color{1.0f, 0.85f, 0.35f, 1.0f};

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

template <>
struct EnumNames<ParticleSystem::Shape> {
  static constexpr std::pair<ParticleSystem::Shape, const char*> values[] = {
      {ParticleSystem::Shape::Confetti, "Confetti"}, {ParticleSystem::Shape::Sparks, "Sparks"}};
};

}  // namespace swell
