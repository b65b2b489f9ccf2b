// Command line and input script of swell-sim, the headless runner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/reflection/json.h"
#include "engine/util/math.h"

namespace swell {

struct SimOptions {
  std::string scene;      // empty: scenes/game.json of the data folders
  std::string levelFile;  // a template tried as the only level
  int frames = 300;
  std::optional<double> fps;  // unset: follow the game's target frame rate (60 for -1)
  int screenWidth = 1080;
  int screenHeight = 2340;
  std::string inputFile;
  std::vector<std::pair<std::string, int>> settings;
  std::string dataDir;  // empty: a new temporary folder, removed at exit
  /// No data folder at all: the settings and the analytics outbox stay in memory (the solver's
  /// many short plays, which keep nothing and make no folder each).
  bool memoryOnly = false;
  uint64_t seed = 0;
  std::string dumpFile;  // "-" for standard output
  std::vector<int> dumpAt;
  std::string assets;  // searched before the game's own data folders (gameAssetFolders)
  /// The analytics collector (--analytics-url, else SWELL_ANALYTICS_URL); empty: none.
  std::string analyticsUrl;
  /// Where to write the JSON Schema of level data instead of running; "-" for standard output.
  std::string schemaFile;
  /// Where the frame profiler's trace goes (Chrome trace events); empty: the profiler stays off.
  std::string traceFile;
  bool quiet = false;
  bool help = false;
  /// A game being played: the sound device opens.
  bool live = false;
  /// Keeps the log's lines and the sound and analytics records for reading back (tests); a run
  /// with a dump always keeps them, since the dump writes them.
  bool record = false;
};

/// Parses the arguments (without the program name). On a bad argument returns false with one
/// line in `error`.
bool parseSimOptions(const std::vector<std::string>& args, SimOptions& out, std::string& error);
const char* simUsage();

struct InputEvent {
  enum class Kind { PointerDown, PointerMove, PointerUp, Key, Call };
  int frame = 1;
  Kind kind = Kind::PointerDown;
  Vec2 at{0.0f};
  int key = 0;
  std::string type;       // for Call: component type
  std::string operation;  // for Call: its operation
  Json arg;               // for Call: optional argument
};

/// Parses an input script {"events": [...]}; events come back in frame order (stable). The
/// named types and operations of "call" events are checked against the type registry.
bool parseInputScript(const std::string& text, const std::string& fileName,
                      std::vector<InputEvent>& out, std::string& error);

}  // namespace swell
