/*
 * Turns the options into JSON text, writes it to a temporary folder, and starts a test engine that
 * loads the resulting scene. Level files come first, because their paths are gathered into the
 * list that the scene text embeds. The constructor loads the scene but runs no frame, so a test
 * can still change settings, templates or subscriptions before the first level starts.
 */
#include "game/flow_fixture.h"

#include "app/registration.h"
#include "engine/objects/scene.h"

namespace swell::test {

FlowGame::FlowGame(FlowOptions o) {
  // Its base first: the engine made below registers the game types too late for it.
  registerGameComponents(TypeRegistry::global());
  TypeRegistry::global().add<RecordingEffect, CustomTriggerEvent>("TestRecordingEffect");
  std::string list;
  for (int n = 1; n <= o.levels; ++n) {
    std::string zones, refs;
    for (int z = 0; z < o.zonesPerLevel; ++z) {
      // Each zone opens with a comma because it is appended after the Floor child, while the refs
      // fill an array of their own and are only separated: two zones give z0, z1.
      zones +=
          R"(,{"id": "z)" + std::to_string(z) + R"(", "name": "Zone )" + std::to_string(z) +
          R"(", "components": [{"type": "CheckBox", "usingTrigger": true, "objectWithTag": "Goal"}]})";
      refs += std::string(z ? ", " : "") + R"({"ref": "z)" + std::to_string(z) + R"("})";
    }
    // Levels count from 1 and the vector from 0; past its end the result is empty, so with one
    // entry in levelExtras, level 2 falls back to levelExtra.
    auto nth = [n](const std::vector<std::string>& v) {
      return size_t(n) <= v.size() ? v[size_t(n - 1)] : std::string();
    };
    std::string extra = nth(o.levelExtras).empty() ? o.levelExtra : nth(o.levelExtras);
    std::string children = nth(o.levelChildren);
    writeFile(dir.path, "levels/level_" + std::to_string(n) + ".json",
              R"({"name": "Level )" + std::to_string(n) +
                  R"(", "components": [{"type": "Level", "TriggerObject": )" +
                  (o.zoneMode ? "true" : "false") + R"(, "checkBoxes": [)" + refs + "]" + extra +
                  R"(}], "children": [{"name": "Floor"})" + zones + children + "]}");
    list += std::string(n > 1 ? ", " : "") + "\"levels/level_" + std::to_string(n) + ".json\"";
  }
  std::string scene = R"({"objects": [)" + o.sceneExtra + R"(
    {"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "GameManager", "components": [{"type": "GameManager"}]},
    {"id": "left", "name": "ConfettiLeft", "active": false, "components": [{"type": "ParticleSystem"}]},
    {"id": "right", "name": "ConfettiRight", "active": false, "components": [{"type": "ParticleSystem"}]},
    {"name": "LevelsManager", "components": [{"type": "LevelsManager", "isSaveCurrentLevel": )" +
                      std::string(o.save ? "true" : "false") + R"(, "currentLevel": )" +
                      std::to_string(o.currentLevel) + R"(, "LevelsList": [)" + list + R"(],
      "confettiLeft": {"ref": "left"}, "confettiRight": {"ref": "right"})" +
                      o.managerExtra + R"(}]}
  ]})";
  auto file = writeFile(dir.path, "scenes/game.json", scene);
  engine_ =
      std::make_unique<TestEngine>(TestEngineOptions{.assets = {dir.path}, .dataDir = data.path});
  std::string error;
  // A constructor cannot use gtest's fatal asserts, so a failed load throws with the loader's
  // message.
  if (!engine().loadScene(file, error)) throw std::runtime_error(error);
}

}  // namespace swell::test
