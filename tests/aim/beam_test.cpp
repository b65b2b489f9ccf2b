// The beam and the HUD as a player meets them: aiming, growing, highlighting, the hum, the
// crosshair in both mechanics, the menus, and a level won by growing a box into a goal zone.
#include <gtest/gtest.h>

#include <algorithm>

#include "aim/beam_fixture.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/ui/ui.h"
#include "game/check_box.h"

namespace swell {
namespace {

using test::BeamGame;
using test::BeamOptions;
using test::boxLevel;

const Vec2 kCentre(540, 1170);

std::string zoneLevel() {
  return boxLevel();
}
std::string wonLevel() {
  return boxLevel("[1, 2, 4]", 2.0f, "", "ResizableObject", 0, false);
}

int highlight(SceneObject& o) {
  return o.getComponent<MeshRenderer>()->materials[0].getInt(EnlargeLight::kHighlightProperty);
}

TEST(Beam, HoldingOnABoxGrowsItsScaleInShapeAndItsMassBySeconds) {
  BeamGame g;
  g.frames(2);
  g.hold(kCentre, 60);  // one second at 60 frames per second
  SceneObject& box = g.find("Level/Box");
  Vec3 s = box.localScale();
  EXPECT_NEAR(s.x, 1.25f, 0.01f);
  EXPECT_NEAR(s.y, 2.5f, 0.01f);
  EXPECT_NEAR(s.z, 5.0f, 0.01f);
  EXPECT_NEAR(box.getComponent<Rigidbody>()->mass(), 3.0f, 0.01f);
  EXPECT_EQ(highlight(box), 1);
  EXPECT_TRUE(g.beam().IsShooting());
  EXPECT_TRUE(g.beam().spawnedLaser->activeSelf());
  // The line runs from the fixed spawn point to the face of the box that was hit.
  LineRenderer& line = *g.beam().line;
  EXPECT_EQ(line.getPosition(0), Vec3(0, -3, -8));
  EXPECT_NEAR(line.getPosition(1).z, -2.5f, 0.05f);
  // Released: the highlight goes at once, and the beam line hides.
  g.release();
  g.frames(1);
  EXPECT_EQ(highlight(box), 0);
  EXPECT_FALSE(g.beam().spawnedLaser->activeSelf());
  EXPECT_FALSE(g.find("HUD/Crosshair").activeSelf());
}

TEST(Beam, GrowingFarPastWhatThePhysicsTakesStaysFiniteAndSaysSoOncePerCause) {
  BeamGame g;
  g.frames(2);
  // Past both limits in a single frame: once the box is that big the camera is inside it, and the
  // beam finds nothing more to grow.
  g.beam().scaleFactor = 1e9f;
  g.hold(kCentre, 60);
  SceneObject& box = g.find("Level/Box");
  EXPECT_TRUE(isFinite(box.localScale()) && isFinite(box.position()) && isFinite(box.rotation()));
  EXPECT_GT(box.localScale().z, 1e6f);
  EXPECT_EQ(box.getComponent<Rigidbody>()->mass(), 1e7f);
  std::vector<std::string> lines = g.engine_->log();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << "a line said twice";
  auto said = [&](const std::string& part) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_EQ(said("Level/Box: mass "), 1);
  EXPECT_EQ(said("Level/Box: its BoxCollider is scaled to a half size of "), 1);
}

TEST(Beam, HumStartsAtMostEveryTenthOfASecond) {
  BeamGame g;
  g.frames(2);
  g.hold(kCentre, 60);
  EXPECT_EQ(g.plays("sounds/laser.wav"), 10);
}

TEST(Beam, UntaggedAndUILayerHitsEndTheLineButGrowNothing) {
  struct Case {
    const char* name;
    std::string tag;
    int layer;
  };
  for (const Case& c : {Case{"untagged", "Untagged", 0}, Case{"UI layer", "ResizableObject", 5}}) {
    SCOPED_TRACE(c.name);
    // A growable box on the left, the other one on the right.
    std::string other = R"(, {"name": "Other", "tag": ")" + c.tag + R"(", "layer": )" +
                        std::to_string(c.layer) + R"(, "position": [3, 0, 0], "components": [
        {"type": "Rigidbody", "useGravity": false}, {"type": "BoxCollider"}, {"type": "MeshRenderer"}]})";
    BeamGame g({.levels = {boxLevel("[1, 1, 1]", 1, other)}});
    g.frames(2);
    Camera* cam = Camera::main(g.engine().scene());
    Vec3 left = cam->worldToScreenPoint({0, 0, 0}, {1080, 2340});
    Vec3 right = cam->worldToScreenPoint({3, 0, 0}, {1080, 2340});
    g.hold({left.x, left.y}, 10);
    SceneObject& box = g.find("Level/Box");
    ASSERT_EQ(highlight(box), 1);
    int hums = g.plays("sounds/laser.wav");
    g.move({right.x, right.y});
    g.frames(10);
    SceneObject& o = g.find("Level/Other");
    EXPECT_EQ(o.localScale(), Vec3(1, 1, 1));
    EXPECT_EQ(highlight(o), 0);
    EXPECT_EQ(highlight(box), 0);  // the earlier highlight is gone
    // The line ends on the other box's near face.
    EXPECT_NEAR(g.beam().line->getPosition(1).z, -0.5f, 0.01f);
    EXPECT_NEAR(g.beam().line->getPosition(1).x, 3.0f * 9.5f / 10.0f, 0.05f);
    EXPECT_GT(g.plays("sounds/laser.wav"), hums);
  }
}

TEST(Beam, ReleasingOverAControlKeepsTheHighlightUntilTheBeamActsAgain) {
  BeamGame g;
  g.frames(2);
  g.hold(kCentre, 5);
  SceneObject& box = g.find("Level/Box");
  ASSERT_EQ(highlight(box), 1);
  g.move({980, 2240});  // the restart control
  g.frames(1);
  g.release();
  g.frames(1);
  EXPECT_EQ(highlight(box), 1);
  EXPECT_EQ(g.levels().CurrentLevelIndex(), 1);
}

TEST(Beam, AfterAWinTheBeamIsIdleEvenWithTheFingerDown) {
  BeamGame g({.levels = {wonLevel()}});
  g.frames(2);
  g.hold(kCentre, 1);  // the level has no goals listed: it is won in its first frame
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Win);
  g.frames(30);
  SceneObject& box = g.find("Level/Box");
  EXPECT_EQ(box.localScale(), Vec3(1, 2, 4));
  EXPECT_FALSE(g.beam().spawnedLaser->activeSelf());
  EXPECT_FALSE(g.find("HUD/Crosshair").activeSelf());
  EXPECT_EQ(g.beam().ChargingProgress(), 0.0f);
  EXPECT_TRUE(g.find("HUD/WinMenu").activeSelf());
  EXPECT_FALSE(g.find("HUD/LoseMenu").activeSelf());
  EXPECT_EQ(GameManager::Instance()->GameState(), GameState::Prepare);
}

TEST(Crosshair, TapSitsUnderTheFingerAndTheBarIsFull) {
  BeamGame g({.levels = {zoneLevel()}});
  g.frames(2);
  g.press({300, 800});
  g.frames(1);
  EXPECT_EQ(g.find("HUD/Crosshair").position(), Vec3(300, 800, 0));
  EXPECT_TRUE(g.find("HUD/Crosshair").activeSelf());
  EXPECT_FLOAT_EQ(g.find("HUD/ChargeBar").getComponent<Image>()->fillAmount, 1.0f);
  EXPECT_EQ(g.hud().levelTextString, "Level 1");
  EXPECT_EQ(g.find("HUD/LevelText").getComponent<Text>()->text, "Level 1");
  EXPECT_TRUE(g.find("HUD/LoseMenu").activeSelf());  // the restart control shows during play
}

TEST(Crosshair, DragMovesAtItsSpeedTowardsAPointAboveTheFinger) {
  // 150 px above the finger at 3000 px/s and 30 frames a second, on a 1080 by 1920 screen whose
  // HUD canvas is scaled by 1920 / 2340. The distances are screen pixels unless the HUD opts in
  // to scaling them with its canvas.
  const float k = 1920.0f / 2340.0f;
  struct Case {
    bool canvas, scaled;
    std::vector<float> y;  // after each of the first frames of the hold
  } cases[] = {
      {false, false, {700, 650, 650}},
      {true, false, {700, 650, 650}},
      {true, true, {800 - 100 * k, 800 - 200 * k, 500 + 150 * k, 500 + 150 * k}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "canvas " << c.canvas << ", scaled " << c.scaled);
    BeamGame g({.mechanic = "Drag",
                .levels = {zoneLevel()},
                .chargingAmount = 1,
                .chargingStep = 2,
                .fps = 30,
                .canvas = c.canvas,
                .scaleDragWithCanvas = c.scaled});
    g.engine().input().setScreenSize(1080, 1920);
    g.frames(2);
    g.find("HUD/Crosshair").setPosition({300, 800, 0});
    g.press({300, 500});
    for (float y : c.y) {
      g.frames(1);
      EXPECT_NEAR(g.find("HUD/Crosshair").position().x, 300.0f, 1e-3);
      EXPECT_NEAR(g.find("HUD/Crosshair").position().y, y, 1e-2);
    }
  }
}

TEST(Crosshair, SpritesFollowTheBeamWithOrWithoutTheCrosshairsOwnChange) {
  for (bool change : {true, false}) {
    SCOPED_TRACE(change);
    BeamGame g({.levels = {zoneLevel()}, .changeCrosshairOnShoot = change});
    g.frames(2);
    g.hold(kCentre, 2);
    EXPECT_EQ(g.find("HUD/ChargeBar").getComponent<Image>()->sprite.path,
              "sprites/crosshair_shoot.png");
    EXPECT_EQ(g.find("HUD/Crosshair").getComponent<Image>()->sprite.path,
              change ? "sprites/crosshair_shoot.png" : "sprites/crosshair.png");
    g.release();
    g.frames(2);
    EXPECT_EQ(g.find("HUD/ChargeBar").getComponent<Image>()->sprite.path, "sprites/crosshair.png");
  }
}

TEST(Charge, DragFillsWhileHeldFiresWhenFullAndEmptiesOnRelease) {
  BeamGame g({.mechanic = "Drag",
              .levels = {zoneLevel()},
              .chargingAmount = 1,
              .chargingStep = 4,
              .yDistanceFromCursor = 0});
  g.frames(2);
  g.find("HUD/Crosshair").setPosition({540, 1170, 0});
  g.hold(kCentre, 14);  // 14 / 60 s of charge: not full yet
  SceneObject& box = g.find("Level/Box");
  EXPECT_EQ(box.localScale(), Vec3(1, 2, 4));
  // The HUD draws before the beam charges in a frame, so the bar is one frame behind.
  EXPECT_NEAR(g.find("HUD/ChargeBar").getComponent<Image>()->fillAmount, 13 * 4 / 60.0f, 1e-3);
  EXPECT_EQ(g.plays("sounds/charge.wav"), 1);
  g.frames(10);
  EXPECT_GT(box.localScale().z, 4.0f);
  EXPECT_FLOAT_EQ(g.beam().ChargingProgress(), 1.0f);
  g.release();
  g.frames(1);
  EXPECT_EQ(g.beam().ChargingProgress(), 0.0f);
}

TEST(Charge, DragWithNoChargeAskedForFiresWithoutAFinger) {
  // A full charge is all the Drag beam waits for; the crosshair starts on the box.
  BeamGame g({.mechanic = "Drag", .levels = {zoneLevel()}, .chargingAmount = 0});
  g.frames(31);
  EXPECT_NEAR(g.find("Level/Box").localScale().z, 4.5f, 0.05f);
  EXPECT_FALSE(g.beam().IsShooting());
}

TEST(Menus, NextAndRestartRecentreTheCrosshairInWholePixels) {
  BeamGame g({.levels = {zoneLevel(), zoneLevel()}});
  g.engine().input().setScreenSize(1081, 2340);
  g.frames(2);
  g.hold({100, 100}, 2);
  g.release();
  g.frames(1);
  g.hud().NextLevel();
  EXPECT_EQ(g.find("HUD/Crosshair").position(), Vec3(540, 1170, 0));
  EXPECT_FALSE(g.find("HUD/Crosshair").activeSelf());
  g.frames(1);
  EXPECT_EQ(g.levels().CurrentLevelIndex(), 2);
  g.hud().NextLevel();  // after the last level comes the first
  g.frames(1);
  EXPECT_EQ(g.hud().levelTextString, "Level 1");
  g.hud().RestartLevel();
  g.frames(1);
  EXPECT_EQ(g.levels().CurrentLevelIndex(), 1);
}

TEST(Menus, TheNextControlOnTheWinMenuLoadsTheNextLevel) {
  BeamGame g({.levels = {wonLevel(), zoneLevel()}});
  g.frames(2);
  ASSERT_TRUE(g.find("HUD/WinMenu").activeSelf());
  g.press({540, 900});
  g.frames(1);
  g.release();
  g.frames(1);
  EXPECT_EQ(g.levels().CurrentLevelIndex(), 2);
}

TEST(Menus, PiecesListedToHideOnWinGoWhileTheWinMenuShowsAndComeBackWithPlay) {
  for (bool listed : {false, true}) {
    SCOPED_TRACE(listed);
    BeamGame g({.levels = {wonLevel(), zoneLevel()}, .hideBarOnWin = listed});
    EXPECT_TRUE(g.find("HUD/ChargeBar").activeSelf());
    g.frames(3);
    ASSERT_TRUE(g.find("HUD/WinMenu").activeSelf());
    EXPECT_EQ(g.find("HUD/ChargeBar").activeSelf(), !listed);
    g.hud().NextLevel();
    g.frames(2);
    ASSERT_EQ(g.levels().GameState(), LevelsManager::State::Playing);
    EXPECT_TRUE(g.find("HUD/ChargeBar").activeSelf());
  }
}

// A box resting on a floor with a goal zone beside it: grown enough, it reaches the zone.
std::string growIntoZoneLevel() {
  return R"({"name": "Grow", "components": [{"type": "Level", "TriggerObject": true, "checkBoxes": [{"ref": "zone"}]}],
    "children": [
      {"name": "Floor", "position": [0, -1, 0], "scale": [20, 1, 20], "components": [{"type": "BoxCollider"}]},
      {"name": "Box", "tag": "ResizableObject", "position": [0, 0, 0], "components": [
        {"type": "Rigidbody", "mass": 1}, {"type": "BoxCollider"}, {"type": "MeshRenderer"}]},
      {"id": "zone", "name": "Zone", "position": [1.6, 0.5, 0], "scale": [0.4, 1, 2], "components": [
        {"type": "BoxCollider", "isTrigger": true},
        {"type": "CheckBox", "usingTrigger": true, "objectWithTag": "ResizableObject"}]}
    ]})";
}

TEST(EndToEnd, HoldingOnTheBoxGrowsItIntoTheZoneAndWins) {
  BeamGame g({.levels = {growIntoZoneLevel()}});
  g.frames(30);  // the box settles on the floor
  ASSERT_EQ(g.levels().GameState(), LevelsManager::State::Playing);
  Camera* cam = Camera::main(g.engine().scene());
  Vec3 at = cam->worldToScreenPoint(g.find("Grow/Box").position(), {1080, 2340});
  g.hold({at.x, at.y}, 180);
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Win);
  EXPECT_TRUE(g.find("HUD/WinMenu").activeSelf());
}

TEST(EndToEnd, HoldingBesideTheBoxWinsNothing) {
  BeamGame g({.levels = {growIntoZoneLevel()}});
  g.frames(30);
  g.hold({540, 2000}, 180);
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Playing);
  EXPECT_EQ(g.find("Grow/Box").localScale(), Vec3(1, 1, 1));
}

}  // namespace
}  // namespace swell
