#include "engine/render/render_scale.h"

#include <algorithm>
#include <cmath>

namespace swell {

RenderScaleController::RenderScaleController(RenderScaleSettings settings)
    : settings_(settings),
      scale_(settings.adaptive ? settings.maxScale : settings.fixedScale),
      hold_(settings.holdFrames) {}

float RenderScaleController::update(double frameSeconds) {
  if (!settings_.adaptive) return scale_;
  if (!std::isfinite(frameSeconds) || frameSeconds < 0.0) return scale_;
  ++frames_;
  const RenderScaleSettings& s = settings_;
  lastMs_ = std::min(frameSeconds * 1000.0, s.budgetMs * s.spikeLimit);
  if (!seeded_) {
    smoothedMs_ = lastMs_;
    seeded_ = true;
  } else {
    smoothedMs_ += (lastMs_ - smoothedMs_) * s.smoothing;
  }
  if (hold_ > 0) {
    --hold_;
    return scale_;
  }
  if (smoothedMs_ > s.budgetMs * s.dropAbove && scale_ > s.minScale) {
    // Most of a software renderer's cost goes with the pixel count, the square of the scale.
    float aimed = scale_ * float(std::sqrt(s.budgetMs / smoothedMs_));
    change(std::min(aimed, scale_ - s.step));
  } else if (smoothedMs_ < s.budgetMs * s.riseBelow && scale_ < s.maxScale) {
    change(scale_ + s.step);
  }
  return scale_;
}

void RenderScaleController::change(float to) {
  // Whole steps of one per cent, so the picture sizes repeat and the state reads plainly.
  to = std::round(to * 100.0f) / 100.0f;
  to = std::clamp(to, settings_.minScale, settings_.maxScale);
  if (to == scale_) return;
  scale_ = to;
  ++changes_;
  hold_ = settings_.holdFrames;
  // The frames drawn at the old scale say nothing about the new one.
  seeded_ = false;
}

Json RenderScaleController::state() const {
  const RenderScaleSettings& s = settings_;
  // Shares are whole hundredths; written so, not as the float's nearest double.
  auto share = [](float v) { return std::round(double(v) * 100.0) / 100.0; };
  Json j;
  j["adaptive"] = s.adaptive;
  if (!s.adaptive) j["fixedScale"] = share(s.fixedScale);
  j["budgetMs"] = s.budgetMs;
  j["minScale"] = share(s.minScale);
  j["maxScale"] = share(s.maxScale);
  j["smoothing"] = s.smoothing;
  j["dropAbove"] = s.dropAbove;
  j["riseBelow"] = s.riseBelow;
  j["step"] = share(s.step);
  j["holdFrames"] = s.holdFrames;
  j["spikeLimit"] = s.spikeLimit;
  j["scale"] = share(scale_);
  j["frames"] = frames_;
  j["lastMs"] = lastMs_;
  j["smoothedMs"] = smoothedMs_;
  j["holding"] = hold_;
  j["changes"] = changes_;
  return j;
}

int scaledSide(int side, float scale) {
  return std::max(1, int(std::lround(float(side) * scale)));
}

}  // namespace swell
