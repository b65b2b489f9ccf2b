/*
 * Builds a playable game scene as JSON text, writes it with its levels, prefab and clips into a
 * temporary folder, and loads it into a test engine. Pointer calls do not touch the input
 * directly: they queue small functions, which the engine's input hook runs in the order queued
 * once a frame is run. A test therefore constructs the game, queues input, steps frames, and only
 * then looks at objects or counts sounds.
 */
#include "aim/beam_fixture.h"

#include "engine/audio/test_wav.h"
#include "engine/objects/scene.h"

namespace swell::test {

// `scale` and `extra` are pasted in as raw JSON, so `scale` must be a complete array and `extra`,
// which directly follows the box's closing brace, must start with a comma. The tag is quoted here
// without escaping.
std::string boxLevel(const std::string& scale, float mass, const std::string& extra,
                     const std::string& tag, int layer, bool withZone) {
  // A far-away goal zone nothing reaches keeps the level in play; without it the level has no
  // goals and is won in its first frame.
  std::string zone = withZone ? R"(, {"id": "zone", "name": "Zone", "position": [30, 0, 0],
      "components": [{"type": "BoxCollider", "isTrigger": true}, {"type": "CheckBox", "usingTrigger": true,
        "objectWithTag": "ResizableObject"}]})"
                              : "";
  // The goal's reference and the zone object both depend on `withZone`, so no reference is left
  // pointing at a zone that was not written. The std::string around the conditional is needed
  // because two string literals cannot be joined with +.
  return R"({"name": "Level", "components": [{"type": "Level", "TriggerObject": true, "checkBoxes": [)" +
         std::string(withZone ? R"({"ref": "zone"})" : "") + R"(]}],
    "children": [{"name": "Box", "tag": ")" +
         tag + R"(", "layer": )" + std::to_string(layer) + R"(, "scale": )" + scale + R"(,
      "components": [{"type": "Rigidbody", "mass": )" +
         std::to_string(mass) + R"(, "useGravity": false},
        {"type": "BoxCollider"}, {"type": "MeshRenderer"}]})" +
         extra + zone + "]}";
}

// `fps` only sets how `frames` steps the engine; the scene's own targetFrameRate stays 60 whatever
// the test picks.
BeamGame::BeamGame(BeamOptions o) : fps_(o.fps) {
  if (o.levels.empty()) o.levels.push_back(boxLevel());
  writeWav(dir.path, "sounds/laser.wav", 0.05);
  writeWav(dir.path, "sounds/charge.wav", 0.05);
  // The scene text below does not name this clip; it is there for options that name it in their
  // own JSON.
  writeWav(dir.path, "sounds/refuse.wav", 0.05);
  writeFile(dir.path, "prefabs/laser.json",
            R"({"name": "Laser", "components": [{"type": "LineRenderer"}, {"type": "Laser"}]})");
  std::string list;
  // File names count from 1 while the index counts from 0. Two levels give the list
  // "levels/level_1.json", "levels/level_2.json", with the comma written before every entry but
  // the first.
  for (size_t i = 0; i < o.levels.size(); ++i) {
    std::string path = "levels/level_" + std::to_string(i + 1) + ".json";
    writeFile(dir.path, path, o.levels[i]);
    list += (i ? ", \"" : "\"") + path + "\"";
  }
  // `beamFields` lands just before the brace closing the EnlargeLight component, so its text may
  // also close that component and open another beside it, leaving the last brace off.
  std::string scene =
      R"({"objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
    {"name": "GameManager", "components": [{"type": "GameManager", "controlMechanic": ")" +
      o.mechanic + R"(", "targetFrameRate": 60}]},
    {"id": "left", "name": "ConfettiLeft", "active": false, "components": [{"type": "ParticleSystem"}]},
    {"id": "right", "name": "ConfettiRight", "active": false, "components": [{"type": "ParticleSystem"}]},
    {"name": "LevelsManager", "components": [{"type": "LevelsManager", "currentLevel": 1,
      "LevelsList": [)" +
      list + R"(], "confettiLeft": {"ref": "left"}, "confettiRight": {"ref": "right"}}]},
    {"id": "sounds", "name": "Sound Manager", "components": [{"type": "SoundManager", "bgmSource": {"ref": "bgm"}, "sfxSource": {"ref": "sfx"}}],
      "children": [{"id": "bgm", "name": "Music", "components": [{"type": "AudioSource"}]},
                   {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]}]},
    {"name": "HUD", "components": [)" +
      std::string(o.canvas ? R"({"type": "CanvasScaler", "referenceResolution": [1080, 2340]})"
                           : "") +
      R"(], "children": [)" + o.hudChildren + R"(
      {"id": "cross", "name": "Crosshair", "position": [540, 1170, 0],
        "components": [{"type": "Image", "raycastTarget": false, "sprite": "sprites/crosshair.png"}],
        "children": [{"id": "no", "name": "No", "active": false}]},
      {"id": "bar", "name": "ChargeBar", "position": [540, 2000, 0], "components": [{"type": "Image", "raycastTarget": false}]},
      {"id": "label", "name": "LevelText", "position": [540, 2200, 0], "components": [{"type": "Text"}]},
      {"id": "win", "name": "WinMenu", "children": [
        {"name": "Next", "position": [540, 900, 0], "components": [{"type": "Image", "size": [400, 150]},
          {"type": "Button", "onClick": {"target": {"ref": "hud"}, "component": "UIManager", "operation": "NextLevel"}}]}]},
      {"id": "lose", "name": "LoseMenu", "children": [
        {"name": "Restart", "position": [980, 2240, 0], "components": [{"type": "Image", "size": [120, 120]},
          {"type": "Button", "onClick": {"target": {"ref": "hud"}, "component": "UIManager", "operation": "RestartLevel"}}]}]}
    ]},
    {"id": "hud", "name": "UIManager", "components": [{"type": "UIManager", "crossHair": {"ref": "cross"},
      "yDistanceFromCursor": )" +
      std::to_string(o.yDistanceFromCursor) + R"(, "movingSpeed": )" +
      std::to_string(o.movingSpeed) + R"(, "changeCrosshairOnShoot": )" +
      (o.changeCrosshairOnShoot ? "true" : "false") + R"(, "scaleDragWithCanvas": )" +
      (o.scaleDragWithCanvas ? "true" : "false") +
      (o.hideBarOnWin ? R"(, "hiddenOnWin": [{"ref": "bar"}])" : "") +
      R"(, "normalCrosshair": "sprites/crosshair.png", "shootingCrosshair": "sprites/crosshair_shoot.png",
      "progressBar": {"ref": "bar"}, "winMenu": {"ref": "win"}, "loseMenu": {"ref": "lose"}, "levelText": {"ref": "label"})" +
      o.hudFields + R"(}]},
    {"id": "spawn", "name": "BeamSpawn", "position": [0, -3, -8]},
    {"name": "Beam", "components": [{"type": "EnlargeLight", "resizableTag": "ResizableObject", "scaleFactor": 1,
      "laserPrefab": "prefabs/laser.json", "spawnPoint": {"ref": "spawn"}, "chargingAmount": )" +
      std::to_string(o.chargingAmount) + R"(, "chargingStep": )" + std::to_string(o.chargingStep) +
      R"(,
      "chargeSound": {"clip": "sounds/charge.wav"}, "ShootingSound": {"clip": "sounds/laser.wav"})" +
      o.beamFields + R"(}]}
  ]})";
  // Runs after the fixture's own clips, prefab and levels are written, and before the scene file
  // is written and loaded.
  if (o.files) o.files(dir.path);
  auto file = writeFile(dir.path, "scenes/game.json", scene);
  engine_ = std::make_unique<TestEngine>(TestEngineOptions{.assets = {dir.path}});
  std::string error;
  // Throwing here stops the test with the loader's message, before it can work on a scene that did
  // not load.
  if (!engine().loadScene(file, error)) throw std::runtime_error(error);
  // The hook captures `this`, so the game must stay at the address where it was built.
  engine().onInput = [this] {
    for (auto& f : pending_) f(engine().input());
    // Clearing delivers each event once: after a press and `frames(15)`, the first input call
    // takes the press and later ones find the queue empty. A press and release queued with no
    // frame between them arrive together.
    pending_.clear();
  };
}

void BeamGame::press(Vec2 at) {
  // The point is captured by value because the function runs after this call has returned.
  pending_.push_back([at](Input& in) { in.pointerPress(at); });
}
void BeamGame::move(Vec2 at) {
  pending_.push_back([at](Input& in) { in.pointerMove(at); });
}
void BeamGame::release() {
  pending_.push_back([](Input& in) { in.pointerRelease(); });
}

// Throws on an unknown path, so callers can use the reference without a null check.
SceneObject& BeamGame::find(const std::string& path) {
  SceneObject* o = engine().scene().findByPath(path);
  if (!o) throw std::runtime_error("no object " + path);
  return *o;
}

int BeamGame::plays(const std::string& clip) const {
  int n = 0;
  // The "op" test comes first so that "clip" is only read from entries that record a play. The
  // count runs from the start of the trace, so a test interested in one stretch compares two
  // readings.
  for (auto& e : (**engine_).trace("sounds"))
    if (!e.contains("op") && e["clip"] == clip) ++n;
  return n;
}

}  // namespace swell::test
