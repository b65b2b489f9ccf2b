// The confetti of a particle effect: coloured pieces thrown up from the effect's object, slowed
// by the air, fluttering down and fading before the burst ends. Every piece is a closed-form
// function of the burst's age, so a burst looks the same whatever the frame rate, and a
// screenshot after N fixed frames is the same picture every run.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/gl/emitter_place.h"
#include "engine/util/math.h"

namespace swell::gl {

struct ConfettiPiece {
  Vec3 position;
  /// Half-extents of the piece's two edges in world units, already turned by its tumble: a
  /// square, which the renderer stretches along edgeV to its picture's proportions.
  Vec3 edgeU, edgeV;
  Color color;  // alpha is the fade
  /// Which of the burst's pictures the piece is drawn with; 0 when it has none.
  int picture;
};

/// Pieces are thrown along the emitter's up axis; at scale 1 they rise about 3 units.
struct ConfettiBurst : EmitterPlace {
  float duration = 2.0f;
  /// How many pictures the pieces are shared out among.
  int pictures = 0;
};

constexpr int kConfettiPieces = 90;

/// The pieces of `burst` at `age` seconds; empty before it starts and once it has lasted its
/// duration.
std::vector<ConfettiPiece> confettiAt(const ConfettiBurst& burst, double age);

}  // namespace swell::gl
