#include "engine/render/debug_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/frame/engine.h"
#include "engine/objects/scene.h"
#include "engine/physics/physics.h"

namespace swell {

namespace {

constexpr Color kGraphFrame{1.0f, 1.0f, 1.0f, 0.6f};
constexpr Color kGraphOther{0.6f, 0.6f, 0.6f, 1.0f};
// The frame's parts in the order they are stacked, with the colour the legend names them in.
struct Part {
  const char* name;
  float FrameCost::*ms;
  Color color;
};
constexpr Part kParts[] = {
    {"physics", &FrameCost::physics, {0.30f, 0.65f, 1.00f, 1.0f}},
    {"hooks", &FrameCost::hooks, {1.00f, 0.60f, 0.20f, 1.0f}},
    {"animation", &FrameCost::animation, {0.75f, 0.45f, 1.00f, 1.0f}},
    {"render", &FrameCost::render, {0.35f, 0.95f, 0.55f, 1.0f}},
};

std::string milliseconds(const char* name, float ms) {
  char text[64];
  std::snprintf(text, sizeof text, "%s %.2f ms", name, double(ms));
  return text;
}

void frameGraph(const FrameProfiler& profiler, DebugDraw& draw) {
  const float left = DebugView::kGraphMargin, bottom = DebugView::kGraphMargin;
  const float width = float(FrameProfiler::kHistory) * DebugView::kGraphBarWidth;
  const float height = DebugView::kGraphHeight;
  size_t n = profiler.recentCount();
  // Its full height is two frames at 60 per second, or as many as nine frames in ten need: one
  // slow frame (a level loading) clips at the top rather than flattening all the others.
  const float step = 1000.0f / 60.0f;
  float scale = DebugView::kGraphMilliseconds;
  if (n > 0) {
    std::vector<float> totals;
    for (size_t age = 0; age < n; ++age) totals.push_back(profiler.recent(age).total);
    auto nth = totals.begin() + std::ptrdiff_t((n - 1) * 9 / 10);
    std::nth_element(totals.begin(), nth, totals.end());
    scale = std::max(scale, std::ceil(*nth / step) * step);
  }
  const float perMs = height / scale;
  draw.screenRect({left - 4.0f, bottom - 4.0f}, {left + width + 4.0f, bottom + height + 4.0f},
                  {0.0f, 0.0f, 0.0f, 0.5f});
  draw.screenLine({left, bottom}, {left + width, bottom}, kGraphFrame);
  draw.screenLine({left, bottom + height}, {left + width, bottom + height}, kGraphFrame);
  // A frame at 60 per second reaches this line.
  float sixty = bottom + perMs * 1000.0f / 60.0f;
  draw.screenLine({left, sixty}, {left + width, sixty}, kGraphFrame);
  for (size_t age = 0; age < n; ++age) {
    const FrameCost& cost = profiler.recent(age);
    // The latest frame on the right.
    float x = left + width - (float(age) + 0.5f) * DebugView::kGraphBarWidth;
    float y = bottom, sum = 0.0f;
    auto bar = [&](float ms, Color color) {
      if (ms <= 0.0f || y >= bottom + height) return;
      float top = std::min(y + ms * perMs, bottom + height);
      draw.screenLine({x, y}, {x, top}, color);
      y = top;
    };
    for (const Part& p : kParts) {
      bar(cost.*p.ms, p.color);
      sum += cost.*p.ms;
    }
    bar(cost.total - sum, kGraphOther);
  }
  if (n == 0) return;
  // The legend, the latest frame's figures, in a column above the graph.
  const FrameCost& last = profiler.recent(0);
  float y = bottom + height + 10.0f;
  for (size_t i = std::size(kParts); i-- > 0;) {
    draw.screenText({left, y}, milliseconds(kParts[i].name, last.*kParts[i].ms), kParts[i].color);
    y += DebugView::kLegendLine;
  }
  draw.screenText({left, y}, milliseconds("frame", last.total), kGraphOther);
  draw.screenText({left, y + DebugView::kLegendLine}, milliseconds("graph height", scale),
                  kGraphFrame);
}

}  // namespace

void DebugView::setShown(Engine& engine, bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  FrameProfiler& profiler = engine.profiler();
  if (shown && !profiler.enabled()) {
    profiler.setEnabled(true);
    profilerOurs_ = true;
  } else if (!shown && profilerOurs_) {
    profiler.setEnabled(false);
    profilerOurs_ = false;
  }
}

void DebugView::collect(Engine& engine, DebugDraw& draw) const {
  draw.clear();
  engine.scene().visit(
      [&](SceneObject& o) {
        for (auto& c : o.components())
          if (c->alive() && c->isActiveAndEnabled()) c->debugDraw(draw);
        return true;
      },
      false);
  if (auto* physics = engine.system<Physics>())
    for (Vec3 p : physics->contactPoints()) draw.point(p, debug_colors::kContact, 7.0f);
  frameGraph(engine.profiler(), draw);
}

}  // namespace swell
