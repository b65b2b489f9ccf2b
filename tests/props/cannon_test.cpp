// Cannons in a level of the game scene: the push and size of each bullet against the cannon's z
// scale, the shot schedule and its sound, bullets belonging to the level, and a period that would
// fire every frame.
#include "props/cannon.h"

#include <gtest/gtest.h>

#include <cmath>

#include "aim/beam_fixture.h"
#include "engine/audio/test_wav.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/rigidbody.h"
#include "game/level.h"

namespace swell {
namespace {

using test::BeamGame;
using test::BeamOptions;

struct CannonSetup {
  const char* scale = "[0.6, 0.6, 1]";
  const char* euler = "[0, 0, 30]";  // tipped, so "up" is not the world's
  float shootDuration = 0.5f;
  const char* sound = R"({"clip": "sounds/cannon.wav"})";
  const char* extra = "";  // more Cannon settings, each followed by a comma
};

// A level, moved off the origin, holding one cannon with a spawn point above its muzzle. The
// bullets float (no gravity, no drag), so their velocity stays what the shot gave them.
std::string cannonLevel(const CannonSetup& c) {
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.9g", double(c.shootDuration));
  return std::string(R"({"name": "Level", "position": [3, -1, 2],
    "components": [{"type": "Level", "TriggerObject": true, "checkBoxes": [{"ref": "zone"}]}],
    "children": [
      {"id": "zone", "name": "Zone", "position": [40, 0, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true}, {"type": "CheckBox", "usingTrigger": true, "objectWithTag": "Nobody"}]},
      {"name": "Cannon", "position": [1, 0, 0], "euler": )") +
         c.euler + R"(, "scale": )" + c.scale + R"(,
        "components": [{"type": "Cannon", "bullet": "prefabs/shot.json", "shootPower": 3,
          "shootDuration": )" +
         duration + ", " + c.extra + R"( "spawnPoint": {"ref": "muzzle"}, "firingSound": )" +
         c.sound + R"(}],
        "children": [{"id": "muzzle", "name": "Muzzle", "position": [0, 1.5, 0]}]}]})";
}

class CannonTest : public ::testing::Test {
 protected:
  void start(const CannonSetup& c) {
    BeamOptions o;
    o.levels = {cannonLevel(c), test::boxLevel()};
    o.files = [](const std::filesystem::path& dir) {
      test::writeWav(dir, "sounds/cannon.wav", 0.1);
      test::writeFile(dir, "prefabs/shot.json", R"({"name": "Shot", "tag": "Bullet",
        "components": [{"type": "Rigidbody", "mass": 2, "useGravity": false},
                       {"type": "SphereCollider", "radius": 0.5}]})");
    };
    game = std::make_unique<BeamGame>(o);
  }
  std::vector<SceneObject*> bullets() {
    std::vector<SceneObject*> out;
    for (auto* b : game->engine().scene().findObjectsOfType<Rigidbody>())
      if (b->object().compareTag("Bullet")) out.push_back(&b->object());
    return out;
  }
  /// (frame, volume scale) of each firing sound so far.
  std::vector<std::pair<int, float>> shots() {
    std::vector<std::pair<int, float>> out;
    for (auto& e : game->engine().trace("sounds"))
      if (!e.contains("op") && e["clip"] == "sounds/cannon.wav")
        out.emplace_back(e["frame"].get<int>(), e["volumeScale"].get<float>());
    return out;
  }

  std::unique_ptr<BeamGame> game;
};

TEST_F(CannonTest, PushGrowsWithTheZScaleAlongUpAndBulletsAreHalfTheCannon) {
  struct Case {
    const char* scale;
    Vec3 half;
    float impulse;  // shootPower 3 + factorScaleToSpeed × z
    const char* extra;
  };
  const Case cases[] = {
      {"[0.6, 0.6, 1]", {0.3f, 0.3f, 0.5f}, 5.0f, ""},
      {"[1.2, 1.2, 2]", {0.6f, 0.6f, 1.0f}, 7.0f, ""},
      {"[1.2, 1.2, 2]", {0.6f, 0.6f, 1.0f}, 13.0f, R"("factorScaleToSpeed": 5,)"},
  };
  const Vec3 up{-std::sin(glm::radians(30.0f)), std::cos(glm::radians(30.0f)), 0.0f};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.scale) + " " + c.extra);
    start({.scale = c.scale, .shootDuration = 10.0f, .extra = c.extra});
    game->frames(3);
    auto shot = bullets();
    ASSERT_EQ(shot.size(), 1u);
    Vec3 momentum = shot[0]->getComponent<Rigidbody>()->velocity() * 2.0f;
    EXPECT_NEAR(glm::length(momentum - up * c.impulse), 0.0f, 1e-4f);
    Vec3 s = shot[0]->localScale();
    EXPECT_NEAR(glm::length(s - c.half), 0.0f, 1e-6f);
  }
}

TEST_F(CannonTest, FiresAtOnceThenEveryPeriodLouderFirst) {
  start({.shootDuration = 0.5f});
  game->frames(100);  // the level loads in frame 1; its cannon starts in frame 2
  auto s = shots();
  ASSERT_EQ(s.size(), 4u);  // at 0, 0.5, 1.0 and 1.5 seconds of the cannon's life
  EXPECT_FLOAT_EQ(s[0].second, 1.0f);
  for (size_t i = 1; i < s.size(); ++i) {
    EXPECT_EQ(s[i].first - s[i - 1].first, 30) << i;
    EXPECT_FLOAT_EQ(s[i].second, 0.6f) << i;
  }
  EXPECT_EQ(bullets().size(), 4u);
}

TEST_F(CannonTest, WithoutASoundFiresSilently) {
  start({.sound = "{}"});
  game->frames(70);
  EXPECT_EQ(bullets().size(), 3u);
  EXPECT_TRUE(shots().empty());
}

TEST_F(CannonTest, BulletsAppearAtTheSpawnPointInTheLevelAndGoWithIt) {
  start({.euler = "[0, 0, 0]", .shootDuration = 0.5f});
  game->frames(2);
  auto first = bullets();
  ASSERT_EQ(first.size(), 1u);
  SceneObject& level = game->levels().level->object();
  EXPECT_EQ(first[0]->parent(), &level);
  // The shot appeared at the muzzle (level at (3, -1, 2), cannon 1 m along x, muzzle 1.5 m up in
  // the cannon's scale of 0.6) and has moved for at most one step since.
  Vec3 muzzle{4.0f, -0.1f, 2.0f};
  float step = game->engine().time().fixedDeltaTime;
  EXPECT_LT(glm::length(first[0]->position() - muzzle), 2.5f * step + 1e-4f);

  game->frames(60);
  for (auto* b : bullets()) EXPECT_EQ(b->parent(), &level);
  size_t sounds = shots().size();
  game->levels().LoadLevel(2);
  game->frames(60);
  EXPECT_TRUE(bullets().empty());
  EXPECT_EQ(shots().size(), sounds);  // the cannon went with its level and fires no more
}

TEST_F(CannonTest, ACannonLevelReachedFromAnotherKeepsItsBulletsAndTakesThemAlong) {
  start({.euler = "[0, 0, 0]", .shootDuration = 0.25f});
  game->levels().LoadLevel(2);
  game->frames(5);
  game->levels().LoadLevel(1);  // starts while level 2 is still in the scene, as "next level" does
  game->frames(60);
  SceneObject& level = game->levels().level->object();
  ASSERT_GE(bullets().size(), 4u);
  for (auto* b : bullets()) EXPECT_EQ(b->parent(), &level);
  game->levels().LoadLevel(2);
  game->frames(5);
  EXPECT_TRUE(bullets().empty());
}

TEST_F(CannonTest, APeriodOfZeroOrLessFiresOnceAndSaysSo) {
  for (float period : {0.0f, -1.0f}) {
    SCOPED_TRACE(period);
    start({.shootDuration = period});
    game->frames(120);
    EXPECT_EQ(bullets().size(), 1u);
    EXPECT_EQ(shots().size(), 1u);
    EXPECT_TRUE(
        game->engine_->logged("Cannon: shootDuration must be above 0, the cannon fires once"));
  }
}

}  // namespace
}  // namespace swell
