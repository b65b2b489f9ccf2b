#include "engine/analytics/analytics_hub.h"

#include "engine/engine.h"

namespace swell {

AnalyticsHub::AnalyticsHub(Engine& engine, AnalyticsSettings settings)
    : engine_(engine),
      settings_(std::move(settings)),
      outbox_(settings_.dataDir),
      social_(*this),
      progression_(*this) {}

AnalyticsHub::~AnalyticsHub() {
  uploader_.reset();
}

bool AnalyticsHub::openOutbox() {
  bool wasOpen = outbox_.isOpen();
  if (!outbox_.open()) return false;
  if (!wasOpen && !settings_.collectorUrl.empty() && !outbox_.file().empty()) {
    uploader_ = std::make_unique<AnalyticsUploader>(
        AnalyticsUploader::Settings{outbox_.file(), settings_.collectorUrl});
    outbox_.leaveCheckpointsToOthers();
  }
  return true;
}

void AnalyticsHub::record(std::string_view sdk, std::string_view name, const nlohmann::json& params,
                          nlohmann::json traceRecord) {
  if (recording_) {
    traceRecord["frame"] = engine_.time().frameCount;
    engine_.trace("analytics").push_back(std::move(traceRecord));
  }
  // An outbox that cannot open loses the event; the social SDK's failed init has said so.
  if (openOutbox() && outbox_.append(sdk, name, params) && uploader_) uploader_->wake();
}

}  // namespace swell
