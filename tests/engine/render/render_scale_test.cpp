// The render scale controller, fed frame costs as a machine of a known speed would produce them.
#include "engine/render/render_scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace swell {
namespace {

RenderScaleSettings adaptive() {
  RenderScaleSettings s;
  s.adaptive = true;
  return s;
}

/// Feeds `frames` frames whose cost (ms) the model gives from the scale they were drawn at.
void play(RenderScaleController& c, int frames, const std::function<double(float)>& ms) {
  for (int f = 0; f < frames; ++f) c.update(ms(c.scale()) / 1000.0);
}

TEST(RenderScale, FallsWhileFramesAreSlowAndRisesBackWhenTheyAreFast) {
  RenderScaleController c(adaptive());
  EXPECT_EQ(c.scale(), 1.0f);
  // A machine whose every frame is slow, whatever the scale: down to the bound, never below.
  float last = c.scale();
  bool fell = false;
  for (int f = 0; f < 600; ++f) {
    c.update(0.045);
    EXPECT_LE(c.scale(), last);
    fell = fell || c.scale() < last;
    last = c.scale();
  }
  EXPECT_TRUE(fell);
  EXPECT_EQ(c.scale(), 0.5f);
  // Fast again: back up one step at a time, to full size and no further.
  for (int f = 0; f < 2000; ++f) {
    c.update(0.004);
    EXPECT_GE(c.scale(), last);
    EXPECT_LE(c.scale() - last, 0.05f + 1e-4f);
    last = c.scale();
  }
  EXPECT_EQ(c.scale(), 1.0f);
  Json s = c.state();
  EXPECT_EQ(s["scale"], 1.0f);
  EXPECT_EQ(s["frames"], 2600);
  EXPECT_EQ(s["changes"], c.changes());
  EXPECT_EQ(s["minScale"], 0.5f);
}

TEST(RenderScale, SettlesWhereTheFrameFitsTheBudgetAndStaysThere) {
  // Costs as a software renderer's go: a fixed part and a part that follows the pixel count.
  struct Case {
    const char* name;
    double fixedMs, pixelMs;  // pixelMs: the pixel part at full size
    float lowest, highest;    // where the scale may settle
  };
  const Case cases[] = {
      {"fast enough at full size", 2.0, 9.0, 1.0f, 1.0f},
      {"in the band at full size: left alone", 2.0, 14.5, 1.0f, 1.0f},
      {"a phone screen on two threads", 3.0, 40.0, 0.5f, 0.8f},
      {"too slow even at the bound", 12.0, 60.0, 0.5f, 0.5f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    RenderScaleController c(adaptive());
    auto cost = [&](float s) { return k.fixedMs + k.pixelMs * double(s) * double(s); };
    play(c, 1500, cost);
    const int changes = c.changes();
    const float settled = c.scale();
    play(c, 3000, cost);
    // No see-saw between two steps: once settled, it stays.
    EXPECT_EQ(c.changes(), changes);
    EXPECT_EQ(c.scale(), settled);
    EXPECT_GE(settled, k.lowest);
    EXPECT_LE(settled, k.highest);
    if (settled > 0.5f) {
      EXPECT_LE(cost(settled), 16.0 * 1.1);
    }
  }
}

TEST(RenderScale, OneStallOrAMeaninglessCostMovesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double odd : {2.0, 30.0, -0.01, nan, inf}) {
    SCOPED_TRACE(odd);
    RenderScaleController c(adaptive());
    play(c, 100, [](float) { return 13.0; });  // inside the band
    c.update(odd);
    play(c, 100, [](float) { return 13.0; });
    EXPECT_EQ(c.scale(), 1.0f);
    EXPECT_EQ(c.changes(), 0);
    EXPECT_TRUE(std::isfinite(c.smoothedMs()));
  }
}

TEST(RenderScale, OffItKeepsTheFixedScaleWhateverFramesCost) {
  RenderScaleSettings s;
  s.fixedScale = 0.6f;
  RenderScaleController c(s);
  play(c, 300, [](float) { return 80.0; });
  play(c, 300, [](float) { return 1.0; });
  EXPECT_EQ(c.scale(), 0.6f);
  EXPECT_EQ(c.state()["adaptive"], false);
  EXPECT_EQ(c.state()["fixedScale"], 0.6);
}

}  // namespace
}  // namespace swell
