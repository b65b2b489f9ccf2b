// Level reports: the manager's fan-out to its services, the bridges from the game's level
// events, and the two services and start-up components on the engine's real SDKs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "analytics/analytics_manager.h"
#include "analytics/analytics_registration.h"
#include "analytics/facebook_analytics_service.h"
#include "analytics/game_analytics_service.h"
#include "analytics/level_analytics.h"
#include "analytics/sdk_init.h"
#include "engine/analytics/analytics_hub.h"
#include "engine/analytics/analytics_uploader.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "game/flow_fixture.h"
#include "support/test_collector.h"
#include "support/test_engine.h"

namespace swell {
namespace {

std::vector<std::string> g_calls;

std::string describe(const EventParameters& p) {
  return Json(p).dump();
}

/// A service without either logger interface: every report comes as a generic event.
class PlainService : public AnalyticsService {
 public:
  void SendEventLog(const std::string& key, const EventParameters& data) override {
    g_calls.push_back(object().name() + " " + key + " " + describe(data));
  }
};

/// A service that takes level starts itself, and level ends as generic events.
class StartOnlyService : public PlainService, public ILevelStartedEventLogger {
 public:
  void LevelStarted(int levelIndex) override {
    g_calls.push_back(object().name() + " started " + std::to_string(levelIndex));
  }
};

class AnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Their base first: an engine registers the game's types only when it is made.
    registerAnalyticsComponents(TypeRegistry::global());
    TypeRegistry::global().add<PlainService, AnalyticsService>("TestPlainService");
    TypeRegistry::global().add<StartOnlyService, AnalyticsService>("TestStartOnlyService");
    g_calls.clear();
  }
  /// The events the SDKs received, as the dump lists them.
  static std::vector<std::string> received(Engine& e) {
    std::vector<std::string> out;
    for (auto& r : e.trace("analytics")) {
      if (r["sdk"] == "social")
        out.push_back(r["name"].get<std::string>() + " " + r["params"].dump());
      else
        out.push_back("progression " + std::to_string(r["status"].get<int>()) + " " +
                      r["level"].get<std::string>() + " " + std::to_string(r["score"].get<int>()));
    }
    return out;
  }
};

const char* kManagerWithTwo = R"({"name": "Analytics", "components": [
    {"type": "AnalyticsManager", "logger": {"enableLogger": %s},
     "services": [{"ref": "a", "component": "TestStartOnlyService"}, {"ref": "b"}]}],
  "children": [{"id": "a", "name": "A", "components": [{"type": "TestStartOnlyService"}]},
               {"id": "b", "name": "B", "components": [{"type": "TestPlainService"}]}]})";

std::string managerWithTwo(bool logged) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, kManagerWithTwo, logged ? "true" : "false");
  return buf;
}

TEST_F(AnalyticsTest, EachServiceTakesAReportThroughItsInterfaceOrAsAGenericEventInListOrder) {
  for (bool logged : {true, false}) {
    SCOPED_TRACE(logged);
    g_calls.clear();
    test::TestEngine e;
    ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [)" + managerWithTwo(logged) + "]}"));
    e.frames(1);
    AnalyticsManager::Instance()->LevelStarted(3);
    AnalyticsManager::Instance()->LevelAchieved(3);
    EXPECT_EQ(g_calls, (std::vector<std::string>{
                           "A started 3",
                           R"(B level_started {"level_index":3})",
                           R"(A level_achieved {"level_index":3})",
                           R"(B level_achieved {"level_index":3})",
                       }));
    EXPECT_EQ(e.logged("Send started level 3"), logged);
    EXPECT_EQ(e.logged("Send ended level 3"), logged);
  }
}

TEST_F(AnalyticsTest, ASecondManagerRemovesItselfAndTheFirstKeepsReporting) {
  test::TestEngine e;
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [)" + managerWithTwo(false) + "]}"));
  e.frames(1);
  AnalyticsManager* first = AnalyticsManager::Instance().get();
  // The next scene brings its own manager, with a service of its own.
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [{"name": "Analytics 2", "components": [
      {"type": "AnalyticsManager", "services": [{"ref": "c"}]}],
      "children": [{"id": "c", "name": "C", "components": [{"type": "TestPlainService"}]}]}]})"));
  e.frames(1);
  EXPECT_EQ(AnalyticsManager::Instance().get(), first);
  EXPECT_EQ(e->scene().findByPath("Analytics 2"), nullptr);
  AnalyticsManager::Instance()->LevelAchieved(2);
  EXPECT_EQ(g_calls, (std::vector<std::string>{R"(A level_achieved {"level_index":2})",
                                               R"(B level_achieved {"level_index":2})"}));
}

TEST_F(AnalyticsTest, TheBridgesReportTheCurrentLevelUntilDestroyed) {
  test::FlowGame g({.levels = 3, .save = false, .currentLevel = 2, .sceneExtra = std::string(R"(
      {"name": "Analytics", "components": [{"type": "AnalyticsManager", "services": [{"ref": "p"}]},
        {"type": "LevelStartAnalytics"}, {"type": "LevelAchievedAnalytics"},
        {"type": "LevelAchievedAnalytics"}],
       "children": [{"id": "p", "name": "P", "components": [{"type": "TestPlainService"}]}]},)")});
  g.frames(2);
  g.levels().SetLose();  // a lost level is reported as achieved, as a won one is
  g.frames(1);
  // Two bridges of a kind report each event twice.
  EXPECT_EQ(g_calls, (std::vector<std::string>{R"(P level_started {"level_index":2})",
                                               R"(P level_achieved {"level_index":2})",
                                               R"(P level_achieved {"level_index":2})"}));
  g_calls.clear();
  auto* start = g.engine().scene().findByPath("Analytics")->getComponent<LevelStartAnalytics>();
  g.engine().scene().destroyImmediate(*start);
  g.levels().LoadLevel(2);
  g.frames(2);
  EXPECT_TRUE(g_calls.empty());
}

bool logged(const test::FlowGame& g, const std::string& line) {
  return std::find(g.log().begin(), g.log().end(), line) != g.log().end();
}

/// A game of three levels with the shipped analytics set-up: both services, both bridges and
/// both start-up components, the social service's logger on.
test::FlowOptions withRealServices(int level) {
  return {.levels = 3, .currentLevel = level, .sceneExtra = R"(
      {"name": "Analytics", "components": [
        {"type": "AnalyticsManager", "services": [{"ref": "s", "component": "FacebookAnalyticsService"},
                                                  {"ref": "s", "component": "GameAnalyticsService"}]},
        {"type": "LevelStartAnalytics"}, {"type": "LevelAchievedAnalytics"},
        {"type": "FBInit"}, {"type": "GAInit"}],
       "children": [{"id": "s", "name": "Services", "components": [
         {"type": "FacebookAnalyticsService", "logger": {"enableLogger": true}},
         {"type": "GameAnalyticsService", "logger": {"enableLogger": true}}]}]},)"};
}

TEST_F(AnalyticsTest, ALostLevelAndItsRestartReachBothSdks) {
  test::FlowGame g(withRealServices(1));
  g.frames(3);
  g.levels().SetLose();
  g.frames(1);
  g.levels().LoadLevel(1);  // the restart
  g.frames(3);
  EXPECT_EQ(received(g.engine()), (std::vector<std::string>{
                                      "fb_mobile_activate_app {}",
                                      R"(level_started {"fb_level":1})",
                                      "progression 1 Level 1",
                                      R"(fb_mobile_level_achieved {"fb_level":1})",
                                      "progression 2 Level 1",
                                      R"(level_started {"fb_level":1})",
                                      "progression 1 Level 1",
                                  }));
  EXPECT_TRUE(logged(g, "Send level achieved event lv1 to GA"));
}

TEST_F(AnalyticsTest, ASendWaitsForTheSocialSdkAndGoesOutAtTheNextCheck) {
  test::FlowGame g(withRealServices(1));
  // Before the first frame the SDK is still initialising.
  SocialSdk& sdk = g.engine().analytics().social();
  auto& service = *g.engine()
                       .scene()
                       .findByPath("Analytics/Services")
                       ->getComponent<FacebookAnalyticsService>();
  ASSERT_FALSE(sdk.isInitialized());
  service.LevelStarted(7);
  EXPECT_TRUE(logged(g, "try to log level_started to fb"));
  EXPECT_FALSE(logged(g, "log level_started to fb"));
  EXPECT_TRUE(received(g.engine()).empty());
  // The send belongs to no scene object: a second one, whose service is gone at once, still
  // goes out.
  auto& other =
      g.engine().scene().findByPath("Analytics/Services")->addComponent<FacebookAnalyticsService>();
  other.SendEventLog("orphan", {});
  g.engine().scene().destroyImmediate(other);
  g.frames(1);
  EXPECT_TRUE(sdk.isInitialized());
  EXPECT_TRUE(logged(g, "log level_started to fb"));
  auto events = received(g.engine());
  EXPECT_EQ(std::count(events.begin(), events.end(), R"(level_started {"fb_level":7})"), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), "orphan {}"), 1);

  // Once initialised, a send goes out inside the call.
  g.engine().trace("analytics").clear();
  service.SendEventLog("tutorial_done", {{"step", 4}});
  EXPECT_EQ(received(g.engine()), std::vector<std::string>{R"(tutorial_done {"step":4})"});
}

TEST_F(AnalyticsTest, WaitingSendsGoOutInTheirOrderAtTheFirstCheckAfterTheSdkInitialises) {
  test::TestEngine e;
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [{"name": "Analytics", "components": [
      {"type": "FacebookAnalyticsService"}]}]})"));
  auto& service = *e->scene().findByPath("Analytics")->getComponent<FacebookAnalyticsService>();
  // Sends made over several frames while nothing has initialised the SDK yet.
  e.frames(1);
  service.LevelStarted(1);
  e.frames(2);
  service.LevelAchieved(1);
  service.SendEventLog("tutorial_done", {{"step", 2}});
  e.frames(2);
  EXPECT_TRUE(e->trace("analytics").empty());
  // The start-up component comes late (frame 5); the SDK answers in frame 6, and every waiting
  // send goes out in that frame, after the activation its answer writes, in the order sent.
  e->scene().findByPath("Analytics")->addComponent<FBInit>();
  e.frames(1);
  Json sent = Json::array();
  for (auto& r : e->trace("analytics"))
    sent.push_back(r["name"].get<std::string>() + "@" + std::to_string(r["frame"].get<int>()));
  EXPECT_EQ(sent, Json({"fb_mobile_activate_app@6", "level_started@6", "fb_mobile_level_achieved@6",
                        "tutorial_done@6"}));
  EXPECT_EQ(e->routines().runningCount(), 0u);
}

TEST_F(AnalyticsTest, AnEventWrittenDuringPlayReachesTheCollectorDuringPlay) {
  using Clock = std::chrono::steady_clock;
  test::TestCollector collector;
  test::TempDir data;
  auto began = Clock::now();
  test::TestEngine e({.dataDir = data.path, .analyticsUrl = collector.url()});
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [{"name": "Analytics", "components": [
      {"type": "FBInit"}, {"type": "FacebookAnalyticsService"}]}]})"));
  e.frames(2);
  // The start-up's activation arrives, and the uploader goes back to sleep with nothing left.
  ASSERT_TRUE(collector.waitForIds(1));
  ASSERT_TRUE(test::eventually([&] { return e->analytics().uploader()->stats().idle; }));
  auto startUp = Clock::now() - began;
  // Then, during play, a level starts; the game plays on while the event travels. The wait
  // allows many times what the start-up took here, and many back-offs' first step.
  e->scene().findByPath("Analytics")->getComponent<FacebookAnalyticsService>()->LevelStarted(4);
  auto deadline = Clock::now() +
                  std::max<Clock::duration>(
                      20 * startUp,
                      std::chrono::milliseconds(int(40 * 1000 * AnalyticsUploader::kFirstBackoff)));
  auto arrived = [&] {
    for (auto& ev : collector.events())
      if (ev["name"] == "level_started") return true;
    return false;
  };
  int played = 0;
  while (!arrived() && Clock::now() < deadline) {
    e.frames(1);
    ++played;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(arrived()) << "after " << played << " more frames";
  EXPECT_EQ(collector.ids().size(), 2u);
}

TEST_F(AnalyticsTest, AFailedInitialisationIsLoggedAndSendsKeepWaiting) {
  test::TempDir dir;
  auto notAFolder = test::writeFile(dir.path, "data", "a file where the data folder should be");
  test::TestEngine e({.dataDir = notAFolder});
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [{"name": "Analytics", "components": [
      {"type": "FBInit"}, {"type": "FacebookAnalyticsService"}]}]})"));
  e.frames(1);
  e->scene().findByPath("Analytics")->getComponent<FacebookAnalyticsService>()->LevelStarted(1);
  size_t waiting = e->routines().runningCount();
  e.frames(30);
  EXPECT_EQ(std::count(e.log().begin(), e.log().end(), "Failed to Initialize the Facebook SDK"), 1);
  EXPECT_TRUE(received(*e).empty());
  EXPECT_EQ(e->routines().runningCount(), waiting);  // still checking, once a frame
}

TEST_F(AnalyticsTest, HidingTheGameStopsGameTimeAndShowingItRestartsIt) {
  test::TestEngine e;
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [{"name": "Analytics",
      "components": [{"type": "FBInit"}]}]})"));
  e.frames(2);
  SocialSdk& sdk = e->analytics().social();
  ASSERT_TRUE(sdk.isInitialized());
  e->setTimeScale(0.5f);
  sdk.setGameShown(false);
  EXPECT_EQ(e->time().timeScale, 0.0f);
  sdk.setGameShown(true);
  EXPECT_EQ(e->time().timeScale, 1.0f);

  // A start-up component created once the SDK is up only reports an activation; the first
  // one's callbacks stay with the SDK and keep working.
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [{"name": "Analytics",
      "components": [{"type": "FBInit"}]}]})"));
  e.frames(2);
  EXPECT_EQ(received(*e),
            (std::vector<std::string>{"fb_mobile_activate_app {}", "fb_mobile_activate_app {}"}));
  sdk.setGameShown(false);
  EXPECT_EQ(e->time().timeScale, 0.0f);
}

TEST_F(AnalyticsTest, TheProgressionServiceSendsNoGenericEvent) {
  test::TestEngine e;
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [{"name": "GA", "components": [
      {"type": "GAInit"}, {"type": "GameAnalyticsService", "logger": {"enableLogger": true}}]}]})"));
  e.frames(1);
  e->scene().findByPath("GA")->getComponent<GameAnalyticsService>()->SendEventLog("shop_opened",
                                                                                  {{"coins", 3}});
  EXPECT_TRUE(e.logged("sending custom event log shop_opened to GA"));
  EXPECT_TRUE(received(*e).empty());
}

}  // namespace
}  // namespace swell
