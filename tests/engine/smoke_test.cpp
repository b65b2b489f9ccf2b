/*
 * Runs an engine with no level loaded for three frames and checks that it counted them.
 */
#include <gtest/gtest.h>

#include "support/test_engine.h"

TEST(Smoke, EmptySceneRunsFrames) {
  swell::test::TestEngine e;
  e.frames(3);
  EXPECT_EQ(e->time().frameCount, 3u);
}
