// Every shipped level, played in the headless game with its solution, is won; left alone for
// ten seconds, it is not.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

Json playLevel(int level, const std::string& input, int frames) {
  test::TempDir dir;
  std::string cmd = std::string(SWELL_SIM_BINARY) + " --quiet --frames " + std::to_string(frames) +
                    " --set CurrentLevel=" + std::to_string(level) + " --dump " +
                    (dir.path / "dump.json").string();
  if (!input.empty()) cmd += " --input " + input;
  cmd += " 2>/dev/null";
  int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
  std::string text;
  readFile(dir.path / "dump.json", text);
  Json dumps = Json::parse(text, nullptr, false);
  return dumps.is_array() && !dumps.empty() ? dumps.back() : Json();
}

const Json* levelsManager(const Json& snapshot) {
  for (auto& o : snapshot["objects"])
    for (auto& c : o["components"])
      if (c["type"] == "LevelsManager") return &c["fields"];
  return nullptr;
}

class ShippedLevel : public ::testing::TestWithParam<int> {};

TEST_P(ShippedLevel, IsWonWithItsSolutionAndNotWithoutInput) {
  int n = GetParam();
  char name[64];
  std::snprintf(name, sizeof name, "level_%02d.solution.json", n);
  fs::path solution = fs::path(SWELL_TEST_FIXTURES).parent_path() / "levels" / name;
  ASSERT_TRUE(fs::exists(solution)) << solution;

  Json won = playLevel(n, solution.string(), 600);
  const Json* lm = levelsManager(won);
  ASSERT_TRUE(lm);
  EXPECT_EQ((*lm)["currentLevel"], n);
  EXPECT_EQ((*lm)["gameState"], "Win");

  Json idle = playLevel(n, "", 600);  // ten seconds at the game's 60 frames per second
  lm = levelsManager(idle);
  ASSERT_TRUE(lm);
  EXPECT_EQ((*lm)["currentLevel"], n);
  EXPECT_EQ((*lm)["gameState"], "Playing");
  EXPECT_NEAR(idle["time"].get<double>(), 10.0, 0.05);
}

INSTANTIATE_TEST_SUITE_P(AllFive, ShippedLevel, ::testing::Range(1, 6));

}  // namespace
}  // namespace swell
