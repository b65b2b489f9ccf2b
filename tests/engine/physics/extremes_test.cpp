// Level data at the edges of what the physics takes: tiny and huge scales, feather and mountain
// masses, bodies thrown or placed absurdly far. The game runs on, every number it shows stays
// finite, and each thing the physics had to change is said once.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/objects/scene.h"
#include "engine/reflection/snapshot.h"
#include "support/test_engine.h"

namespace swell {
namespace {

/// The places under `j` that hold a null (a NaN or infinity written out) or a non-finite number.
void findNonFinite(const Json& j, const std::string& at, std::vector<std::string>& out) {
  if (j.is_null() || (j.is_number_float() && !std::isfinite(j.get<double>()))) out.push_back(at);
  if (j.is_structured())
    for (auto& [k, v] : j.items()) findNonFinite(v, at + "/" + k, out);
}

TEST(PhysicsExtremes, LevelDataAtTheEdgesRunsFiniteWithOneLinePerObjectAndCause) {
  struct Case {
    const char* name;
    const char* body;  // the members of the "Body" object
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"scale near 0",
       R"("position": [0, 3, 0], "scale": [1e-6, 1e-6, 1e-6], "components": [{"type": "Rigidbody"},
        {"type": "BoxCollider"}])",
       {"Body: its BoxCollider is scaled to a half size of 5e-07 m, below the smallest the "
        "physics takes; using 1e-04 m"}},
      {"scale x1000",
       R"("position": [0, 3, 0], "scale": [1000, 1000, 1000], "components": [{"type": "Rigidbody"},
        {"type": "SphereCollider"}])",
       {}},
      {"scale beyond the largest",
       R"("position": [0, 3, 0], "scale": [1e7, 1, 1], "components": [{"type": "BoxCollider"}])",
       {"Body: its BoxCollider is scaled to a half size of 5e+06 m, above the largest the physics "
        "takes; using 1e+06 m"}},
      {"mass 0.0001",
       R"("position": [0, 3, 0], "components": [{"type": "Rigidbody", "mass": 0.0001}, {"type": "BoxCollider"}])",
       {}},
      {"mass 1e6",
       R"("position": [0, 3, 0], "components": [{"type": "Rigidbody", "mass": 1e6}, {"type": "BoxCollider"}])",
       {}},
      {"mass 1e-12",
       R"("position": [0, 3, 0], "components": [{"type": "Rigidbody", "mass": 1e-12}, {"type": "BoxCollider"}])",
       {"Body: mass 1e-12 kg is below the lightest the physics takes; using 1e-07 kg"}},
      {"mass 1e9",
       R"("position": [0, 3, 0], "components": [{"type": "Rigidbody", "mass": 1e9}, {"type": "BoxCollider"}])",
       {"Body: mass 1e+09 kg is above the heaviest the physics takes; using 1e+07 kg"}},
      {"thrown at 1e7 m/s",
       R"("position": [0, 3, 0], "components": [{"type": "Rigidbody", "velocity": [1e7, 0, 0]},
        {"type": "BoxCollider"}])",
       {"Body: speed 1e+07 is beyond what the physics takes (1e+06 m/s or rad/s); put back at rest "
        "at its last sane pose"}},
      {"spun at 1e7 rad/s",
       R"("position": [0, 3, 0], "components": [{"type": "Rigidbody", "angularVelocity": [0, 0, -1e7]},
        {"type": "SphereCollider"}])",
       {"Body: speed 9990010 is beyond what the physics takes (1e+06 m/s or rad/s); put back at "
        "rest at its last sane pose"}},
      {"placed at 1e7 m",
       R"("position": [1e7, 3, 0], "components": [{"type": "Rigidbody"},
        {"type": "BoxCollider"}])",
       {"Body: position 1e+07 m is beyond what the physics takes (1e+07 m); put back at rest at "
        "its "
        "last sane pose"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestEngine e;
    std::string scene = std::string(R"({"objects": [
      {"name": "Floor", "position": [0, -1, 0], "scale": [40, 1, 40],
        "components": [{"type": "BoxCollider"}]},
      {"name": "Body", )") +
                        c.body + R"(},
      {"name": "Ball", "position": [0.2, 6, 0],
        "components": [{"type": "Rigidbody"}, {"type": "SphereCollider"}]}]})";
    std::string error;
    ASSERT_TRUE(test::loadSceneText(*e, scene, error)) << error;
    e.frames(240);
    Json shot = snapshot(*e);
    std::vector<std::string> bad;
    findNonFinite(shot["objects"], "/objects", bad);
    EXPECT_EQ(bad, std::vector<std::string>{});
    EXPECT_EQ(e.log(), c.log);
    // The ball dropped beside it still lands on the floor: the world is working.
    EXPECT_GT(e->scene().findByPath("Ball")->position().y, -1.0f);
  }
}

}  // namespace
}  // namespace swell
