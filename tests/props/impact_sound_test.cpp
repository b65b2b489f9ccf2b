// Impact sounds: a body sounds as a contact begins if its own speed then is above the threshold,
// never for a contact that lasts, and at every new contact again.
#include "props/sound_on_impact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "engine/audio/test_wav.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "support/test_engine.h"

namespace swell {
namespace {

using test::TestEngine;

const char* kSoundManager = test::kSoundManagerObject;

// Notes the speed of its body at the first contact begin, as the sound's test sees it.
struct SpeedAtImpact : Component {
  float speed = -1.0f;
  void onContactBegin(const Collision&) override {
    if (speed < 0.0f) speed = glm::length(getComponent<Rigidbody>()->velocity());
  }
};

class ImpactSoundTest : public ::testing::Test {
 protected:
  ImpactSoundTest() { test::writeWav(dir.path, "sounds/impact.wav", 0.1); }

  void load(const std::string& objects, const char* gravity) {
    engine.emplace(test::TestEngineOptions{.assets = {dir.path}});
    std::string scene = std::string(R"({"physics": {"gravity": )") + gravity +
                        R"(}, "objects": [)" + kSoundManager + ", " + objects + "]}";
    std::string error;
    ASSERT_TRUE(test::loadSceneText(**engine, scene, error)) << error;
  }
  // The volume scales of the impact sounds played so far.
  std::vector<double> impacts() {
    std::vector<double> v;
    for (auto& e : (*engine)->trace("sounds"))
      if (e.value("clip", "") == "sounds/impact.wav") v.push_back(e.value("volumeScale", -1.0));
    return v;
  }
  SceneObject& ball() { return *(*engine)->scene().findByPath("Ball"); }

  test::TempDir dir;
  std::optional<TestEngine> engine;
};

std::string soundOnImpact(const std::string& settings) {
  return R"({"type": "SoundOnImpact", "SFX": {"clip": "sounds/impact.wav"}, )" + settings + "}";
}

// A heavy ball thrown at a light crate in empty space: it pushes on with the crate against it.
std::string throwAtCrate(float force) {
  char f[32];
  std::snprintf(f, sizeof f, "%.9g", double(force));
  return R"({"name": "Ball", "position": [-2, 0, 0], "components": [
      {"type": "Rigidbody", "mass": 10, "velocity": [4, 0, 0]},
      {"type": "SphereCollider", "radius": 0.5},
      )" +
         soundOnImpact(std::string(R"("volume": 0.4, "force": )") + f) +
         R"(]},
    {"name": "Crate", "components": [{"type": "Rigidbody", "mass": 0.1},
                                     {"type": "BoxCollider"}]})";
}

TEST_F(ImpactSoundTest, OnlyASpeedAboveTheThresholdSoundsAndALastingContactIsQuiet) {
  // First the ball's own speed at the moment of the impact, from an identical run.
  load(throwAtCrate(-1.0f), "[0, 0, 0]");
  auto& probe = ball().addComponent<SpeedAtImpact>();
  engine->frames(60);
  const float atImpact = probe.speed;
  ASSERT_GT(atImpact, 3.0f);  // its own speed, not the relative one of the contact

  struct Case {
    const char* name;
    float force;
    size_t sounds;
  };
  const Case cases[] = {
      {"at the threshold", atImpact, 0},
      {"just above it", std::nextafter(atImpact, 0.0f), 1},
      {"well above it", 1.0f, 1},
      {"a threshold no throw reaches", 40.0f, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(throwAtCrate(c.force), "[0, 0, 0]");
    engine->frames(60);  // the ball goes on pushing the crate: the contact lasts
    auto played = impacts();
    ASSERT_EQ(played.size(), c.sounds);
    if (!played.empty()) {
      EXPECT_DOUBLE_EQ(played[0], 0.4);
    }
  }
}

TEST_F(ImpactSoundTest, ANegativeThresholdSoundsABodyAtRestAndEveryNewContactSoundsAgain) {
  for (float force : {-1.0f, 0.5f}) {
    SCOPED_TRACE(force);
    char f[32];
    std::snprintf(f, sizeof f, "%g", double(force));
    // A ball set down on the floor: its contact begins with it at rest. No volume: full volume.
    load(std::string(R"({"name": "Floor", "position": [0, -0.5, 0], "scale": [10, 1, 10],
                         "components": [{"type": "BoxCollider"}]},
                        {"name": "Ball", "position": [0, 0.5, 0], "components": [
                          {"type": "Rigidbody"}, {"type": "SphereCollider", "radius": 0.5},
                          )") +
             soundOnImpact(std::string(R"("force": )") + f) + "]}",
         "[0, -9.81, 0]");
    engine->frames(120);
    auto played = impacts();
    ASSERT_EQ(played.size(), force < 0.0f ? 1u : 0u);
    if (!played.empty()) {
      EXPECT_DOUBLE_EQ(played[0], 1.0);
    }

    // Lifted and let fall: a new contact.
    ball().setPosition(Vec3(0.0f, 1.5f, 0.0f));
    engine->frames(60);
    EXPECT_EQ(impacts().size(), force < 0.0f ? 2u : 0u);
  }
}

TEST_F(ImpactSoundTest, AStraightLandingSoundsOnlyWhenTheSpeedIsReadBeforeTheContact) {
  // A box dropped flat from 2 m lands at about 6 m/s and stops dead: after the solve it is still.
  for (bool before : {false, true}) {
    SCOPED_TRACE(before ? "speed before the contact" : "speed after the contact");
    load(std::string(R"({"name": "Floor", "position": [0, -0.5, 0], "scale": [10, 1, 10],
                         "components": [{"type": "BoxCollider"}]},
                        {"name": "Ball", "position": [0, 2.5, 0], "components": [
                          {"type": "Rigidbody"}, {"type": "BoxCollider"},
                          )") +
             soundOnImpact(std::string(R"("force": 1, "speedBeforeContact": )") +
                           (before ? "true" : "false")) +
             "]}",
         "[0, -9.81, 0]");
    engine->frames(90);
    auto* sound = ball().getComponent<SoundOnImpact>();
    ASSERT_GE(sound->lastImpactSpeed, 0.0f) << "the box never landed";
    EXPECT_EQ(impacts().size(), before ? 1u : 0u) << "tested speed " << sound->lastImpactSpeed;
    if (before) {
      EXPECT_GT(sound->lastImpactSpeed, 5.0f);
    }
  }
}

}  // namespace
}  // namespace swell
