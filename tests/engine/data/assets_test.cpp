// Paths in level data stay inside the assets root: lexically, and through symbolic links. The
// game's data is several folders read as one tree, the first that holds a file serving it.
#include <gtest/gtest.h>

#include "engine/data/assets.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

TEST(Assets, APathIsTakenOnlyWhenItEndsInsideTheRoot) {
  test::TempDir dir;
  fs::path root = dir.path / "assets", outside = dir.path / "elsewhere";
  test::writeFile(root, "sprites/a.png", "a");
  test::writeFile(outside, "secret.png", "s");
  fs::create_symlink(root / "sprites/a.png", root / "inside.png");
  fs::create_directory_symlink(root / "sprites", root / "alias");
  fs::create_symlink(outside / "secret.png", root / "sprites/outside.png");
  fs::create_directory_symlink(outside, root / "shared");
  fs::create_symlink(root / "loop-b", root / "loop-a");
  fs::create_symlink(root / "loop-a", root / "loop-b");
  struct Case {
    const char* path;
    const char* why;  // empty: taken
  };
  const Case cases[] = {
      {"sprites/a.png", ""},
      {"./sprites/../sprites/a.png", ""},
      {"sprites/not-yet.png", ""},  // may not exist: reading it is what fails then
      {"inside.png", ""},           // links that stay inside are fine
      {"alias/a.png", ""},
      {"", "the path is empty"},
      {"../elsewhere/secret.png", "the path \"../elsewhere/secret.png\" leaves the assets root"},
      {"sprites/../../x.png", "the path \"sprites/../../x.png\" leaves the assets root"},
      {"/etc/passwd", "the path \"/etc/passwd\" must be relative to the assets root"},
      {"sprites\\a.png", "the path \"sprites\\a.png\" has characters a path may not have"},
      {"sprites/outside.png",
       "the path \"sprites/outside.png\" leaves the assets root through a link"},
      {"shared/secret.png", "the path \"shared/secret.png\" leaves the assets root through a link"},
      {"shared/missing.png",
       "the path \"shared/missing.png\" leaves the assets root through a link"},
      {"loop-a/x.png", "the path \"loop-a/x.png\" cannot be followed ("},
  };
  Assets assets({root});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fs::path out;
    std::string why;
    bool taken = assets.resolve(c.path, out, why);
    EXPECT_EQ(taken, *c.why == '\0');
    EXPECT_EQ(why.substr(0, std::string(c.why).size()), c.why);
    if (taken) {
      EXPECT_EQ(out, root / fs::path(c.path).lexically_normal());
    }
  }
}

TEST(Assets, TheFirstFolderThatHoldsAPathServesItAndNamesItInMessages) {
  test::TempDir dir;
  fs::path given = dir.path / "mine", checkedIn = dir.path / "assets",
           generated = dir.path / "generated", outside = dir.path / "elsewhere";
  test::writeFile(given, "levels/level_1.json", "given");
  test::writeFile(checkedIn, "levels/level_1.json", "checked in");
  test::writeFile(checkedIn, "levels/level_2.json", "checked in");
  test::writeFile(generated, "sounds/pop.wav", "generated");
  test::writeFile(generated, "sounds/hit.wav", "generated");
  test::writeFile(outside, "hit.wav", "s");
  // A link in an earlier folder is the file it names, and is checked as such: a later folder's
  // plain file of the same name does not make it acceptable.
  fs::create_directories(checkedIn / "sounds");
  fs::create_symlink(outside / "hit.wav", checkedIn / "sounds/hit.wav");
  struct Case {
    const char* path;
    fs::path servedFrom;  // empty: refused
  };
  const Case cases[] = {
      {"levels/level_1.json", given},
      {"levels/level_2.json", checkedIn},
      {"sounds/pop.wav", generated},
      {"sounds/missing.wav", given},  // nowhere: where reading it then fails
      {"sounds/hit.wav", {}},
  };
  Assets assets({given, checkedIn, generated});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fs::path out;
    std::string why;
    bool taken = assets.resolve(c.path, out, why);
    EXPECT_EQ(taken, !c.servedFrom.empty()) << why;
    if (taken) {
      EXPECT_EQ(out, c.servedFrom / c.path);
    }
  }
  EXPECT_EQ(assets.displayName("sounds/pop.wav"), "mine/sounds/pop.wav");
}

TEST(Assets, TheGameReadsItsGeneratedFilesFromTheBuildAndNothingFromTheSourceTree) {
  auto folders = gameAssetFolders();
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[0], test::projectAssets());
  EXPECT_TRUE(fs::is_regular_file(folders[1] / "sprites/crosshair.png")) << folders[1];
  EXPECT_TRUE(fs::is_regular_file(folders[1] / "sounds/music.wav")) << folders[1];
  // The build writes nothing into the checked-in folder.
  EXPECT_FALSE(fs::exists(folders[0] / "sprites"));
  EXPECT_FALSE(fs::exists(folders[0] / "sounds"));
  EXPECT_EQ(gameAssetFolders(test::projectAssets()), folders);
  // A folder given on the command line takes the checked-in data's place, not a place before it.
  EXPECT_EQ(gameAssetFolders("mine"), (std::vector<fs::path>{"mine", folders[1]}));
}

}  // namespace
}  // namespace swell
