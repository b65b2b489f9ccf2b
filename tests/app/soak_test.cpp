// A short soak: the long-session program runs to its end and plays every shipped level in turn,
// wrapping from the last to the first. Its timings and memory figures are for the benchmark run.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/sim_run.h"

namespace swell {
namespace {

#ifdef SWELL_SOAK_BINARY
TEST(Soak, ShortRunCyclesEveryLevel) {
  test::SimRun r = test::runBinary(SWELL_SOAK_BINARY, {"--frames", "20000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("resident memory: "), std::string::npos) << r.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("20000 frames over (\\d+) levels"))) << r.out;
  const int listed = std::stoi(m[1]);
  EXPECT_GE(listed, 21);  // the shipped levels
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("levels won/played:(.*)"))) << r.out;
  const std::string plays = m[1];
  const std::regex entry(" (\\d+):(\\d+)/(\\d+)");
  int levels = 0, unwon = 0;
  for (std::sregex_iterator it(plays.begin(), plays.end(), entry), end; it != end; ++it) {
    ++levels;
    EXPECT_EQ(std::stoi((*it)[1]), levels);
    // 20,000 frames hold more than one round, so the wrap from the last level happened too.
    EXPECT_GE(std::stoi((*it)[3]), 2) << "level " << levels << " in " << plays;
    // Reached through the win menu's next button, as a player does, each is won every time,
    // but for the one the run ends in.
    unwon += std::stoi((*it)[3]) - std::stoi((*it)[2]);
  }
  EXPECT_EQ(levels, listed) << plays;
  EXPECT_LE(unwon, 1) << plays;
}
#endif

}  // namespace
}  // namespace swell
