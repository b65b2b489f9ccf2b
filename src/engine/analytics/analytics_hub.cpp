/*
 * Takes analytics events, stores them in a local outbox and has an uploader send them on. record
 * is the way in: it opens the outbox on demand, appends the event and wakes the uploader. The
 * uploader exists only once the outbox has opened with both a file and a collector address;
 * without it events are still stored.
 */
#include "engine/analytics/analytics_hub.h"

#include "analytics_build_key.h"  // generated: the build's write key
#include "engine/analytics/install_id.h"
#include "engine/frame/engine.h"

namespace swell {

// outbox_ reads the directory from settings_, since the parameter has been moved from by then;
// settings_ must therefore stay declared before outbox_.
AnalyticsHub::AnalyticsHub(Engine& engine, AnalyticsSettings settings)
    : engine_(engine),
      settings_(std::move(settings)),
      outbox_(settings_.dataDir),
      social_(*this),
      progression_(*this) {}

AnalyticsHub::~AnalyticsHub() {
  // The outbox's callback holds a bare pointer to the uploader, so it is cleared before the
  // uploader is destroyed.
  outbox_.leaveCheckpointsTo({});
  uploader_.reset();
}

bool AnalyticsHub::openOutbox() {
  // Remembered so that only the call that actually opens the outbox builds an uploader; later
  // calls just return true.
  bool wasOpen = outbox_.isOpen();
  if (!outbox_.open()) return false;
  if (!wasOpen && !settings_.collectorUrl.empty() && !outbox_.file().empty()) {
    // Read (or made) only when something is sent: a game without a collector never makes one.
    installId_ = installIdIn(settings_.dataDir, engine_.log());
    AnalyticsUploader::Settings upload{outbox_.file(), settings_.collectorUrl, 2.0, installId_};
    upload.writeKey = settings_.writeKey.empty() ? kBuildWriteKey : settings_.writeKey;
    // Must come before the move below, which empties upload. Only whether a key exists is kept,
    // and state reports no more than that.
    writeKeySet_ = !upload.writeKey.empty();
    uploader_ = std::make_unique<AnalyticsUploader>(std::move(upload));
    AnalyticsUploader* uploader = uploader_.get();
    outbox_.leaveCheckpointsTo([uploader] { uploader->requestCheckpoint(); });
  }
  return true;
}

void AnalyticsHub::record(std::string_view sdk, std::string_view name, const nlohmann::json& params,
                          nlohmann::json traceRecord) {
  // The trace entry is made first and does not depend on the outbox, so a recording holds the
  // event even when storing it fails.
  if (engine_.recording()) {
    traceRecord["frame"] = engine_.time().frameCount;
    engine_.trace("analytics").push_back(std::move(traceRecord));
  }
  // An outbox that cannot open loses the event; the social SDK's failed init has said so.
  FrameProfiler& profiler = engine_.profiler();
  auto zone = profiler.open("outbox write", "outbox");
  profiler.setDetail(zone, name);
  // The order matters: the uploader is woken only after the event has been appended.
  if (openOutbox() && outbox_.append(sdk, name, params) && uploader_) uploader_->wake();
  profiler.close(zone);
}

nlohmann::json AnalyticsHub::state() {
  nlohmann::json out = {
      {"collector", !settings_.collectorUrl.empty()},
      {"maxRows", AnalyticsOutbox::kMaxRows},
      {"maxTextBytes", AnalyticsOutbox::kMaxTextBytes},
      {"open", outbox_.isOpen()},
      {"error", outbox_.error()},
      {"written", outbox_.written()},
      {"dropped", outbox_.dropped()},
  };
  // Without an uploader the whole section is left out rather than filled with zeros.
  if (uploader_) {
    AnalyticsUploader::Stats s = uploader_->stats();
    out["uploader"] = {{"batchesSent", s.batchesSent},   {"rowsSent", s.rowsSent},
                       {"rowsRefused", s.rowsRefused},   {"failures", s.failures},
                       {"checkpoints", s.checkpoints},   {"droppedReported", s.droppedReported},
                       {"installId", installId_},        {"idle", s.idle},
                       {"unauthorized", s.unauthorized}, {"writeKey", writeKeySet_}};
  }
  return out;
}

}  // namespace swell
