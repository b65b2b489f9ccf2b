// The shipped game in a window, as a player sees it: level 1 after holding on its crate. Each
// check compares the picture with one in which a single thing is switched off, so it holds
// whatever the art looks like; where things should be comes from the same run played headless.
#include <gtest/gtest.h>

#include <map>

#include "aim/enlarge_light.h"
#include "aim/growth_juice.h"
#include "app/sim_session.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "support/pictures.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;
using test::Picture;

constexpr int kWidth = 540, kHeight = 1170, kFrames = 80;
// Level 1's solution at half the reference resolution: the crosshair aims at the crate.
const char* const kHold = R"({"events": [{"frame": 30, "pointer": "down", "at": [239, 480]}]})";

fs::path gameScene() {
  return test::projectAssets() / "scenes" / "game.json";
}

/// Switches off one thing in the game scene: a component of a named object, the beam's line,
/// or the glow its render settings name.
Json editedScene(const std::string& what) {
  std::string text;
  readFile(gameScene(), text);
  Json scene = Json::parse(text);
  std::function<void(Json&)> apply = [&](Json& objects) {
    for (auto& o : objects) {
      if (o.contains("components"))
        for (auto& c : o["components"]) {
          if (what == "crosshair" && o["name"] == "Crosshair" && c["type"] == "Image")
            c["enabled"] = false;
          if (what == "label" && o["name"] == "Level Text" && c["type"] == "Text")
            c["enabled"] = false;
          if (what == "beam" && c["type"] == "EnlargeLight") c["laserPrefab"] = nullptr;
        }
      if (o.contains("children")) apply(o["children"]);
    }
  };
  apply(scene["objects"]);
  if (what == "glow") scene.erase("render");
  return scene;
}

class GameScreenshot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::XServer::get().ok()) return;
    script = test::writeFile(dir().path, "hold.json", kHold);
    // The same run, headless: it says where the crosshair, the beam and the label are.
    SimOptions o;
    o.quiet = true;
    o.screenWidth = kWidth;
    o.screenHeight = kHeight;
    o.inputFile = script.string();
    o.dataDir = (dir().path / "sim-data").string();
    session = new SimSession(o);
    std::string error;
    if (!session->open(error)) ADD_FAILURE() << error;
    for (int i = 0; i < kFrames; ++i) session->step();
  }
  static void TearDownTestSuite() {
    delete session;
    session = nullptr;
    pictures().clear();
  }
  void SetUp() override {
    if (!test::XServer::get().ok()) GTEST_SKIP() << test::XServer::get().why();
  }

  static test::TempDir& dir() {
    static test::TempDir d;
    return d;
  }
  static std::map<std::string, Picture>& pictures() {
    static std::map<std::string, Picture> p;
    return p;
  }
  /// The screenshot of the game with `without` switched off ("" for the whole game).
  static const Picture& shot(const std::string& without = "") {
    auto& taken = pictures();
    if (auto it = taken.find(without); it != taken.end()) return it->second;
    fs::path scene =
        test::writeFile(dir().path, "scene-" + without + ".json", editedScene(without).dump(1));
    fs::path png = dir().path / ("shot-" + without + ".png");
    test::SwellRun r =
        test::swell({"--scene", scene.string(), "--input", script.string(), "--data-dir",
                     (dir().path / ("data-" + without)).string(), "--screenshot", png.string(),
                     "--frames", std::to_string(kFrames), "--screen",
                     std::to_string(kWidth) + "x" + std::to_string(kHeight)},
                    "DISPLAY=" + test::XServer::get().display() + " ");
    EXPECT_EQ(r.status, 0) << r.err;
    Picture& p = taken[without];
    std::string error;
    EXPECT_TRUE(test::readPicture(png, p, error)) << error;
    return p;
  }
  static SceneObject& object(const char* path) {
    SceneObject* o = session->engine().scene().findByPath(path);
    if (!o) throw std::runtime_error(std::string("no ") + path);
    return *o;
  }
  static Vec2 onScreen(Vec3 world) {
    Camera* cam = Camera::main(session->engine().scene());
    return Vec2(cam->worldToScreenPoint(world, Vec2(kWidth, kHeight)));
  }

  static inline fs::path script;
  static inline SimSession* session = nullptr;
};

TEST_F(GameScreenshot, ShowsTheLevelWithTheCrosshairAtTheAimPointTheBeamAndTheLabel) {
  const Picture& p = shot();
  ASSERT_EQ(p.width, kWidth);
  ASSERT_EQ(p.height, kHeight);
  EXPECT_GT(test::colourCount(p), 500u) << "a blank or flat picture";

  // The crosshair: drawn around the point it aims at, and nowhere else.
  SceneObject& cross = object("HUD/Crosshair");
  Vec2 aim = Vec2(cross.position());
  Vec2 half = cross.getComponent<Image>()->size * Vec2(cross.lossyScale()) * 0.5f;
  auto diff = test::differences(p, shot("crosshair"));
  ASSERT_GT(diff.size(), 100u) << "no crosshair";
  EXPECT_EQ(test::firstOutside(diff, aim, half, 2), "") << "crosshair drawn outside its place";
  EXPECT_NEAR(glm::length(test::centroid(diff) - aim), 0.0f, 6.0f);

  // The beam: a line from below the screen that ends where the crosshair aims.
  auto& beam = *EnlargeLight::Instance();
  ASSERT_TRUE(beam.IsShooting());
  Vec2 end = onScreen(beam.line->getPosition(1));
  EXPECT_NEAR(glm::length(end - aim), 0.0f, 2.0f) << "the ray does not pass under the crosshair";
  diff = test::differences(p, shot("beam"));
  ASSERT_GT(diff.size(), 200u) << "no beam";
  Vec2 start = onScreen(beam.line->getPosition(0));
  int onLine = 0;
  float nearestToAim = 1e9f;
  Vec2 dir = glm::normalize(end - start);
  for (Vec2 d : diff) {
    Vec2 rel = d - start;
    float off = std::fabs(rel.x * dir.y - rel.y * dir.x);
    onLine += off < 12.0f;
    nearestToAim = std::min(nearestToAim, glm::length(d - aim));
  }
  EXPECT_GT(onLine, int(diff.size() * 9 / 10)) << "the beam is drawn off its line";
  EXPECT_LT(nearestToAim, 10.0f) << "the beam stops short of the crosshair";

  // The label: text inside its box at the top.
  SceneObject& label = object("HUD/Level Text");
  Vec2 centre = Vec2(label.position());
  Vec2 box = label.getComponent<Text>()->size * Vec2(label.lossyScale()) * 0.5f;
  EXPECT_GT(centre.y, kHeight * 0.8f);
  diff = test::differences(p, shot("label"));
  ASSERT_GT(diff.size(), 150u) << "no label";
  EXPECT_EQ(test::firstOutside(diff, centre, box, 1), "") << "label drawn outside its box";
}

TEST_F(GameScreenshot, TheObjectTheBeamGrowsGlowsAndNothingElseDoes) {
  SceneObject* grown = EnlargeLight::Instance()->_targetedObject.get();
  ASSERT_NE(grown, nullptr) << "the beam grows nothing";
  Vec2 lo(1e9f), hi(-1e9f);
  // The growth pulse stretches what is drawn by up to its amount on any axis, whatever the phase
  // either picture caught it at.
  auto* juice = EnlargeLight::Instance()->getComponent<GrowthJuice>();
  const float reach = 0.5f * (1.0f + (juice ? juice->pulseAmount : 0.0f));
  for (int corner = 0; corner < 8; ++corner) {
    Vec3 local((corner & 1) ? reach : -reach, (corner & 2) ? reach : -reach,
               (corner & 4) ? reach : -reach);
    Vec2 p = onScreen(grown->transformPoint(local));
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  auto diff = test::differences(shot(), shot("glow"));
  ASSERT_GT(diff.size(), 2000u) << "no glow";
  EXPECT_EQ(test::firstOutside(diff, (lo + hi) * 0.5f, (hi - lo) * 0.5f, 2), "")
      << "a glow outside the grown object";
}

}  // namespace
}  // namespace swell
