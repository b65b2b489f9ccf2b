// The debug view in the window changes nothing the game simulates: the same script played with
// the view shown and hidden at other frames (F3, and --debug-view at the start) leaves the same
// dump, while the pictures show that the view was drawn.
#include <gtest/gtest.h>

#include "support/pictures.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

// Level 16's solution, still holding at the end, with F3 pressed twice on the way.
const char* const kHoldWithToggles = R"({"screen": [1080, 2340], "events": [
  {"frame": 10, "pointer": "down", "at": [845, 480]},
  {"frame": 20, "key": "f3"},
  {"frame": 40, "key": "f3"}]})";

TEST(DebugViewWindow, ShowingItChangesNothingTheGameSimulates) {
  if (!test::XServer::get().ok()) GTEST_SKIP() << test::XServer::get().why();
  test::TempDir dir;
  fs::path script = test::writeFile(dir.path, "hold.json", kHoldWithToggles);
  fs::path level = test::projectAssets() / "levels" / "level_16.json";
  auto run = [&](const std::string& name, bool shownAtStart, std::string& dump,
                 test::Picture& picture) {
    std::vector<std::string> args = {"--level-file", level.string(),
                                     "--input",      script.string(),
                                     "--screenshot", (dir.path / (name + ".png")).string(),
                                     "--dump",       (dir.path / (name + ".json")).string(),
                                     "--frames",     "60"};
    if (shownAtStart) args.push_back("--debug-view");
    test::SwellRun r = test::swell(args, "DISPLAY=" + test::XServer::get().display() + " ");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(readFile(dir.path / (name + ".json"), dump));
    std::string error;
    ASSERT_TRUE(test::readPicture(dir.path / (name + ".png"), picture, error)) << error;
  };
  // Hidden, shown from frame 20 to 39, hidden at the end; and the other way round.
  std::string hiddenDump, shownDump;
  test::Picture hidden, shown;
  run("hidden", false, hiddenDump, hidden);
  run("shown", true, shownDump, shown);
  EXPECT_EQ(hiddenDump, shownDump);
  EXPECT_NE(hiddenDump.find("EnlargeLight"), std::string::npos);
  // The last picture carries the view in the second run only: outlines over much of the level.
  EXPECT_GT(test::differences(hidden, shown).size(), 2000u);
}

}  // namespace
}  // namespace swell
