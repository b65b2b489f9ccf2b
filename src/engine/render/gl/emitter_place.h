// Where a particle effect throws its pieces from, as the confetti and the sparks both read it.
#pragma once

#include <cstdint>

#include "engine/util/math.h"

namespace swell::gl {

struct EmitterPlace {
  /// One play of one emitter: the same pieces every time that play is drawn.
  uint64_t seed = 0;
  Vec3 origin{0.0f};
  /// The emitter's up axis, which pieces are thrown along or about; need not be normalised.
  Vec3 up{0.0f, 1.0f, 0.0f};
  /// Scales the throw and the pieces.
  float scale = 1.0f;
};

}  // namespace swell::gl
