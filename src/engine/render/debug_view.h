// The debug view: what the engine and the components show of a frame, over the picture. Every
// running component adds its part (Component::debugDraw: a collider its outline, a game
// component the numbers it watches); the view adds the points where solid shapes touch after
// the last physics step and a graph of the last frames' costs from the frame profiler.
//
// It only reads: showing it changes nothing the game simulates. While shown it keeps the
// profiler on for its graph, and gives the profiler back as it found it when hidden.
#pragma once

#include "engine/render/debug_draw.h"
#include "engine/util/math.h"

namespace swell {

class Engine;

class DebugView {
 public:
  void setShown(Engine& engine, bool shown);
  void toggle(Engine& engine) { setShown(engine, !shown_); }
  bool shown() const { return shown_; }

  /// Fills `draw` afresh with this frame's view. Called after the frame's late hooks, where the
  /// picture is drawn.
  void collect(Engine& engine, DebugDraw& draw) const;

  /// The frame cost graph: its bottom-left corner from the screen's bottom-left, its size, and
  /// the least its full height stands for (two frames at 60 per second).
  static constexpr float kGraphMargin = 12.0f;
  static constexpr float kGraphHeight = 90.0f;
  static constexpr float kGraphBarWidth = 2.0f;
  static constexpr float kGraphMilliseconds = 1000.0f / 30.0f;
  /// The rise from one line of the graph's legend to the next, in pixels.
  static constexpr float kLegendLine = 24.0f;

 private:
  bool shown_ = false;
  bool profilerOurs_ = false;  // the profiler was off until the view turned it on
};

}  // namespace swell
