// swell-sim as a designer or a test script uses it: arguments, input scripts, dumps.
#include <gtest/gtest.h>

#include <fstream>

#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

using test::runSim;
using test::SimRun;

// Drives swell-sim through its command line and judges it by exit status, output and JSON dumps.
// The first two tests go through tables of bad flags and bad files, and compare the whole error
// text along with exit status 2. The others make short runs that must exit with 0, then read
// frames, times, levels and settings out of the dumps. Each test writes its files into a temporary
// folder of its own. lines() counts newline characters, so text without a closing newline comes
// out one short.
int lines(const std::string& s) {
  return int(std::count(s.begin(), s.end(), '\n'));
}

TEST(SwellSim, BadArgumentsExitTwoWithOneLine) {
  test::TempDir dir;
  // Frames count from 1, so frame 0 is the mistake here, reported at /events/0/frame.
  auto script =
      test::writeFile(dir.path, "bad.json", R"({"events": [{"frame": 0, "key": "space"}]})");
  // Serves several cases: the unknown component type, a file given as the data folder, and --watch
  // with --schema. In the last two the flag's message must come out even though the level itself
  // is bad, so flags are checked before the level is read.
  auto level = test::writeFile(dir.path, "level.json", R"({"components": [{"type": "Nope"}]})");
  // Numbers beyond a double are well-formed JSON that no reader can hold.
  auto far = test::writeFile(dir.path, "far.json", R"({"position": [1e400, 0, 0]})");
  auto farScript =
      test::writeFile(dir.path, "far-script.json",
                      R"({"events": [{"frame": 1, "pointer": "down", "at": [1e400, 0]}]})");
  // 1e39 fits a double but not a float, whose largest value is about 3.4e38, so this covers a
  // narrower limit than 1e400 does.
  auto floatScript =
      test::writeFile(dir.path, "float-script.json",
                      R"({"events": [{"frame": 1, "pointer": "down", "at": [0, 1e39]}]})");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // One row joins flag and value with an equals sign and must get the same message as the form
  // with two arguments. Flags are also checked against each other: --dump-at 5 is a good value by
  // itself, and wrong only because --frames 3 ends the run sooner.
  const Case cases[] = {
      {{"--frames", "zero"},
       "swell-sim: --frames takes a whole number of at least 1, not \"zero\"\n"},
      {{"--frames"}, "swell-sim: --frames needs a value\n"},
      {{"--fps", "-5"},
       "swell-sim: --fps takes a positive number of frames per second, not \"-5\"\n"},
      {{"--screen", "1080by2340"},
       "swell-sim: --screen takes WIDTHxHEIGHT from 16 to 16384 pixels (like 1080x2340), not "
       "\"1080by2340\"\n"},
      // A file where the settings folder should be is a bad flag, refused before anything runs.
      {{"--data-dir", level.string()},
       "swell-sim: --data-dir " + level.string() + " is not a folder that can be made\n"},
      {{"--set", "CurrentLevel"},
       "swell-sim: --set takes KEY=INTEGER (like CurrentLevel=3), not \"CurrentLevel\"\n"},
      {{"--dump-at", "5"}, "swell-sim: --dump-at needs --dump FILE\n"},
      {{"--dump", "-", "--frames", "3", "--dump-at", "5"},
       "swell-sim: --dump-at 5 is after the last frame (3)\n"},
      {{"--wat"}, "swell-sim: unknown argument \"--wat\"\n"},
      {{"--watch"},
       "swell-sim: --watch needs --level-file PATH: it plays that level again when its files "
       "change\n"},
      {{"--watch", "--level-file", level.string(), "--schema", "-"},
       "swell-sim: --watch does not take --schema: the schema is written once, without a run\n"},
      {{"--trace", (dir.path / "none" / "t.json").string()},
       "swell-sim: --trace " + (dir.path / "none" / "t.json").string() + ": the folder " +
           (dir.path / "none").string() + " does not exist\n"},
      {{"--trace", dir.path.string()},
       "swell-sim: --trace " + dir.path.string() + " is a folder, not a file\n"},
      {{"--analytics-url", "ftp://127.0.0.1"},
       "swell-sim: --analytics-url takes an http:// or https:// URL with a host (like "
       "http://127.0.0.1:8123), not \"ftp://127.0.0.1\"\n"},
      {{"--analytics-url=http://"},
       "swell-sim: --analytics-url takes an http:// or https:// URL with a host (like "
       "http://127.0.0.1:8123), not \"http://\"\n"},
      {{"--input", script.string()},
       "swell-sim: " + script.string() + ": /events/0/frame: the frame is a whole number from 1\n"},
      {{"--input", (dir.path / "missing.json").string()},
       "swell-sim: " + (dir.path / "missing.json").string() + ": cannot be read\n"},
      {{"--level-file", level.string()},
       "swell-sim: " + level.string() + ": /components/0/type: unknown component type \"Nope\"\n"},
      {{"--level-file", far.string()},
       "swell-sim: " + far.string() + ": /position/0: number out of range\n"},
      {{"--input", farScript.string()},
       "swell-sim: " + farScript.string() + ": /events/0/at/0: number out of range\n"},
      {{"--input", floatScript.string()},
       "swell-sim: " + floatScript.string() + ": /events/0/at/1: number out of range\n"},
  };
  // Read before the loop, so that the comparison after it shows a change made by any of the runs.
  std::string levelText;
  ASSERT_TRUE(readFile(level, levelText));
  for (auto& c : cases) {
    // Names only the flag; cases that share one, like those for --input, are told apart by the
    // message that a failure prints.
    SCOPED_TRACE(c.args[0]);
    SimRun r = runSim(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message);
    // Guards the table as well: an expected message that itself ran over several lines would pass
    // the comparison above but not this count.
    EXPECT_EQ(lines(r.err), 1);
    EXPECT_TRUE(r.out.empty());
  }
  std::string after;
  ASSERT_TRUE(readFile(level, after));
  EXPECT_EQ(after, levelText);  // the file named as a folder is left as it was
}

TEST(SwellSim, InputScriptErrorsNameThePlace) {
  struct Case {
    const char* script;
    // Only the part of the message after the file's path, which the loop puts in front.
    const char* where;
  };
  // Places are written as JSON pointers with indexes from 0. A fault in one value names that
  // value, like /events/0/key, while a fault of the event as a whole, such as both a key and a
  // pointer, stops at /events/0. In the durations, 16667 is valid, so the bad entry after it is
  // reported as /durations/1, and 60000001 is the first whole number over the limit.
  const Case cases[] = {
      {R"({"events": [{"frame": 3, "pointer": "down"}]})",
       "/events/0: a pointer going down or moving needs \"at\""},
      {R"({"events": [{"frame": 3, "pointer": "sideways", "at": [1, 2]}]})",
       "/events/0/pointer: the pointer goes \"down\", \"move\" or \"up\""},
      {R"({"events": [{"frame": 3, "key": "hyperspace"}]})",
       "/events/0/key: unknown key name \"hyperspace\""},
      {R"({"events": [{"frame": 3, "key": "f99999999999"}]})",
       "/events/0/key: unknown key name \"f99999999999\""},
      {R"({"events": [{"frame": 3, "call": "NoSuchManager.NextLevel"}]})",
       "/events/0/call: unknown component type \"NoSuchManager\""},
      {R"({"events": [{"frame": 3, "key": "space", "pointer": "up"}]})",
       "/events/0: an event has exactly one of \"pointer\", \"key\", \"call\""},
      {R"({"evnts": []})", "/evnts: unknown key \"evnts\""},
      // What a recording adds: the screen, the frames' durations, the settings at the start.
      {R"({"screen": [1080], "events": []})",
       "/screen: expected [width, height] in whole pixels from 16 to 16384, like [1080, 2340]"},
      {R"({"screen": [1080, 2340.5], "events": []})",
       "/screen: expected [width, height] in whole pixels from 16 to 16384, like [1080, 2340]"},
      {R"({"screen": [0, 2340], "events": []})",
       "/screen: expected [width, height] in whole pixels from 16 to 16384, like [1080, 2340]"},
      {R"({"screen": "1080x2340", "events": []})",
       "/screen: expected [width, height] in whole pixels from 16 to 16384, like [1080, 2340]"},
      {R"({"durations": 16667, "events": []})", "/durations: expected an array of frame durations"},
      {R"({"durations": [16667, -1], "events": []})",
       "/durations/1: a frame's duration is a whole number of microseconds from 0 to 60000000"},
      {R"({"durations": [16667, 0.5], "events": []})",
       "/durations/1: a frame's duration is a whole number of microseconds from 0 to 60000000"},
      {R"({"durations": [60000001], "events": []})",
       "/durations/0: a frame's duration is a whole number of microseconds from 0 to 60000000"},
      {R"({"settings": {"CurrentLevel": "3"}, "events": []})",
       "/settings/CurrentLevel: a setting is a named integer, like \"CurrentLevel\": 3"},
      {R"({"settings": [3], "events": []})", "/settings: expected an object of integer settings"},
  };
  test::TempDir dir;
  for (auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto file = test::writeFile(dir.path, "script.json", c.script);
    // A few frames are enough, and keep the run short should a bad script be accepted.
    SimRun r = runSim({"--input", file.string(), "--frames", "5"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "swell-sim: " + file.string() + ": " + c.where + "\n");
  }
}

TEST(SwellSim, RunsAreDeterministicAndDumpWhereAsked) {
  test::TempDir dir;
  // Only named here, not created: the program has to make the folder itself.
  auto data = dir.path / "data";
  std::vector<std::string> args = {
      "--frames", "12",    "--fps",          "30",      "--dump",     "-",          "--dump-at",
      "4,8",      "--set", "CurrentLevel=3", "--quiet", "--data-dir", data.string()};
  SimRun a = runSim(args);
  ASSERT_EQ(a.status, 0) << a.err;
  // The second run finds the settings the first one left in the same data folder. --set gives
  // CurrentLevel again, and the output must still match byte for byte.
  SimRun b = runSim(args);
  EXPECT_EQ(a.out, b.out);
  Json dumps = Json::parse(a.out);
  // Frames 4 and 8 as asked, and the last frame, 12, which is dumped without being listed.
  ASSERT_EQ(dumps.size(), 3u);
  EXPECT_EQ(dumps[0]["frame"], 4);
  EXPECT_EQ(dumps[1]["frame"], 8);
  EXPECT_EQ(dumps[2]["frame"], 12);
  // At 30 frames a second, frame 12 ends at 12 / 30 = 0.4 s; the tolerance allows for rounding.
  EXPECT_NEAR(dumps[2]["time"].get<double>(), 12.0 / 30.0, 1e-9);
  EXPECT_EQ(dumps[2]["settings"]["CurrentLevel"], 3);
  for (const char* key : {"objects", "log", "sounds", "analytics"})
    EXPECT_TRUE(dumps[2][key].is_array());
  // The settings went to the data folder asked for.
  std::string stored;
  ASSERT_TRUE(readFile(data / "settings.json", stored));
  EXPECT_EQ(Json::parse(stored)["CurrentLevel"], 3);
  // The summary goes to standard error even with --quiet, so standard output holds nothing but the
  // JSON parsed above.
  EXPECT_NE(a.err.find("swell-sim: 12 frames"), std::string::npos);
}

TEST(SwellSim, TheClockFollowsTheTargetFrameRateFromTheFirstFrame) {
  // The rate is asked for in a start hook, which runs inside the first frame.
  test::TempDir dir;
  auto scene = test::writeFile(dir.path, "thirty.json", R"({"objects": [
    {"name": "GameManager", "components": [{"type": "GameManager", "targetFrameRate": 30}]}]})");
  // --fps is left out, so that the rate has to come from the component's targetFrameRate.
  SimRun r = runSim(
      {"--scene", scene.string(), "--frames", "3", "--dump", "-", "--dump-at", "1", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  Json d = r.dumps();
  // A first frame timed at another rate would shift this time and the one at frame 3 by the same
  // amount, so checking both also covers the frames in between.
  EXPECT_NEAR(d[0]["time"].get<double>(), 1.0 / 30.0, 1e-9);
  EXPECT_NEAR(d[1]["time"].get<double>(), 3.0 / 30.0, 1e-9);
}

TEST(SwellSim, CallsReachTheGamesOperationsAsMenuControlsWould) {
  test::TempDir dir;
  // The dumps at frames 7 and 12 fall between the calls, and the final one at frame 20 follows the
  // restart, so each shows the effect of one more call.
  auto script = test::writeFile(dir.path, "calls.json", R"({"events": [
    {"frame": 5, "call": "UIManager.NextLevel"},
    {"frame": 10, "call": "LevelsManager.LoadLevel", "arg": 4},
    {"frame": 15, "call": "UIManager.RestartLevel"}]})");
  SimRun r = runSim({"--input", script.string(), "--frames", "20", "--dump", "-", "--dump-at",
                     "7,12", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  Json d = r.dumps();
  // Finds the manager by component type, whatever its object is called. Without one it gives 0,
  // which matches none of the levels expected below.
  auto level = [&](const Json& snap) {
    for (auto& o : snap["objects"])
      for (auto& c : o["components"])
        if (c["type"] == "LevelsManager") return c["fields"]["currentLevel"].get<int>();
    return 0;
  };
  // NextLevel goes from level 1 to 2, LoadLevel jumps to its argument, 4, and RestartLevel has to
  // stay on 4 rather than move on or go back to the first.
  EXPECT_EQ(level(d[0]), 2);
  EXPECT_EQ(level(d[1]), 4);
  EXPECT_EQ(level(d[2]), 4);
  // No --set is passed, so the stored level comes from the calls.
  EXPECT_EQ(d[2]["settings"]["CurrentLevel"], 4);
}

TEST(SwellSim, LevelFileIsPlayed) {
  test::TempDir dir;
  auto level =
      test::writeFile(dir.path, "try.json", R"({"name": "Tryout", "position": [0, 1, 0]})");
  SimRun r = runSim({"--level-file", level.string(), "--frames", "2", "--dump", "-", "--quiet"});
  ASSERT_EQ(r.status, 0) << r.err;
  Json dumps = r.dumps();
  bool found = false;
  // Without --dump-at there is a single dump, of the last frame. The name stands only in the level
  // file, so an object that bears it shows that the file's level was built.
  for (auto& o : dumps[0]["objects"]) found = found || o["name"] == "Tryout";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace swell
