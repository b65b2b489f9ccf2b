// Animation files as a designer's tool might write them: the bytes are read as an animator
// controller and as an animation clip in a copy of the shipped assets (clips name each other by
// path). What loads is played on the jointed figure for two seconds, since sampling odd keys,
// lengths and speeds is where a reader's checks matter, in a scene holding only the game scene's
// sound manager: clip events play the fight sounds through it, and the rest of the game scene
// would cost most of each run.
#include <string>

#include "app/registration.h"
#include "engine/animation/animation_system.h"
#include "engine/data/assets.h"
#include "engine/data/level_loader.h"
#include "engine/frame/engine.h"
#include "engine/reflection/registry.h"
#include "fuzz_sandbox.h"
#include "fuzz_targets.h"

namespace swell::fuzz {

namespace {

// The input is both files, so a controller's error may be about its clip: either name will do.
void expectNamedError(const std::string& error) {
  if (error.find("/fuzz.json: ") == std::string::npos)
    broken("animation", "a refused file gave an error that does not name it: \"" + error + "\"");
}

void playFigure(Engine& engine, FuzzSandbox& sandbox, const std::string& controller) {
  std::string level = R"({"template": "prefabs/figure.json", "overrides": [{"type": "Animator",
      "fields": {"controller": ")" +
                      controller + R"("}}]})";
  auto file =
      sandbox.write("figure.json", reinterpret_cast<const uint8_t*>(level.data()), level.size());
  std::string error;
  TemplateRef tpl = loadTemplateFile(engine, file, error);
  // Refused when the clip's tracks or curves do not fit the figure: a clean error, nothing to play.
  if (!tpl) return;
  instantiate(engine, *tpl);
  for (int i = 0; i < 8; ++i) engine.frame(0.25);
}

}  // namespace

int animationTarget(const uint8_t* data, size_t size) {
  registerGameComponents(TypeRegistry::global());
  FuzzSandbox& sandbox = FuzzSandbox::get();
  static const bool sceneWritten = [&] {
    Json game;
    std::string error;
    if (!readJsonFile(projectAssets() / "scenes" / "game.json", "game.json", game, error))
      broken("animation", error);
    Json scene = {
        {"objects", Json::array()}, {"physics", game["physics"]}, {"render", game["render"]}};
    for (const Json& o : game["objects"])
      if (o.value("name", "") == "Sound Manager") scene["objects"].push_back(o);
    std::string text = scene.dump();
    sandbox.write("assets/scenes/sound_only.json", reinterpret_cast<const uint8_t*>(text.data()),
                  text.size());
    return true;
  }();
  (void)sceneWritten;
  static const std::string clipController =
      R"({"parameters": {}, "layers": [{"default": "A", "states": {"A": {"clip": )"
      R"("animations/fuzz.json"}}, "transitions": []}]})";
  sandbox.write("assets/animators/fuzz_clip.json",
                reinterpret_cast<const uint8_t*>(clipController.data()), clipController.size());
  sandbox.write("assets/animators/fuzz.json", data, size);
  sandbox.write("assets/animations/fuzz.json", data, size);
  EngineOptions options;
  // The files written above, in front of the game's own data.
  options.assetFolders = gameAssetFolders(sandbox.root() / "assets");
  options.echoLog = false;
  std::string error;
  Engine engine(options);
  if (!engine.loadScene(sandbox.root() / "assets" / "scenes" / "sound_only.json", error))
    broken("animation", "the sound manager's scene does not load: " + error);
  AnimationSystem& animation = AnimationSystem::of(engine);
  if (animation.controller("animators/fuzz.json", error))
    playFigure(engine, sandbox, "animators/fuzz.json");
  else
    expectNamedError(error);
  error.clear();
  if (animation.clip("animations/fuzz.json", error))
    playFigure(engine, sandbox, "animators/fuzz_clip.json");
  else
    expectNamedError(error);
  return 0;
}

}  // namespace swell::fuzz
