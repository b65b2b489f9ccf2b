// The shipped levels whose goal is a figure knocked over: their goal arrow ends over the fallen
// figure, wherever the solution threw it, and not where the figure stood.
#include <gtest/gtest.h>

#include <functional>

#include "engine/util/math.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

const Json* findObject(const Json& objects, const std::function<bool(const Json&)>& match) {
  for (const Json& o : objects) {
    if (match(o)) return &o;
    if (o.contains("children"))
      if (const Json* in = findObject(o["children"], match)) return in;
  }
  return nullptr;
}

TEST(ShippedMarkers, TheArrowOfAFigureGoalEndsOverTheFallenFigure) {
  struct Case {
    const char* file;
    Vec2 placed;  // where the level puts the arrow, across the ground
  } cases[] = {
      {"level_09", {0.0f, -2.9f}}, {"level_12", {0.55f, -2.6f}}, {"level_10", {0.0f, -1.6f}}};
  for (const auto& [file, placed] : cases) {
    SCOPED_TRACE(file);
    const int n = test::levelNumber(file);
    test::SimRun r =
        test::runSim({"--quiet", "--frames", "400", "--set", "CurrentLevel=" + std::to_string(n),
                      "--input", test::shippedScript(n).string(), "--dump", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    Json d = r.dumps();
    ASSERT_TRUE(d.is_array() && !d.empty());
    const Json& objects = d.back()["objects"];
    const Json* hips = findObject(objects, [](const Json& o) {
      return o["path"].get<std::string>().ends_with("/Figure/Hips");
    });
    const Json* arrow = findObject(
        objects, [](const Json& o) { return o["name"].get<std::string>() == "Goal Marker"; });
    ASSERT_TRUE(hips && arrow);
    Vec2 fell((*hips)["position"][0].get<float>(), (*hips)["position"][2].get<float>());
    Vec2 over((*arrow)["position"][0].get<float>(), (*arrow)["position"][2].get<float>());
    ASSERT_GT(glm::length(fell - placed), 0.3f) << "the figure fell where it stood";
    EXPECT_LT(glm::length(over - fell), 0.01f) << over.x << "," << over.y;
    EXPECT_GT((*arrow)["position"][1].get<float>(), (*hips)["position"][1].get<float>() + 1.0f);
  }
}

}  // namespace
}  // namespace swell
