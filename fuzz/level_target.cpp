// Level data as a designer or a broken download could hand it over: the bytes are one file,
// read as a scene and as a template (a level or a prefab) through the real loader, into a fresh
// engine that knows every game type and reads the shipped assets. A scene that loads has had its
// creation hooks run; a template that loads is played as the only level of the game scene, the
// way `swell-sim --level-file` tries one, since start hooks and the first frames are where odd
// but valid values bite. (A scene of its own may lack the game's managers that levels rely on.)
#include <string>

#include "app/level_override.h"
#include "app/registration.h"
#include "engine/data/assets.h"
#include "engine/data/level_loader.h"
#include "engine/frame/engine.h"
#include "engine/reflection/registry.h"
#include "fuzz_sandbox.h"
#include "fuzz_targets.h"

namespace swell::fuzz {

namespace {

void expectNamedError(const std::string& error, const std::string& file) {
  if (error.rfind(file + ": ", 0) != 0 && error.rfind("assets/", 0) != 0)
    broken("level", "a refused file gave an error that does not name it: \"" + error + "\"");
}

void play(Engine& engine) {
  for (int i = 0; i < 5; ++i) engine.frame(1.0 / 60.0);
}

}  // namespace

int levelTarget(const uint8_t* data, size_t size) {
  registerGameComponents(TypeRegistry::global());
  FuzzSandbox& sandbox = FuzzSandbox::get();
  std::string file = sandbox.write("level.json", data, size).string();
  EngineOptions options;
  options.assetFolders = gameAssetFolders();
  options.echoLog = false;
  {
    Engine engine(options);
    std::string error;
    if (!engine.loadScene(file, error)) expectNamedError(error, file);
  }
  {
    Engine engine(options);
    std::string error;
    if (TemplateRef tpl = loadTemplateFile(engine, file, error)) {
      if (!engine.loadScene(projectAssets() / "scenes" / "game.json", error))
        broken("level", "the game scene does not load: " + error);
      useLevelTemplate(engine, tpl);
      play(engine);
    } else {
      expectNamedError(error, file);
    }
  }
  return 0;
}

}  // namespace swell::fuzz
