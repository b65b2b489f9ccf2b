// What a session keeps for reading back: the log's lines, the sounds played and the analytics
// events sent grow with every frame, so only a run that reads them back (a dump, a test) keeps
// them, and it keeps all three.
#include <gtest/gtest.h>

#include "app/sim_session.h"
#include "support/test_engine.h"

namespace swell {
namespace {

TEST(DebugRecording, OnlyARunThatReadsThemBackKeepsTheLogTheSoundsAndTheAnalytics) {
  struct Case {
    const char* what;
    std::string dumpFile;
    bool record;
    bool kept;
  };
  const Case cases[] = {
      {"a run without a dump, as the window game plays", "", false, false},
      {"a run with a dump", "-", false, true},
      {"a session a test reads", "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir data;
    SimOptions o;
    o.quiet = true;
    o.dataDir = data.path.string();
    o.dumpFile = c.dumpFile;
    o.record = c.record;
    SimSession session(o);
    std::string error;
    ASSERT_TRUE(session.open(error)) << error;
    // The first level starts, its music plays and the level start is reported.
    for (int i = 0; i < 30; ++i) session.step();
    Engine& e = session.engine();
    EXPECT_EQ(e.recording(), c.kept);
    EXPECT_EQ(!e.log().lines().empty(), c.kept);
    EXPECT_EQ(!e.trace("sounds").empty(), c.kept);
    EXPECT_EQ(!e.trace("analytics").empty(), c.kept);
  }
}

}  // namespace
}  // namespace swell
