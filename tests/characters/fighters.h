// Shared by the runner and enemy tests: an assets folder holding a fighter's animator (the six
// parameters of the runner's and the enemy's, and a one-second kick whose normalised time is the
// seconds since "Kicking" went true), two sounds and a ragdoll template, and a scene of stand-in
// fighters loaded on top of it with the game's sound manager.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/audio/test_wav.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "support/test_engine.h"

namespace swell::test {

class FightersTest : public ::testing::Test {
 protected:
  FightersTest() {
    writeWav(dir.path, "sounds/die.wav", 0.2);
    writeWav(dir.path, "sounds/fight.wav", 0.2);
    writeFile(dir.path, "animations/still.json", R"({"length": 1, "loop": true})");
    writeFile(dir.path, "animations/kick.json", R"({"length": 1, "loop": true})");
    writeFile(dir.path, "animators/fighter.json", R"({"parameters": {"Running": false,
        "Fighting": false, "Kicking": false, "Winning": false, "KickSound": 0.0, "PunchSound": 0.0},
      "layers": [{"default": "Still", "states": {
          "Still": {"clip": "animations/still.json"}, "Kick": {"clip": "animations/kick.json"}},
        "transitions": [
          {"from": "Still", "to": "Kick", "when": [{"param": "Kicking", "is": true}]},
          {"from": "Kick", "to": "Still", "when": [{"param": "Kicking", "is": false}]}]}]})");
    // Two bodies of one kilogram, a root and a limb below it, as the stand-in figures are built.
    writeFile(dir.path, "prefabs/ragdoll.json", R"({"name": "Ragdoll", "components": [
        {"type": "Rigidbody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.3}],
      "children": [{"name": "Hips", "components": [{"type": "Rigidbody", "useGravity": false},
          {"type": "SphereCollider", "radius": 0.2}],
        "children": [{"name": "Head"}]}]})");
  }

  /// One physics step a frame.
  static constexpr double kFps = 50.0;

  void load(const std::vector<std::string>& objects) {
    engine.emplace(TestEngineOptions{.assets = {dir.path}});
    std::string scene =
        std::string(R"({"physics": {"gravity": [0, 0, 0]}, "objects": [)") + kSoundManagerObject;
    for (auto& o : objects) scene += ", " + o;
    scene += "]}";
    std::string error;
    ASSERT_TRUE(loadSceneText(**engine, scene, error)) << error;
  }
  void frames(int n) { engine->frames(n, kFps); }
  SceneObject& find(const std::string& path) {
    SceneObject* o = (*engine)->scene().findByPath(path);
    EXPECT_TRUE(o) << path;
    return *o;
  }
  template <class T>
  T& component(const std::string& path) {
    return *find(path).getComponent<T>();
  }
  int plays(const std::string& clip) {
    int n = 0;
    for (auto& e : (*engine)->trace("sounds"))
      if (e.value("clip", "") == clip) ++n;
    return n;
  }
  int logged(const std::string& line) {
    int n = 0;
    for (auto& l : engine->log())
      if (l == line) ++n;
    return n;
  }

  TempDir dir;
  std::optional<TestEngine> engine;
};

/// A level object whose goal count a dying enemy raises. Disabled, so that it never decides the
/// level: a scene without the game's managers has nobody to win it.
inline const char* kLevelObject =
    R"({"name": "Level", "components": [{"type": "Level", "enabled": false}]})";

/// A stand-in figure: `components` (each followed by a comma) on a root with the fighter's
/// animator, a weightless body held upright and a capsule.
inline std::string figureJson(const std::string& name, const std::string& tag,
                              const std::string& placement, const std::string& components,
                              const std::string& children = "[]") {
  return R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", )" + placement +
         R"(, "components": [)" + components +
         R"( {"type": "Animator", "controller": "animators/fighter.json"},
        {"type": "Rigidbody", "useGravity": false, "constraints": 112},
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "center": [0, 0.9, 0]}],
      "children": )" +
         children + "}";
}

}  // namespace swell::test
