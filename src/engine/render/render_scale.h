// How much of the screen's resolution the 3D scene is drawn at. On a machine that draws in
// software a full-size phone screen costs more than a frame's budget; drawing the scene into a
// smaller picture and stretching it keeps the frame rate, while the HUD stays sharp at full size.
//
// The controller is fed each frame's measured cost and answers the scale to draw the next one at.
// The cost is smoothed, and the scale moves only when the smoothed cost leaves a band around the
// budget (down above it, up well below it) and then holds a while, so one slow frame changes
// nothing and the scale does not see-saw between two steps.
#pragma once

#include "engine/reflection/json.h"

namespace swell {

struct RenderScaleSettings {
  /// Off: the scene is drawn at `fixedScale` whatever frames cost.
  bool adaptive = false;
  float fixedScale = 1.0f;
  /// The frame cost to keep under, in milliseconds.
  double budgetMs = 16.0;
  /// The bounds of the adaptive scale; below about half a picture turns to mush.
  float minScale = 0.5f;
  float maxScale = 1.0f;
  /// Weight of each new frame in the smoothed cost (1: no smoothing).
  double smoothing = 0.1;
  /// The smoothed cost above budget × dropAbove lowers the scale; below budget × riseBelow
  /// raises it. The gap is wide enough that one step up does not cross back over the top.
  double dropAbove = 1.1;
  double riseBelow = 0.7;
  /// A rise is one step; a drop goes as far as the pixel count suggests, at least one step.
  float step = 0.05f;
  /// Frames after a change (and after the start) that are measured but not acted on.
  int holdFrames = 30;
  /// One frame counts at most this many budgets, so a stall (a dragged window) weighs as a slow
  /// frame and not as a hundred.
  double spikeLimit = 3.0;
};

class RenderScaleController {
 public:
  explicit RenderScaleController(RenderScaleSettings settings = {});

  /// Takes the cost of the frame just drawn (seconds) and returns the scale for the next one.
  /// A cost that is not a finite, non-negative number is ignored.
  float update(double frameSeconds);
  float scale() const { return scale_; }
  double smoothedMs() const { return smoothedMs_; }
  int changes() const { return changes_; }
  const RenderScaleSettings& settings() const { return settings_; }
  /// Settings and state, for dumps.
  Json state() const;

 private:
  void change(float to);

  RenderScaleSettings settings_;
  float scale_ = 1.0f;
  double smoothedMs_ = 0.0;
  bool seeded_ = false;
  int hold_ = 0;
  int frames_ = 0;
  int changes_ = 0;
  double lastMs_ = 0.0;
};

/// The side of the scene's picture for a screen side at `scale`: at least one pixel.
int scaledSide(int side, float scale);

}  // namespace swell
