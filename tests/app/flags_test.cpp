// The flags swell and swell-sim share mean the same in both: each case goes through both
// programs' readers, which must agree on what they accept and say the same when they refuse.
#include "app/flags.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/sim_options.h"
#include "app/window_options.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

/// What a reader said: "" when it accepted the arguments, else its one line.
template <class Options, class Parse>
std::string refusal(Parse parse, const std::vector<std::string>& args, Options& out) {
  std::string error;
  // The verdict decides, not the text: whatever an accepting reader left in error is dropped. A
  // refusing reader has to fill error, since "" counts as accepted here.
  return parse(args, out, error) ? "" : error;
}

TEST(Flags, BothProgramsReadEachSharedFlagTheSameWay) {
  test::TempDir dir;
  // A real file, so the --data-dir rows can name a path that exists without being a folder, and
  // one that would lie beneath it.
  const std::string file = test::writeFile(dir.path, "settings-file", "not a folder").string();
  const std::string screen =
      "--screen takes WIDTHxHEIGHT from 16 to 16384 pixels (like 1080x2340), not ";
  struct Case {
    std::vector<std::string> args;
    std::string error;  // "" for accepted
  };
  // Each row expects one message from both readers, so a wording changed in one program alone
  // fails. The --screen rows sit at the limits: 16x16384 is accepted with both ends in use, while
  // 15 and 16385 are each one step outside.
  const Case cases[] = {
      // A value given either way, or missing either way.
      {{"--scene=level.json"}, ""},
      {{"--scene", "level.json"}, ""},
      {{"--scene="}, "--scene needs a value"},
      {{"--scene", ""}, "--scene needs a value"},
      {{"--scene"}, "--scene needs a value"},
      {{"--analytics-url="}, "--analytics-url needs a value"},
      {{"--help=yes"}, "--help takes no value"},
      {{"-h"}, ""},
      {{"--wat"}, "unknown argument \"--wat\""},
      {{"--wat=3"}, "unknown argument \"--wat=3\""},
      // The same checks of the values.
      {{"--frames=0"}, "--frames takes a whole number of at least 1, not \"0\""},
      {{"--frames", "12"}, ""},
      {{"--screen", "16x16384"}, ""},
      {{"--screen=8x8"}, screen + "\"8x8\""},
      {{"--screen", "15x100"}, screen + "\"15x100\""},
      {{"--screen", "100x16385"}, screen + "\"100x16385\""},
      {{"--screen", "-16x16"}, screen + "\"-16x16\""},
      {{"--screen", "16x"}, screen + "\"16x\""},
      // A data folder: one that exists or can be made, never a file or below one.
      {{"--data-dir", (dir.path / "new" / "deeper").string()}, ""},
      {{"--data-dir", file}, "--data-dir " + file + " is not a folder that can be made"},
      {{"--data-dir=" + file + "/sub"},
       "--data-dir " + file + "/sub is not a folder that can be made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // New objects for each row, so a value accepted earlier cannot hide one that a reader failed
    // to store.
    SimOptions sim;
    WindowOptions window;
    EXPECT_EQ(refusal(parseSimOptions, c.args, sim), c.error);
    EXPECT_EQ(refusal(parseWindowOptions, c.args, window), c.error);
    // After a refusal only the message counts; what the options then hold is not compared.
    if (!c.error.empty()) continue;
    // The programs are compared with each other, not with a constant, so a row that leaves these
    // fields alone also checks that their defaults agree.
    EXPECT_EQ(sim.scene, window.scene);
    EXPECT_EQ(sim.dataDir, window.dataDir);
    EXPECT_EQ(sim.help, window.help);
    // Matches the flag only when its value is a separate argument. The "--frames=0" row never gets
    // here, being refused above, which leaves the row with 12.
    if (c.args[0] == "--frames") {
      EXPECT_EQ(sim.frames, 12);
      EXPECT_EQ(window.frames, 12);
    }
    // The refused --screen rows have already left the loop, so 16x16384 is the one size that
    // arrives, and unequal sides show up a swap of width and height.
    if (c.args[0] == "--screen") {
      EXPECT_EQ(std::make_pair(sim.screenWidth, sim.screenHeight), std::make_pair(16, 16384));
      EXPECT_EQ(std::make_pair(window.width, window.height), std::make_pair(16, 16384));
    }
  }
  EXPECT_FALSE(fs::exists(dir.path / "new"));  // checked, not made, while the flags are read
}

TEST(Flags, EachProgramTakesOnlyItsOwnFlags) {
  struct Case {
    std::vector<std::string> args;
    bool sim, window;  // accepted by each
  };
  const Case cases[] = {
      {{"--fps", "30"}, true, false},
      {{"--quiet"}, true, false},
      {{"--seed", "3"}, true, false},
      {{"--set", "CurrentLevel=2"}, true, false},
      {{"--dump", "-"}, true, true},
      {{"--screenshot", "shot.png"}, false, true},
      {{"--assets", "assets"}, true, true},
      {{"--record", "rec.json"}, false, true},
      {{"--render-scale", "auto"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    SimOptions sim;
    WindowOptions window;
    // The message names the flag alone: for {"--fps", "30"} the window reader must say "--fps" and
    // not mention the 30.
    std::string unknown = "unknown argument \"" + c.args[0] + "\"";
    EXPECT_EQ(refusal(parseSimOptions, c.args, sim), c.sim ? "" : unknown);
    EXPECT_EQ(refusal(parseWindowOptions, c.args, window), c.window ? "" : unknown);
  }
}

TEST(Flags, TheRenderScaleIsAutoOrAShareAndAScreenshotTakesOnlyAShare) {
  const std::string range =
      "--render-scale takes auto or a share of the screen from 0.1 to 1, not ";
  struct Case {
    std::vector<std::string> args;
    std::string error;
    // Three states: nullopt when the flag is not given, 0.0 for auto, otherwise the share itself.
    // A typed "0" is still refused, so a stored 0.0 can only mean auto.
    std::optional<double> scale;
  };
  // Both ends of the range are accepted, 0.1 and 1, while 0.09 and 1.5 fall outside. The last rows
  // combine flags: a share that is valid alone is refused beside --contact-sheet.
  const Case cases[] = {
      {{}, "", std::nullopt},
      {{"--render-scale", "auto"}, "", 0.0},
      {{"--render-scale=0.5"}, "", 0.5},
      {{"--render-scale", "1"}, "", 1.0},
      {{"--render-scale", "0.1"}, "", 0.1},
      {{"--render-scale", "0.09"}, range + "\"0.09\"", std::nullopt},
      {{"--render-scale", "1.5"}, range + "\"1.5\"", std::nullopt},
      {{"--render-scale", "0"}, range + "\"0\"", std::nullopt},
      {{"--render-scale", "nan"}, range + "\"nan\"", std::nullopt},
      {{"--render-scale", "half"}, range + "\"half\"", std::nullopt},
      {{"--screenshot", "s.png", "--render-scale", "0.5"}, "", 0.5},
      {{"--screenshot", "s.png", "--render-scale", "auto"},
       "--screenshot takes a fixed --render-scale (0.1 to 1), not auto: the same run gives the "
       "same picture",
       std::nullopt},
      {{"--contact-sheet", "sheet.png", "--render-scale", "0.5"},
       "--contact-sheet plays every level of the scene itself and takes no --render-scale",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    WindowOptions window;
    EXPECT_EQ(refusal(parseWindowOptions, c.args, window), c.error);
    // Refused rows carry nullopt merely as a filler, which this condition keeps from being
    // compared.
    if (c.error.empty()) {
      EXPECT_EQ(window.renderScale, c.scale);
    }
  }
}

}  // namespace
}  // namespace swell
