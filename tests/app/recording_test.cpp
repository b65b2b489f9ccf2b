// A played session recorded as an input script (swell --record) replays headless, on the screen
// and at the frame durations it was played with, to the same state.
#include <gtest/gtest.h>

#include "app/sim_session.h"
#include "engine/reflection/snapshot.h"
#include "support/pictures.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

fs::path solutionFile(int level) {
  return test::shippedScript(level);
}

// A session driven by hand as the window drives one: uneven frame durations, moves that come in
// bursts, a key, a menu call. Its recording, played back by a fresh session, ends the same.
TEST(Recording, ASessionsRecordingReplaysToTheSameState) {
  test::TempDir dir;
  fs::path script = test::writeFile(dir.path, "played.json", R"({"events": [
    {"frame": 3, "pointer": "down", "at": [358, 896]},
    {"frame": 5, "pointer": "move", "at": [300, 800]},
    {"frame": 5, "pointer": "move", "at": [358.25, 896.5]},
    {"frame": 6, "key": "space"},
    {"frame": 40, "call": "UIManager.RestartLevel"},
    {"frame": 60, "pointer": "up"}]})");
  fs::path recording = dir.path / "recording.json";
  SimOptions played;
  played.inputFile = script.string();
  played.recordFile = recording.string();
  played.screenWidth = 720;
  played.screenHeight = 1560;
  played.settings = {{"CurrentLevel", 1}};
  played.dataDir = (dir.path / "played").string();
  played.record = true;
  Json before;
  {
    SimSession session(played);
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    for (int f = 0; f < 90; ++f) session.stepReal(0.0123456789 + 0.001 * (f % 7));
    ASSERT_TRUE(session.writeRecording(error)) << error;
    before = snapshot(session.engine());
  }

  std::string text;
  ASSERT_TRUE(readFile(recording, text));
  InputScript kept;
  std::string error;
  ASSERT_TRUE(parseInputScript(text, recording.string(), kept, error)) << error;
  EXPECT_EQ(kept.screen, std::make_pair(720, 1560));
  ASSERT_EQ(kept.durations.size(), 90u);
  EXPECT_EQ(kept.durations[0], 12346);  // to the microsecond
  EXPECT_EQ(kept.durations[1], 13346);
  EXPECT_EQ(kept.settings, (std::vector<std::pair<std::string, int>>{{"CurrentLevel", 1}}));
  // The two moves of frame 5 say one thing: where the pointer ended up.
  ASSERT_EQ(kept.events.size(), 5u);
  EXPECT_EQ(kept.events[1].frame, 5);
  EXPECT_EQ(kept.events[1].at, Vec2(358.25f, 896.5f));
  EXPECT_EQ(kept.events[2].kind, InputEvent::Kind::Key);
  EXPECT_EQ(kept.events[3].kind, InputEvent::Kind::Call);

  // Nothing but the recording: the screen, the frame count, the level and the clock come from it.
  SimOptions replay;
  replay.inputFile = recording.string();
  replay.dataDir = (dir.path / "replay").string();
  replay.record = true;
  SimSession session(replay);
  ASSERT_TRUE(session.open(error)) << error;
  session.run();
  Json after = snapshot(session.engine());
  EXPECT_EQ(after["frame"], 90);
  EXPECT_EQ(after.dump(), before.dump());
}

TEST(Recording, AFileThatCannotBeWrittenIsRefusedBeforeAnythingRuns) {
  test::TempDir dir;
  fs::create_directories(dir.path / "folder");
  fs::path kept = test::writeFile(dir.path, "kept.json", "what was there");
  SimOptions o;
  o.dataDir = (dir.path / "data").string();
  o.recordFile = (dir.path / "folder").string();
  std::string error;
  EXPECT_FALSE(SimSession(o).open(error));
  EXPECT_EQ(error, "--record " + o.recordFile + ": cannot be written");
  // A file that can be written stays as it was until the recording replaces it, and a path where
  // none was is left without one.
  for (fs::path p : {kept, dir.path / "new.json"}) {
    o.recordFile = p.string();
    SimSession session(o);
    ASSERT_TRUE(session.open(error)) << error;
    EXPECT_EQ(fs::exists(p), p == kept);
  }
  std::string text;
  ASSERT_TRUE(readFile(kept, text));
  EXPECT_EQ(text, "what was there");
}

// The game in a window, played by a script under Xvfb on its real clock from a level the player
// had reached, and recorded; swell-sim replays the recording alone to the window's final dump.
// Whether the level is won there depends on the machine's pace (the script counts frames, the
// clock is real), so the outcome checked is the window's own, inside its dump.
TEST(Recording, AWindowSessionReplaysHeadlessToTheSameDump) {
  if (!test::XServer::get().ok()) GTEST_SKIP() << test::XServer::get().why();
  test::TempDir dir;
  test::writeFile(dir.path / "player", "settings.json", R"({"CurrentLevel": 2})");
  fs::path recording = dir.path / "recording.json";
  fs::path windowDump = dir.path / "window.json";
  test::SwellRun played = test::swell(
      {"--input", solutionFile(2).string(), "--record", recording.string(), "--dump",
       windowDump.string(), "--frames", "420", "--data-dir", (dir.path / "player").string()},
      "SDL_AUDIODRIVER=dummy DISPLAY=" + test::XServer::get().display() + " ");
  ASSERT_EQ(played.status, 0) << played.err;

  test::SimRun replay = test::runSim({"--quiet", "--input", recording.string(), "--data-dir",
                                      (dir.path / "replay").string(), "--dump", "-"});
  ASSERT_EQ(replay.status, 0) << replay.err;
  std::string window;
  ASSERT_TRUE(readFile(windowDump, window));
  EXPECT_EQ(replay.field("LevelsManager", "currentLevel"), 2);
  EXPECT_EQ(replay.dumps().back()["frame"], 420);
  // The window adds what its render scale did, which belongs to the machine and not the game.
  Json windowDumps = Json::parse(window);
  ASSERT_TRUE(windowDumps.back().contains("renderScale"));
  windowDumps.back().erase("renderScale");
  EXPECT_EQ(Json::parse(replay.out), windowDumps);
}

}  // namespace
}  // namespace swell
