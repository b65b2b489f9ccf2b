// A short soak: the long-session program runs to its end and plays every shipped level in turn,
// wrapping from the last to the first. Its timings and memory figures are for the benchmark run.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/sim_run.h"

namespace swell {
namespace {

#ifdef SWELL_SOAK_BINARY
/// The rest of the output's line that starts with `prefix`, or "" when there is none.
std::string lineAfter(const std::string& out, const std::string& prefix) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  return "";
}

TEST(Soak, ShortRunCyclesEveryLevel) {
  test::SimRun r = test::runBinary(SWELL_SOAK_BINARY, {"--frames", "20000"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("resident memory: "), std::string::npos) << r.out;
  // "swell-soak: 20000 frames over N levels"
  std::istringstream head(lineAfter(r.out, "swell-soak: 20000 frames over "));
  int listed = 0;
  ASSERT_TRUE(head >> listed) << r.out;
  EXPECT_GE(listed, 21);  // the shipped levels
  // "levels won/played: 1:W/P 2:W/P ..."
  const std::string plays = lineAfter(r.out, "levels won/played:");
  std::istringstream entries(plays);
  int levels = 0, unwon = 0;
  for (std::string e; entries >> e;) {
    ++levels;
    int level = 0, won = 0, played = 0;
    char colon = 0, slash = 0;
    std::istringstream in(e);
    ASSERT_TRUE(in >> level >> colon >> won >> slash >> played) << e;
    EXPECT_EQ(level, levels);
    // 20,000 frames hold more than one round, however long the levels' plays grow: every level
    // is played, and the first again after the wrap from the last.
    EXPECT_GE(played, level == 1 ? 2 : 1) << "level " << levels << " in " << plays;
    // Reached through the win menu's next button, as a player does, each is won every time,
    // but for the one the run ends in.
    unwon += played - won;
  }
  EXPECT_EQ(levels, listed) << plays;
  EXPECT_LE(unwon, 1) << plays;
}
#endif

}  // namespace
}  // namespace swell
