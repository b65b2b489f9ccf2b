// Every shipped level keeps what decides it on screen on the phones it is played on: its goal
// zones, the objects those zones wait for and its characters, body part by body part, from the
// first frame until just after the win, projected through the level's camera as it stood then.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "engine/objects/scene.h"
#include "engine/render/camera.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

void visitObjects(const Json& objects, const std::function<void(const Json&)>& f) {
  for (const Json& o : objects) {
    f(o);
    if (o.contains("children")) visitObjects(o["children"], f);
  }
}

const Json* fieldsOf(const Json& o, const std::string& type) {
  for (const Json& c : o["components"])
    if (c["type"] == type) return &c["fields"];
  return nullptr;
}

/// The paths of what decides the level in a snapshot: its goal zones and the tagged objects they
/// wait for, and every body of its characters.
std::set<std::string> decidingObjects(const Json& snapshot) {
  std::set<std::string> zones, tags, characters, out;
  std::string level;
  visitObjects(snapshot["objects"], [&](const Json& o) {
    const Json* l = fieldsOf(o, "Level");
    if (!l) return;
    level = o["path"];
    for (const Json& z : (*l)["checkBoxes"]) zones.insert(z["path"].get<std::string>());
    for (const Json& c : (*l)["Characters"]) characters.insert(c["path"].get<std::string>());
  });
  visitObjects(snapshot["objects"], [&](const Json& o) {
    std::string path = o["path"];
    if (zones.count(path))
      if (const Json* z = fieldsOf(o, "CheckBox")) tags.insert((*z)["objectWithTag"]);
  });
  visitObjects(snapshot["objects"], [&](const Json& o) {
    std::string path = o["path"];
    if (!path.starts_with(level + "/") || !o["activeInHierarchy"].get<bool>()) return;
    if (zones.count(path) || tags.count(o["tag"].get<std::string>())) out.insert(path);
    for (const std::string& c : characters)
      if ((path == c || path.starts_with(c + "/")) && fieldsOf(o, "Rigidbody")) out.insert(path);
  });
  return out;
}

/// A scene holding only the main camera as the snapshot had it.
void placeCamera(Engine& engine, const Json& snapshot) {
  Json camera;
  visitObjects(snapshot["objects"], [&](const Json& o) {
    if (o["tag"] == "MainCamera" && camera.is_null()) camera = o;
  });
  ASSERT_FALSE(camera.is_null());
  Json fields = *fieldsOf(camera, "Camera");
  Json scene = {{"objects", Json::array({{{"name", "Main Camera"},
                                          {"tag", "MainCamera"},
                                          {"position", camera["position"]},
                                          {"rotation", camera["rotation"]},
                                          {"components", Json::array({fields})}}})}};
  scene["objects"][0]["components"][0]["type"] = "Camera";
  std::string error;
  ASSERT_TRUE(test::loadSceneText(engine, scene.dump(), error)) << error;
}

class LevelFraming : public ::testing::TestWithParam<int> {};

TEST_P(LevelFraming, KeepsGoalsAndCharactersOnScreenThroughItsSolution) {
  int n = GetParam();
  char name[64];
  std::snprintf(name, sizeof name, "level_%02d.solution.json", n);
  fs::path solution = fs::path(SWELL_TEST_FIXTURES).parent_path() / "levels" / name;
  struct Screen {
    const char* size;
    Vec2 pixels;
  };
  for (const Screen& screen :
       {Screen{"1080x2340", {1080, 2340}}, Screen{"1080x1920", {1080, 1920}}}) {
    SCOPED_TRACE(screen.size);
    std::vector<std::string> args = {"--quiet",
                                     "--frames",
                                     "600",
                                     "--screen",
                                     screen.size,
                                     "--set",
                                     "CurrentLevel=" + std::to_string(n),
                                     "--input",
                                     solution.string(),
                                     "--dump",
                                     "-",
                                     "--dump-at",
                                     ""};
    for (int f = 1; f < 600; f += 10) args.back() += (f > 1 ? "," : "") + std::to_string(f);
    test::SimRun r = test::runSim(args);
    ASSERT_EQ(r.status, 0) << r.err;
    Json d = r.dumps();
    // Up to a third of a second after the win: the payoff, not what tumbles away later.
    int wonAt = -1;
    std::map<std::string, std::string> outside;
    size_t seen = 0;
    for (const Json& snapshot : d) {
      std::string state;
      visitObjects(snapshot["objects"], [&](const Json& o) {
        if (const Json* m = fieldsOf(o, "LevelsManager")) state = (*m)["gameState"];
      });
      int frame = snapshot["frame"];
      if (state == "Win" && wonAt < 0) wonAt = frame;
      if (wonAt >= 0 && frame > wonAt + 20) break;
      test::TestEngine engine;
      placeCamera(*engine, snapshot);
      Camera* camera = Camera::main(engine->scene());
      ASSERT_NE(camera, nullptr);
      std::set<std::string> deciding = decidingObjects(snapshot);
      seen = std::max(seen, deciding.size());
      visitObjects(snapshot["objects"], [&](const Json& o) {
        if (!deciding.count(o["path"])) return;
        Vec3 p(o["position"][0], o["position"][1], o["position"][2]);
        Vec3 s = camera->worldToScreenPoint(p, screen.pixels);
        // The sides and the bottom keep a small margin, the top the band the HUD covers.
        float mx = 0.03f * screen.pixels.x, top = 0.9f * screen.pixels.y;
        bool in = s.z > 0 && s.x >= mx && s.x <= screen.pixels.x - mx &&
                  s.y >= 0.02f * screen.pixels.y && s.y <= top;
        if (!in && !outside.count(o["path"]))
          outside[o["path"]] = "frame " + std::to_string(frame) + " at (" +
                               std::to_string(int(s.x)) + ", " + std::to_string(int(s.y)) + ")";
      });
    }
    EXPECT_GE(wonAt, 0) << "the solution does not win";
    EXPECT_GT(seen, 0u);
    for (auto& [path, where] : outside) ADD_FAILURE() << path << " off screen, " << where;
  }
}

INSTANTIATE_TEST_SUITE_P(AllShipped, LevelFraming, ::testing::Range(1, 22));

}  // namespace
}  // namespace swell
