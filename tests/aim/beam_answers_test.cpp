// What the beam shows and keeps beyond growing: the highlight over a whole object, a target kept
// while it slips from under the crosshair, growable objects marked from the start, the "no" on
// things that cannot grow, and the level's hints.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "aim/beam_fixture.h"
#include "aim/hint.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/ui/ui.h"
#include "support/sim_run.h"

namespace swell {
namespace {

using test::BeamGame;
using test::boxLevel;

using test::kMiddle;

int materialInt(SceneObject& o, const char* name) {
  auto* r = o.getComponent<MeshRenderer>();
  return r ? r->materials[0].getInt(name) : -1;
}

// A car-like object: its body and collider on the root, its looks on two children, and a goal
// zone out of reach that keeps the level in play.
std::string carLevel() {
  return R"({"name": "Level", "components": [{"type": "Level", "TriggerObject": true, "checkBoxes": [{"ref": "zone"}]}],
    "children": [
      {"name": "Car", "tag": "ResizableObject", "components": [
        {"type": "Rigidbody", "useGravity": false}, {"type": "BoxCollider"}],
       "children": [{"name": "Body", "components": [{"type": "MeshRenderer"}]},
                    {"name": "Wheel", "position": [0.4, -0.4, 0], "scale": [0.3, 0.3, 0.3],
                     "components": [{"type": "MeshRenderer"}]}]},
      {"id": "zone", "name": "Zone", "position": [30, 0, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true},
        {"type": "CheckBox", "usingTrigger": true, "objectWithTag": "ResizableObject"}]}]})";
}

TEST(BeamAnswers, TheHighlightAndTheMarkReachTheWholeHierarchyOnlyWhenAsked) {
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole);
    BeamGame g({.levels = {carLevel()}});
    g.beam().highlightHierarchy = whole;
    g.beam().markGrowable = true;
    g.frames(2);
    SceneObject& body = g.find("Level/Car/Body");
    SceneObject& wheel = g.find("Level/Car/Wheel");
    EXPECT_EQ(materialInt(wheel, EnlargeLight::kMarkProperty), whole ? 1 : 0);
    g.hold(kMiddle, 10);
    EXPECT_GT(g.find("Level/Car").localScale().z, 1.1f);
    EXPECT_EQ(materialInt(body, EnlargeLight::kHighlightProperty), whole ? 1 : 0);
    EXPECT_EQ(materialInt(wheel, EnlargeLight::kHighlightProperty), whole ? 1 : 0);
    g.release();
    g.frames(1);
    EXPECT_EQ(materialInt(wheel, EnlargeLight::kHighlightProperty), 0);
    // The mark outlives the highlight: it says what can grow, touched or not.
    EXPECT_EQ(materialInt(wheel, EnlargeLight::kMarkProperty), whole ? 1 : 0);
  }
}

TEST(BeamAnswers, GrowableObjectsOfEachLevelAreMarkedFromItsStartAndNothingElse) {
  std::string other = R"(, {"name": "Other", "position": [3, 0, 0], "components": [
      {"type": "BoxCollider"}, {"type": "MeshRenderer"}]})";
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    BeamGame g({.levels = {boxLevel("[1, 1, 1]", 1, other), boxLevel()}});
    g.beam().markGrowable = on;
    g.frames(1);
    EXPECT_EQ(materialInt(g.find("Level/Box"), EnlargeLight::kMarkProperty), on ? 1 : 0);
    EXPECT_EQ(materialInt(g.find("Level/Other"), EnlargeLight::kMarkProperty), 0);
    g.hud().NextLevel();
    g.frames(2);
    ASSERT_EQ(g.levels().CurrentLevelIndex(), 2);
    EXPECT_EQ(materialInt(g.find("Level/Box"), EnlargeLight::kMarkProperty), on ? 1 : 0);
    EXPECT_EQ(g.beam()._markedObjects, on ? 1 : 0);
  }
}

TEST(BeamAnswers, AKeptTargetGrowsWhileItSlidesWithinTheConeAndGoesPastIt) {
  // The box drifts sideways at 1 m/s, 10 m from the camera, growing slowly: it leaves the
  // crosshair's ray after about half a second (its half width), and the spot last touched, at
  // its left edge, leaves a 10 degree cone after about 2.2 s.
  struct Case {
    bool keep;
    int frames;
    bool stillGrowing;
  } cases[] = {{false, 60, false}, {true, 60, true}, {true, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keep " << c.keep << ", frames " << c.frames);
    BeamGame g({.levels = {boxLevel("[1, 1, 1]", 1)}});
    g.beam().keepTarget = c.keep;
    g.beam().keepTargetCone = 10;
    g.beam().scaleFactor = 0.1f;
    g.frames(2);
    SceneObject& box = g.find("Level/Box");
    g.hold(kMiddle, 5);
    box.getComponent<Rigidbody>()->setVelocity({1, 0, 0});
    g.frames(c.frames);
    float z = box.localScale().z;
    g.frames(5);
    EXPECT_EQ(box.localScale().z > z, c.stillGrowing);
    EXPECT_EQ(materialInt(box, EnlargeLight::kHighlightProperty), c.stillGrowing ? 1 : 0);
    if (c.stillGrowing) {
      // The line ends on the spot it touched, which slid along with the box.
      EXPECT_GT(g.beam().line->getPosition(1).x, 0.3f);
      // A new press starts from what is under the crosshair.
      g.release();
      g.frames(1);
      g.press(kMiddle);
      g.frames(5);
      EXPECT_EQ(materialInt(box, EnlargeLight::kHighlightProperty), 0);
    }
  }
}

TEST(BeamAnswers, RestingOnWhatCannotGrowSaysNoOnceAfterAMoment) {
  std::string wall = R"(, {"name": "Wall", "position": [3, 0, 0], "components": [
      {"type": "BoxCollider"}, {"type": "MeshRenderer"}]})";
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    BeamGame g({.levels = {boxLevel("[1, 1, 1]", 1, wall)},
                .beamFields = std::string(R"(, "refuseNonGrowable": )") + (on ? "true" : "false") +
                              R"(, "refuseAfter": 0.25, "refuseTime": 0.4,
                  "refuseSound": {"clip": "sounds/refuse.wav"}, "refuseMark": {"ref": "no"})"});
    SceneObject& mark = g.find("HUD/Crosshair/No");
    g.frames(2);
    Camera* cam = Camera::main(g.engine().scene());
    Vec3 at = cam->worldToScreenPoint({3, 0, 0}, {1080, 2340});
    // The growable box says nothing, however long.
    g.hold(kMiddle, 30);
    EXPECT_EQ(g.plays("sounds/refuse.wav"), 0);
    g.move({at.x, at.y});
    g.frames(10);  // passing over the wall is not resting on it
    EXPECT_EQ(g.plays("sounds/refuse.wav"), 0);
    g.frames(10);
    EXPECT_EQ(g.plays("sounds/refuse.wav"), on ? 1 : 0);
    EXPECT_EQ(mark.activeSelf(), on);
    g.frames(60);  // resting on: once is enough, and the sign goes
    EXPECT_EQ(g.plays("sounds/refuse.wav"), on ? 1 : 0);
    EXPECT_FALSE(mark.activeSelf());
    EXPECT_EQ(mark.localPosition(), Vec3(0.0f));
    // Back on the box and over to the wall again: it says so again.
    g.move(kMiddle);
    g.frames(5);
    g.move({at.x, at.y});
    g.frames(20);
    EXPECT_EQ(g.plays("sounds/refuse.wav"), on ? 2 : 0);
  }
}

// A level with a hint of one line over a box.
std::string hintLevel() {
  std::string hint =
      R"(, {"name": "Hint", "components": [{"type": "Hint", "finger": {"ref": "finger"}}],
    "children": [
      {"id": "finger", "name": "Finger", "components": [{"type": "Image", "size": [100, 150],
        "anchored": true, "anchor": [0.5, 0], "offset": [0, 500]}]},
      {"name": "Line", "components": [{"type": "Text", "text": "Hold to grow", "anchored": true,
        "anchor": [0.5, 0], "offset": [0, 300]}]}]})";
  return boxLevel("[1, 1, 1]", 1, hint);
}

TEST(Hint, ShowsAfterTheStartSurvivesATapAndGoesForGoodOnceThePlayerHolds) {
  BeamGame g({.levels = {hintLevel()}});
  g.engine().input().setScreenSize(540, 1170);
  g.frames(2);
  Hint& hint = *g.find("Level/Hint").getComponent<Hint>();
  Text& line = *g.find("Level/Hint/Line").getComponent<Text>();
  Image& finger = *g.find("Level/Hint/Finger").getComponent<Image>();
  EXPECT_LT(line.color.a, 0.1f);
  // The finger image must never stop the beam, whatever the level data says.
  EXPECT_FALSE(finger.raycastTarget);
  g.frames(60);
  EXPECT_FLOAT_EQ(line.color.a, 1.0f);
  // Laid out for 1080 by 2340, drawn at half that size on a screen half as big.
  EXPECT_NEAR(g.find("Level/Hint/Line").position().y, 150.0f, 0.01f);
  EXPECT_NEAR(g.find("Level/Hint/Finger").lossyScale().y, 0.5f, 0.07f);
  g.press(kMiddle);  // a tap, shorter than the hold it waits for
  g.frames(5);
  g.release();
  g.frames(30);
  EXPECT_FALSE(hint.gone);
  EXPECT_FLOAT_EQ(line.color.a, 1.0f);
  g.hold(kMiddle, 20);
  EXPECT_TRUE(hint.gone);
  g.frames(30);
  EXPECT_FALSE(g.find("Level/Hint").activeSelf());
  // A retry loads the level anew, and its hint with it.
  g.release();
  g.frames(1);
  g.hud().RestartLevel();
  g.frames(40);
  EXPECT_TRUE(g.find("Level/Hint").activeSelf());
  EXPECT_GT(g.find("Level/Hint/Line").getComponent<Text>()->color.a, 0.5f);
}

TEST(Hint, KeptOncePerRunStaysGoneFromItsLevelOnEveryRetryButNotFromTheNextOrANewRun) {
  auto hintShows = [](BeamGame& g) {
    g.frames(40);
    SceneObject& hint = g.find("Level/Hint");
    return hint.activeSelf() && g.find("Level/Hint/Line").getComponent<Text>()->color.a > 0.5f;
  };
  test::BeamOptions o{.levels = {hintLevel(), hintLevel()},
                      .hudFields = R"(, "hintsOncePerRun": true)"};
  {
    BeamGame g(o);
    // A retry before the player held keeps the hint: it has not done its work yet.
    ASSERT_TRUE(hintShows(g));
    g.hud().RestartLevel();
    ASSERT_TRUE(hintShows(g));
    g.hold(kMiddle, 20);
    g.release();
    g.frames(30);
    ASSERT_FALSE(g.find("Level/Hint").activeSelf());
    for (int retry = 0; retry < 2; ++retry) {
      SCOPED_TRACE(retry);
      g.hud().RestartLevel();
      g.frames(1);
      // Never drawn at all, not even faded in for a frame.
      EXPECT_FALSE(g.find("Level/Hint").activeSelf());
      EXPECT_TRUE(g.find("Level/Hint").getComponent<Hint>()->seenThisRun);
      EXPECT_FALSE(hintShows(g));
    }
    // The next level's hint is its own, though it has the same names.
    g.levels().LoadLevel(2);
    EXPECT_TRUE(hintShows(g));
  }
  // A new run of the game shows it again.
  BeamGame fresh(o);
  EXPECT_TRUE(hintShows(fresh));
}

// The shipped scene with one of the beam's settings turned off, in a folder of its own.
std::filesystem::path shippedSceneWith(const test::TempDir& dir, const std::string& from,
                                       const std::string& to) {
  std::ifstream in(std::filesystem::path(SWELL_ASSETS_DIR) / "scenes" / "game.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return test::writeFile(dir.path, "scenes/game.json", s);
}

float grownScale(const test::SimRun& r, const std::string& name) {
  Json d = r.dumps();
  if (d.is_array() && !d.empty())
    for (const Json& o : d.back()["objects"])
      if (o["name"] == name) return o["localScale"][2].get<float>();
  ADD_FAILURE() << "no " << name;
  return 0.0f;
}

TEST(ShippedBeam, KeepsTheSlidingPillarAndTheDrivingCarThatABeamWithoutItLoses) {
  test::TempDir dir;
  auto off = shippedSceneWith(dir, R"("keepTarget": true)", R"("keepTarget": false)");
  auto car = test::writeFile(dir.path, "car.json", R"({"screen": [1080, 2340], "events": [
    {"frame": 120, "pointer": "down", "at": [523, 706]}, {"frame": 210, "pointer": "up"}]})");
  const std::filesystem::path levels = std::filesystem::path(SWELL_ASSETS_DIR) / "levels";
  const std::string solutions = std::string(SWELL_SOURCE_DIR) + "/../tests/levels/";
  struct Case {
    std::string level, input, object;
  } cases[] = {{"level_02.json", solutions + "level_02.solution.json", "Pillar"},
               {"level_15.json", car.string(), "Car"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    std::vector<std::string> args = {
        "--quiet", "--frames", "300", "--level-file", (levels / c.level).string(), "--input",
        c.input,   "--dump",   "-"};
    test::SimRun kept = test::runSim(args);
    args.insert(args.end(), {"--scene", off.string()});
    test::SimRun lost = test::runSim(args);
    ASSERT_EQ(kept.status, 0) << kept.err;
    ASSERT_EQ(lost.status, 0) << lost.err;
    EXPECT_GT(grownScale(kept, c.object), grownScale(lost, c.object) + 0.05f);
  }
}

}  // namespace
}  // namespace swell
