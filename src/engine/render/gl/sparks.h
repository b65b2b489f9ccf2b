// The sparks of a particle spray: short streaks thrown from the emitter at a steady rate, pulled
// down and fading as they fly. Like confetti, each spark is a closed-form function of the spray's
// age, so a picture after N fixed frames is the same every run.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/gl/emitter_place.h"
#include "engine/util/math.h"

namespace swell::gl {

struct Spark {
  /// The streak's head and tail (world).
  Vec3 head, tail;
  Color color;  // alpha is the fade
};

/// Sparks are thrown about the emitter's up axis.
struct SparkSpray : EmitterPlace {
  float rate = 40.0f;
  float lifetime = 0.35f;
  float speed = 3.0f;
  Color color{1.0f, 0.85f, 0.35f, 1.0f};
};

/// The sparks in flight `age` seconds after the spray began.
std::vector<Spark> sparksAt(const SparkSpray& spray, double age);

}  // namespace swell::gl
