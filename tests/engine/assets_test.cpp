// Paths in level data stay inside the assets root: lexically, and through symbolic links.
#include <gtest/gtest.h>

#include "engine/assets.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

TEST(Assets, APathIsTakenOnlyWhenItEndsInsideTheRoot) {
  test::TempDir dir;
  // The outside folder is a real neighbour of the root, so "../elsewhere/secret.png" names a file
  // that exists and is refused for where it lies.
  fs::path root = dir.path / "assets", outside = dir.path / "elsewhere";
  test::writeFile(root, "sprites/a.png", "a");
  test::writeFile(outside, "secret.png", "s");
  fs::create_symlink(root / "sprites/a.png", root / "inside.png");
  fs::create_directory_symlink(root / "sprites", root / "alias");
  fs::create_symlink(outside / "secret.png", root / "sprites/outside.png");
  fs::create_directory_symlink(outside, root / "shared");
  // A link may be made before its target exists, which lets these two point at each other;
  // following either one goes round without end.
  fs::create_symlink(root / "loop-b", root / "loop-a");
  fs::create_symlink(root / "loop-a", root / "loop-b");
  struct Case {
    const char* path;
    const char* why;  // empty: taken
  };
  // "shared/missing.png" has no file at its end, yet it is refused like its neighbour: the links
  // on the way count even when the last part does not exist. The last message stops at the bracket
  // because the system's reason follows, and the texts are compared as prefixes.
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
  Assets assets(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fs::path out;
    std::string why;
    bool taken = assets.resolve(c.path, out, why);
    EXPECT_EQ(taken, *c.why == '\0');
    EXPECT_EQ(why.substr(0, std::string(c.why).size()), c.why);
    if (taken) {
      // The result keeps the name as asked, tidied but with links left in: "inside.png" gives
      // root/inside.png, not the file it points to, and "./sprites/../sprites/a.png" gives
      // root/sprites/a.png.
      EXPECT_EQ(out, root / fs::path(c.path).lexically_normal());
    }
  }
}

}  // namespace
}  // namespace swell
