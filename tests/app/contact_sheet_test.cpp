// swell --contact-sheet: every level of the scene as a labelled thumbnail in one PNG, under an X
// server of the test's own. The geometry the checks expect is the one the README gives: seven
// columns, a 540x1170 screen shrunk by 2, 16 pixels around and between the cells, a 44-pixel
// label under each thumbnail.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "support/pictures.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;
using test::Picture;
using test::XServer;

constexpr int kGap = 16, kThumbWidth = 270, kThumbHeight = 585, kLabel = 44;
// The sheet's background, which no level's picture is.
constexpr uint8_t kBackground[3] = {30, 33, 38};

test::SwellRun sheetRun(const std::vector<std::string>& args) {
  return test::swell(args, "DISPLAY=" + XServer::get().display() + " ");
}

Picture readSheet(const fs::path& png) {
  Picture p;
  std::string error;
  EXPECT_TRUE(test::readPicture(png, p, error)) << error;
  return p;
}

/// Pixels are read from the sheet's top-left here, as its cells are laid out.
const uint8_t* pixel(const Picture& p, int x, int yFromTop) {
  return p.at(x, p.height - 1 - yFromTop);
}

int cellLeft(int index, int columns) {
  return kGap + (index % columns) * (kThumbWidth + kGap);
}
int cellTop(int index, int columns) {
  return kGap + (index / columns) * (kThumbHeight + kLabel + kGap);
}

/// The share of a cell's thumbnail pixels that are not the background.
double filledShare(const Picture& p, int index, int columns) {
  int filled = 0;
  for (int y = 0; y < kThumbHeight; ++y)
    for (int x = 0; x < kThumbWidth; ++x) {
      const uint8_t* c = pixel(p, cellLeft(index, columns) + x, cellTop(index, columns) + y);
      filled += c[0] != kBackground[0] || c[1] != kBackground[1] || c[2] != kBackground[2];
    }
  return double(filled) / (kThumbWidth * kThumbHeight);
}

/// Pixels of a cell's label strip bright enough to be its white text.
int labelPixels(const Picture& p, int index, int columns) {
  int bright = 0;
  for (int y = 0; y < kLabel; ++y)
    for (int x = 0; x < kThumbWidth; ++x)
      bright += pixel(p, cellLeft(index, columns) + x,
                      cellTop(index, columns) + kThumbHeight + y)[1] > 160;
  return bright;
}

/// The mean difference per channel between two cells' thumbnails, of two sheets.
double cellDifference(const Picture& a, int ia, const Picture& b, int ib, int columns) {
  double sum = 0.0;
  for (int y = 0; y < kThumbHeight; ++y)
    for (int x = 0; x < kThumbWidth; ++x) {
      const uint8_t* pa = pixel(a, cellLeft(ia, columns) + x, cellTop(ia, columns) + y);
      const uint8_t* pb = pixel(b, cellLeft(ib, columns) + x, cellTop(ib, columns) + y);
      for (int c = 0; c < 3; ++c) sum += std::abs(int(pa[c]) - int(pb[c]));
    }
  return sum / (3.0 * kThumbWidth * kThumbHeight);
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ContactSheet, ShowsEveryShippedLevelsFirstFrameAsThePlayerSeesItOnTheGrid) {
  if (!XServer::get().ok()) GTEST_SKIP() << XServer::get().why();
  test::TempDir dir;
  fs::path png = dir.path / "sheet.png";
  test::SwellRun r = sheetRun({"--contact-sheet", png.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const int levels = test::shippedLevelCount();
  EXPECT_EQ(countOf(r.err, ": first frame\n"), levels) << r.err;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("contact sheet of " + std::to_string(levels) + " levels .* in [0-9.]+ s")))
      << r.err;
  EXPECT_FALSE(fs::exists(png.string() + ".part"));

  Picture sheet = readSheet(png);
  ASSERT_EQ(sheet.width, 7 * kThumbWidth + 8 * kGap);
  const int rows = (levels + 6) / 7;
  ASSERT_EQ(sheet.height, rows * (kThumbHeight + kLabel) + (rows + 1) * kGap);
  for (int i = 0; i < levels; ++i) {
    SCOPED_TRACE("level " + std::to_string(i + 1));
    EXPECT_GT(filledShare(sheet, i, 7), 0.99) << "a blank or partly drawn thumbnail";
    EXPECT_GT(labelPixels(sheet, i, 7), 100) << "no label";
    // Every level shows its own picture, not the one before with another number in the HUD.
    if (i > 0) {
      EXPECT_GT(cellDifference(sheet, i, sheet, i - 1, 7), 1.0);
    }
  }

  // Level 1's cell is the game's own first frame of it, HUD and all, at half its size.
  fs::path shot = dir.path / "shot.png";
  r = sheetRun({"--screenshot", shot.string(), "--frames", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  Picture full = readSheet(shot);
  ASSERT_EQ(full.width, 2 * kThumbWidth);
  double off = 0.0;
  for (int y = 0; y < kThumbHeight; ++y)
    for (int x = 0; x < kThumbWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        int mean = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) mean += pixel(full, 2 * x + dx, 2 * y + dy)[c];
        off += std::abs(mean / 4.0 - pixel(sheet, cellLeft(0, 7) + x, cellTop(0, 7) + y)[c]);
      }
  EXPECT_LT(off / (3.0 * kThumbWidth * kThumbHeight), 1.0);
}

// A scene of two levels: the first has a shipped solution, the demonstration crate has none.
TEST(ContactSheet, AtWinShowsALevelASecondAfterItsSolutionWinsAndOneWithoutItsFirstFrame) {
  if (!XServer::get().ok()) GTEST_SKIP() << XServer::get().why();
  test::TempDir dir;
  std::string text;
  ASSERT_TRUE(readFile(test::projectAssets() / "scenes" / "game.json", text));
  const std::string list = "\"levels/level_01.json\",";
  size_t at = text.find(list);
  ASSERT_NE(at, std::string::npos);
  size_t end = text.find(']', at);
  text.replace(at, end - at, "\"levels/level_01.json\", \"levels/demo/falling_crate.json\"");
  fs::path scene = test::writeFile(dir.path, "two.json", text);

  fs::path first = dir.path / "first.png", won = dir.path / "won.png";
  test::SwellRun r = sheetRun({"--contact-sheet", first.string(), "--scene", scene.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  r = sheetRun({"--scene", scene.string(), "--at-win", "--contact-sheet", won.string()});
  ASSERT_EQ(r.status, 0) << r.err;

  // Won, and shown a second (60 frames) on.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m,
                                std::regex("level 1, Level 1 \\(levels/level_01.json\\): "
                                           "won at ([0-9.]+) s, shown at frame ([0-9]+)")))
      << r.err;
  double wonAt = std::stod(m[1]);
  EXPECT_GT(wonAt, 0.5);
  EXPECT_NEAR(std::stoi(m[2]) / 60.0, wonAt + 1.0, 1.5 / 60.0);
  EXPECT_NE(r.err.find("level 2, Falling Crate (levels/demo/falling_crate.json): no solution at "),
            std::string::npos)
      << r.err;

  Picture a = readSheet(first), b = readSheet(won);
  ASSERT_EQ(b.width, 2 * kThumbWidth + 3 * kGap);
  ASSERT_EQ(b.height, kThumbHeight + kLabel + 2 * kGap);
  ASSERT_EQ(a.width, b.width);
  EXPECT_GT(cellDifference(a, 0, b, 0, 2), 5.0) << "level 1 is not shown won";
  EXPECT_EQ(cellDifference(a, 1, b, 1, 2), 0.0) << "the level without a solution moved";
  EXPECT_GT(labelPixels(b, 1, 2), 100);
}

TEST(ContactSheet, BadFlagsAndAnEmptySceneGetOneLineAndWriteNothing) {
  test::TempDir dir;
  fs::path png = dir.path / "sheet.png";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--contact-sheet"}, "--contact-sheet needs a value"},
      // The file left out: the next flag is not taken for it.
      {{"--contact-sheet", "--at-win"}, "--contact-sheet needs a value"},
      {{"--contact-sheet", "/no-such-folder/sheet.png"},
       "--contact-sheet /no-such-folder/sheet.png: the folder /no-such-folder does not exist"},
      {{"--contact-sheet", dir.path.string()},
       "--contact-sheet " + dir.path.string() + " is a folder, not a file"},
      {{"--at-win"}, "--at-win goes with --contact-sheet FILE"},
      {{"--at-win", "--screenshot", png.string()}, "--at-win goes with --contact-sheet FILE"},
      {{"--contact-sheet", png.string(), "--input", "script.json"},
       "--contact-sheet plays every level of the scene itself and takes no --input"},
      {{"--frames", "3", "--contact-sheet", png.string()},
       "--contact-sheet plays every level of the scene itself and takes no --frames"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    test::SwellRun r = test::swell(c.args, "env -u DISPLAY -u WAYLAND_DISPLAY ");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "swell: " + c.message + "\n");
  }

  if (!XServer::get().ok()) GTEST_SKIP() << XServer::get().why();
  test::SwellRun r = sheetRun({"--contact-sheet", png.string(), "--scene",
                               (test::fixtures() / "render" / "scene.json").string()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "swell: --contact-sheet: the scene lists no levels\n");
  EXPECT_FALSE(fs::exists(png));
}

}  // namespace
}  // namespace swell
