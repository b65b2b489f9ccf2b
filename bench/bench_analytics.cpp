// The main thread's share of one level report: one app event and one progression event, each
// written to the outbox (a real file in a temporary folder) before the call returns. Goal: at
// most 100 µs for the pair.
//
// "Recorded" keeps the dump's list as swell-sim does; "Played" is the windowed game, which
// keeps none. Neither has an uploader: the network is the uploader thread's, never this cost.
// "ThroughTheGame" is the whole report as the game makes it: the analytics manager's fan-out to
// both services, each writing its event.
//
// "FrameWithWaitingSends" is one frame of a game whose social SDK failed to initialise, with N
// app-event sends waiting for it (each keeps waiting for as long as the game runs): a frame
// should cost the same with 40,000 of them as with none.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "analytics/analytics_manager.h"
#include "analytics/analytics_registration.h"
#include "analytics/facebook_analytics_service.h"
#include "engine/analytics/analytics_hub.h"
#include "engine/frame/engine.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "temp_folder.h"

namespace {

using namespace swell;
namespace fs = std::filesystem;

void levelReport(benchmark::State& state, bool recorded) {
  bench::TempFolder folder;  // outlives the engine, whose outbox is in it
  {
    EngineOptions o;
    o.dataDir = folder.path;
    o.echoLog = false;
    o.record = recorded;
    Engine engine(o);
    AnalyticsHub& analytics = engine.analytics();
    analytics.social().init({}, {});
    analytics.progression().initialize();
    engine.frame(1.0 / 60.0);
    int level = 1;
    for (auto _ : state) {
      analytics.social().logAppEvent("fb_mobile_level_achieved", {{"fb_level", level}});
      analytics.progression().addProgressionEvent(ProgressionSdk::Status::Complete, "Level", level);
      ++level;
    }
    if (!analytics.outbox().error().empty())
      state.SkipWithError(analytics.outbox().error().c_str());
    // The dump's list would otherwise grow without end across repetitions.
    engine.trace("analytics").clear();
  }
}

void BM_LevelReportRecorded(benchmark::State& state) {
  levelReport(state, true);
}
void BM_LevelReportPlayed(benchmark::State& state) {
  levelReport(state, false);
}
void BM_LevelReportThroughTheGame(benchmark::State& state) {
  bench::TempFolder folder;  // outlives the engine, whose outbox is in it
  {
    std::ofstream(folder.path / "scene.json") << R"({"objects": [{"name": "Analytics",
      "components": [{"type": "AnalyticsManager", "services": [
          {"ref": "s", "component": "FacebookAnalyticsService"},
          {"ref": "s", "component": "GameAnalyticsService"}]},
        {"type": "FBInit"}, {"type": "GAInit"}],
      "children": [{"id": "s", "name": "Services", "components": [
        {"type": "FacebookAnalyticsService"}, {"type": "GameAnalyticsService"}]}]}]})";
    registerAnalyticsComponents(TypeRegistry::global());
    EngineOptions o;
    o.assetFolders = {folder.path};
    o.dataDir = folder.path;
    o.echoLog = false;
    Engine engine(o);
    std::string error;
    if (!engine.loadScene(folder.path / "scene.json", error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    engine.frame(1.0 / 60.0);  // the social SDK calls back
    engine.frame(1.0 / 60.0);
    int level = 1;
    for (auto _ : state) AnalyticsManager::Instance()->LevelAchieved(level++);
    if (!engine.analytics().social().isInitialized())
      state.SkipWithError("the social SDK did not initialise");
  }
}

void BM_FrameWithWaitingSends(benchmark::State& state) {
  bench::TempFolder folder;  // outlives the engine, whose outbox is in it
  {
    std::ofstream(folder.path / "scene.json") << R"({"objects": [{"name": "Analytics",
      "components": [{"type": "FBInit"}, {"type": "FacebookAnalyticsService"}]}]})";
    // A file where the data folder should be: the social SDK's initialisation fails.
    std::ofstream(folder.path / "data") << "not a folder";
    registerAnalyticsComponents(TypeRegistry::global());
    EngineOptions o;
    o.assetFolders = {folder.path};
    o.dataDir = folder.path / "data";
    o.echoLog = false;
    Engine engine(o);
    std::string error;
    if (!engine.loadScene(folder.path / "scene.json", error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    engine.frame(1.0 / 60.0);  // the social SDK answers: it failed
    auto* service =
        engine.scene().findByPath("Analytics")->getComponent<FacebookAnalyticsService>();
    for (int64_t i = 0; i < state.range(0); ++i) service->LevelStarted(int(i));
    for (auto _ : state) engine.frame(1.0 / 60.0);
    if (engine.analytics().social().isInitialized())
      state.SkipWithError("the social SDK initialised after all");
    state.counters["waiting"] = double(engine.routines().runningCount());
  }
}

BENCHMARK(BM_LevelReportRecorded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelReportThroughTheGame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LevelReportPlayed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithWaitingSends)->Arg(0)->Arg(40000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
