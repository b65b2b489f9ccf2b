/*
 * Checks that equal seeds give equal draws and that between() covers its whole range.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/util/random.h"

namespace swell {
namespace {

TEST(Random, SameSeedSameSequenceAndEveryValueInRange) {
  Random a(42), b(42), c(43);
  std::map<int, int> seen;
  bool differs = false;
  for (int i = 0; i < 2000; ++i) {
    int x = a.between(5, 9);
    EXPECT_EQ(x, b.between(5, 9));
    differs = differs || x != c.between(5, 9);
    ASSERT_GE(x, 5);
    ASSERT_LE(x, 9);
    ++seen[x];
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(seen.size(), 5u);  // both ends included
  // 2000 draws over 5 values average 400 each, so 300 leaves room for chance.
  for (auto& [v, n] : seen) EXPECT_GT(n, 300);
  EXPECT_EQ(a.between(3, 3), 3);
  // A reversed range gives back its first argument.
  EXPECT_EQ(a.between(3, 1), 3);
}

}  // namespace
}  // namespace swell
