// Game time: real time times the time scale, with fixed physics steps.
#pragma once

#include <cstdint>

namespace swell {

struct Time {
  /// Frames begun since the engine started; the first frame is 1.
  uint64_t frameCount = 0;
  /// Game time at the current frame, in seconds.
  double time = 0.0;
  /// Duration of the current frame in game time (0 at time scale 0). Inside physics-step hooks
  /// and contact reports it is the physics step duration.
  float deltaTime = 0.0f;
  float unscaledDeltaTime = 0.0f;
  /// Duration of one physics step, in game time.
  float fixedDeltaTime = 0.02f;
  float timeScale = 1.0f;
  /// The most game time one frame may take (s): a longer stall (a debugger, a slow machine)
  /// drops the rest, rather than making the next frame run ever more physics steps.
  float maximumDeltaTime = 1.0f / 3.0f;
  /// Frames per second the host should aim for; -1 asks for the platform's default.
  int targetFrameRate = -1;
  /// True while the physics steps of a frame run.
  bool inPhysicsStep = false;
};

}  // namespace swell
