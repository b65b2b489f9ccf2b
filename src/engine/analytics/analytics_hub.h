// The engine's analytics platform: the outbox, the two SDKs the game reports to, and the
// uploader that delivers the outbox to the collector. The game reaches the SDKs only here.
//
// The outbox opens on first use (an SDK's initialisation or its first event), so an engine that
// never reports anything never touches a database. The uploader starts when the outbox opens on
// a file and a collector URL is set; an outbox in memory keeps its events for the run only.
#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "engine/analytics/analytics_outbox.h"
#include "engine/analytics/analytics_uploader.h"
#include "engine/analytics/progression_sdk.h"
#include "engine/analytics/social_sdk.h"
#include "engine/util/noncopyable.h"

namespace swell {

class Engine;

struct AnalyticsSettings {
  /// The player's data folder; empty keeps the outbox in memory.
  std::filesystem::path dataDir;
  /// The collector's base URL; empty: events stay in the outbox.
  std::string collectorUrl;
  /// The collector's write key; empty: the one this build was made with
  /// (SWELL_ANALYTICS_WRITE_KEY, empty by default: none sent).
  std::string writeKey;
};

class AnalyticsHub : NonCopyable {
 public:
  AnalyticsHub(Engine& engine, AnalyticsSettings settings);
  /// Lets the uploader deliver what waits (up to two seconds), then closes the outbox.
  ~AnalyticsHub();

  /// The social SDK (app events).
  SocialSdk& social() { return social_; }
  /// The progression SDK.
  ProgressionSdk& progression() { return progression_; }
  /// The outbox both SDKs write to.
  AnalyticsOutbox& outbox() { return outbox_; }
  /// The uploader, while one runs.
  AnalyticsUploader* uploader() { return uploader_.get(); }
  Engine& engine() { return engine_; }

  /// Opens the outbox if needed, starting the uploader; false with outbox().error() set when it
  /// cannot be opened.
  bool openOutbox();
  /// Writes an event an SDK received into the outbox and wakes the uploader; `traceRecord`, with
  /// the frame added, goes to engine.trace("analytics") while the engine records.
  void record(std::string_view sdk, std::string_view name, const nlohmann::json& params,
              nlohmann::json traceRecord);

  /// The outbox's caps and what it did in this run, and the uploader's counters while one
  /// runs (those follow the network, so a dump of a run without a collector stays the same
  /// from run to run).
  nlohmann::json state();

 private:
  Engine& engine_;
  AnalyticsSettings settings_;
  /// The device's install id, read when the uploader starts.
  std::string installId_;
  /// Whether the uploader sends a write key (the key itself is never dumped nor logged).
  bool writeKeySet_ = false;
  AnalyticsOutbox outbox_;
  SocialSdk social_;
  ProgressionSdk progression_;
  // Last, so that it is stopped first, while the outbox is still open.
  std::unique_ptr<AnalyticsUploader> uploader_;
};

}  // namespace swell
