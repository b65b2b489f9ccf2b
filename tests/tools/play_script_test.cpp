// scripts/play: what it hands the game. Run on a copy of the script beside stand-ins for the
// setup script, cmake and the game, so no build happens.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

fs::path writeScript(const fs::path& dir, const std::string& relative, const std::string& text) {
  fs::path file = test::writeFile(dir, relative, text);
  ::chmod(file.c_str(), 0755);
  return file;
}

TEST(PlayScript, StartsTheGameFromWhereItWasCalledSoRelativePathsMeanTheCallersFiles) {
  test::TempDir dir;
  fs::path repo = dir.path / "repo", work = dir.path / "work", out = dir.path / "seen";
  fs::create_directories(work);
  std::string play;
  ASSERT_TRUE(readFile(test::fixtures().parent_path().parent_path() / "scripts" / "play", play));
  writeScript(repo, "scripts/play", play);
  writeScript(repo, "scripts/setup", "#!/bin/sh\nexit 0\n");
  writeScript(dir.path, "bin/cmake", "#!/bin/sh\nexit 0\n");
  // The stand-in game says where it runs and what it was given.
  writeScript(
      repo, "build-release/src/app/swell",
      "#!/bin/sh\npwd -P > \"$SEEN\"\nfor a in \"$@\"; do echo \"$a\" >> \"$SEEN\"; done\n");

  std::string cmd = "cd '" + work.string() + "' && DISPLAY=:99 SEEN='" + out.string() + "' PATH='" +
                    (dir.path / "bin").string() + ":'\"$PATH\" '" +
                    (repo / "scripts" / "play").string() +
                    "' --screenshot shot.png >/dev/null 2>&1";
  int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
  std::string seen;
  ASSERT_TRUE(readFile(out, seen));
  EXPECT_EQ(seen, fs::canonical(work).string() + "\n--screenshot\nshot.png\n");
}

}  // namespace
}  // namespace swell
