// Test support: an engine with a clock the test controls, quiet, keeping its log and traces.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/data/assets.h"
#include "engine/data/level_loader.h"
#include "engine/frame/engine.h"
#include "engine/reflection/registry.h"

namespace swell::test {

inline std::filesystem::path fixtures() {
  return SWELL_TEST_FIXTURES;
}
/// The checked-in data folder, for reading its files by path.
inline std::filesystem::path projectAssets() {
  return SWELL_ASSETS_DIR;
}
/// The game's data as the game finds it: the checked-in files, then the generated ones.
inline std::vector<std::filesystem::path> gameAssets() {
  return gameAssetFolders();
}

/// How many levels the shipped game scene lists: suites over every level follow the list.
int shippedLevelCount();
/// The level file the game scene lists at `level` (from 1), empty past the list: a level's
/// number is its place in the list, not the number in its file's name.
std::filesystem::path shippedLevelFile(int level);
/// The place in the game scene's list of the level file `stem` ("level_27"), 0 when unlisted:
/// a test about one level names its file, and follows it wherever the list puts it.
int levelNumber(const std::string& stem);

/// A fresh temporary folder, removed with the object.
struct TempDir {
  TempDir();
  ~TempDir();
  std::filesystem::path path;
};

struct TestEngineOptions {
  /// The data folders, searched in order: the test's own files, or gameAssets().
  std::vector<std::filesystem::path> assets = {fixtures()};
  std::filesystem::path dataDir;
  uint64_t seed = 0;
  /// The analytics collector's base URL; empty: events stay in the outbox.
  std::string analyticsUrl;
};

class TestEngine {
 public:
  explicit TestEngine(TestEngineOptions o = {});
  Engine& operator*() { return engine; }
  Engine* operator->() { return &engine; }

  /// Runs `n` frames of 1/fps seconds each.
  void frames(int n, double fps = 60.0);
  const std::vector<std::string>& log() const { return engine.log().lines(); }
  bool logged(const std::string& line) const;

  Engine engine;
};

/// The game's sound manager with its music and effects sources, as a scene object for a test
/// scene's "objects" list.
inline const char* kSoundManagerObject = R"({"name": "Sound Manager",
  "components": [{"type": "SoundManager", "bgmSource": {"ref": "bgm"}, "sfxSource": {"ref": "sfx"}}],
  "children": [{"id": "bgm", "name": "Music", "components": [{"type": "AudioSource"}]},
               {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]}]})";

/// Loads a scene given as JSON text; the error (if any) goes to `error`.
bool loadSceneText(Engine& engine, const std::string& json, std::string& error);
/// The same, for a test that looks only at whether it loaded.
bool loadSceneText(Engine& engine, const std::string& json);
/// Writes `text` to a file below `dir` (parent folders made) and returns its path.
std::filesystem::path writeFile(const std::filesystem::path& dir, const std::string& relative,
                                const std::string& text);

}  // namespace swell::test
