/*
 * Looks up the shipped levels in the game scene and gives tests engines, temporary folders and
 * scenes made from text. The level lookups share one list, read once per process, so they agree on
 * numbers that start at 1. The component types have to be registered before an engine is built,
 * which engineOptions does while TestEngine initialises its member.
 */
#include "support/test_engine.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "app/registration.h"

namespace swell::test {

namespace fs = std::filesystem;

namespace {
const std::vector<std::string>& shippedLevelList() {
  static const std::vector<std::string> list = [] {
    std::ifstream in(projectAssets() / "scenes" / "game.json");
    // A missing or broken file parses to a discarded value, which is neither object nor array, so
    // the list comes out empty and no exception is thrown.
    Json scene = Json::parse(in, nullptr, /*allow_exceptions=*/false);
    // The list sits on the LevelsManager component, wherever the scene puts its object.
    std::vector<std::string> found;
    std::function<void(const Json&)> walk = [&](const Json& j) {
      if (j.is_object()) {
        if (j.value("type", "") == "LevelsManager" && j.contains("LevelsList")) {
          // Should the scene hold several such components, the last one walked supplies the list.
          found.clear();
          // An entry that is not a string keeps its place as an empty name, so the levels after it
          // keep their numbers.
          for (const Json& entry : j["LevelsList"])
            found.push_back(entry.is_string() ? entry.get<std::string>() : std::string());
        }
        for (auto& [key, value] : j.items()) walk(value);
      } else if (j.is_array()) {
        for (const Json& value : j) walk(value);
      }
    };
    walk(scene);
    return found;
  }();
  return list;
}
}  // namespace

int shippedLevelCount() {
  return int(shippedLevelList().size());
}

int levelNumber(const std::string& stem) {
  const auto& list = shippedLevelList();
  for (size_t i = 0; i < list.size(); ++i)
    if (fs::path(list[i]).stem() == stem) return int(i + 1);
  return 0;
}

fs::path shippedLevelFile(int level) {
  const auto& list = shippedLevelList();
  if (level < 1 || level > int(list.size())) return {};
  return projectAssets() / list[size_t(level - 1)];
}

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "swell-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X characters, so the path is taken from tmpl only
  // afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // With an error code the removal does not throw on a file it cannot delete; an exception leaving
  // a destructor would end the process.
  fs::remove_all(path, ec);
}

static EngineOptions engineOptions(const TestEngineOptions& o) {
  registerGameComponents(TypeRegistry::global());
  EngineOptions e;
  e.assetFolders = o.assets;
  e.dataDir = o.dataDir;
  e.seed = o.seed;
  e.analyticsUrl = o.analyticsUrl;
  e.echoLog = false;
  e.record = true;
  return e;
}

TestEngine::TestEngine(TestEngineOptions o) : engine(engineOptions(o)) {}

void TestEngine::frames(int n, double fps) {
  // Time passes only by these steps: 30 frames at 60 fps move the engine on by half a second,
  // however long they take to run.
  for (int i = 0; i < n; ++i) engine.frame(1.0 / fps);
}

bool TestEngine::logged(const std::string& line) const {
  auto& l = log();
  return std::find(l.begin(), l.end(), line) != l.end();
}

bool loadSceneText(Engine& engine, const std::string& json, std::string& error) {
  TempDir dir;
  fs::path file = dir.path / "scene.json";
  // The unnamed stream closes at the end of this statement, so the text is on file before
  // loadScene opens it. The folder goes when the function returns, so the path serves for this
  // load only.
  std::ofstream(file) << json;
  return engine.loadScene(file, error);
}

bool loadSceneText(Engine& engine, const std::string& json) {
  std::string error;
  return loadSceneText(engine, json, error);
}

fs::path writeFile(const fs::path& dir, const std::string& relative, const std::string& text) {
  fs::path p = dir / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
  return p;
}

}  // namespace swell::test
