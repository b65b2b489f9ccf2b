// The game in a window: the scene swell-sim plays, fed by the player's pointer and keys, drawn
// by the GL renderer, on a real frame clock.
#pragma once

#include "app/window_options.h"

namespace swell {

/// The whole program; returns the exit status (2 for bad input, 1 when no window can open or a
/// screenshot run is closed before its last frame).
int runWindow(const WindowOptions& options);

}  // namespace swell
