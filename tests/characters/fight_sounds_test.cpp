// The brawler levels as shipped, won and lost: every blow that costs a point is heard once as a
// punch, and a brawler that goes down thuds as its ragdoll hits the floor (the ragdoll is the
// only thing in these levels that thuds).
#include <gtest/gtest.h>

#include <functional>

#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

void forEachFighter(const Json& objects, const std::function<void(const Json&)>& f) {
  for (const Json& o : objects) {
    for (const Json& c : o["components"])
      if (c["type"] == "Enemies" || c["type"] == "HyperCasualController") f(c["fields"]);
    if (o.contains("children")) forEachFighter(o["children"], f);
  }
}

TEST(ShippedFightSounds, EachBlowPunchesOnceAndAFallenBrawlerThuds) {
  struct Play {
    const char* file;
    const char* kind;
  };
  // Level 32's losing play grows the brawler too heavy for its plank before it reaches the
  // enemy, so it has no fight to hear.
  for (const Play& p :
       {Play{"level_32", "solution"}, Play{"level_33", "solution"}, Play{"level_33", "lose"},
        Play{"level_34", "solution"}, Play{"level_34", "lose"}}) {
    const int n = test::levelNumber(p.file);
    SCOPED_TRACE(std::to_string(n) + " " + p.kind);
    test::SimRun r =
        test::runSim({"--quiet", "--frames", "600", "--set", "CurrentLevel=" + std::to_string(n),
                      "--input", test::shippedScript(n, p.kind).string(), "--dump", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    Json d = r.dumps();
    ASSERT_TRUE(d.is_array() && !d.empty());
    int lost = 0, dead = 0;
    forEachFighter(d.back()["objects"], [&](const Json& f) {
      lost += f["fullHealth"].get<int>() - f["health"].get<int>();
      dead += f["isDead"].get<bool>();
    });
    int punches = 0, thuds = 0;
    for (const Json& s : d.back()["sounds"]) {
      punches += s.value("clip", "") == "sounds/punch.wav";
      thuds += s.value("clip", "") == "sounds/impact.wav";
    }
    ASSERT_GT(lost, 0) << "no blow landed";
    EXPECT_EQ(punches, lost);
    EXPECT_EQ(thuds > 0, dead > 0) << thuds;
    EXPECT_LE(thuds, 6);  // a limb or two hitting the floor, not a rattle
  }
}

}  // namespace
}  // namespace swell
