// A prop that starts to move sounds once, however it rattles on, and again only after a rest.
#include "props/sound_on_move.h"

#include <gtest/gtest.h>

#include "engine/audio/test_wav.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/physics/rigidbody.h"
#include "support/test_engine.h"

namespace swell {
namespace {

TEST(SoundOnMove, AReleasedPropSoundsOnceAsItGoesAndAgainAfterARest) {
  test::TempDir dir;
  test::writeWav(dir.path, "sounds/creak.wav", 0.1);
  test::TestEngine engine(test::TestEngineOptions{.assets = {dir.path}});
  // A held shelf over the floor, and a hinged trapdoor that only turns.
  std::string scene = std::string(R"({"objects": [)") + test::kSoundManagerObject + R"(,
    {"name": "Floor", "position": [0, -0.5, 0], "scale": [20, 1, 20], "components": [{"type": "BoxCollider"}]},
    {"name": "Shelf", "position": [0, 3, 0], "components": [
      {"type": "Rigidbody", "isKinematic": true}, {"type": "BoxCollider"},
      {"type": "SoundOnMove", "SFX": {"clip": "sounds/creak.wav"}, "volume": 0.6}]},
    {"name": "Trapdoor", "position": [5, 3, 0], "components": [
      {"type": "SoundOnMove", "SFX": {"clip": "sounds/creak.wav"}}]}]})";
  std::string error;
  ASSERT_TRUE(test::loadSceneText(*engine, scene, error)) << error;
  auto creaks = [&] {
    std::vector<std::pair<std::string, double>> out;
    for (auto& e : engine->trace("sounds"))
      if (!e.contains("op") && e["clip"] == "sounds/creak.wav")
        out.emplace_back(e["frame"].dump(), e.value("volumeScale", -1.0));
    return out;
  };
  engine.frames(30);
  EXPECT_TRUE(creaks().empty()) << "still props are quiet";

  SceneObject& shelf = *engine->scene().findByPath("Shelf");
  shelf.getComponent<Rigidbody>()->setIsKinematic(false);  // let go: it falls, lands, rattles
  engine.frames(90);
  ASSERT_EQ(creaks().size(), 1u);
  EXPECT_DOUBLE_EQ(creaks()[0].second, 0.6);

  // Turning in place counts as moving too.
  SceneObject& door = *engine->scene().findByPath("Trapdoor");
  for (int i = 0; i < 10; ++i) {
    door.setLocalEulerAngles({float(i) * 9.0f, 0.0f, 0.0f});
    engine.frames(1);
  }
  EXPECT_EQ(creaks().size(), 2u);
  // Still for less than quietFor, then on again: the same swing, no new sound; after a rest, one.
  engine.frames(10);
  door.setLocalEulerAngles({0.0f, 0.0f, 0.0f});
  engine.frames(1);
  EXPECT_EQ(creaks().size(), 2u);
  engine.frames(60);
  door.setLocalEulerAngles({90.0f, 0.0f, 0.0f});
  engine.frames(1);
  EXPECT_EQ(creaks().size(), 3u);
}

}  // namespace
}  // namespace swell
