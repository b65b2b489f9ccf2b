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
  /// --screen was given; without it a run plays on the screen its input script names.
  bool screenGiven = false;
  /// --frames was given; without it a script that carries its frames' durations plays them all.
  bool framesGiven = false;
  std::string inputFile;
  /// Writes the input fed to the game as an input script here when the session ends.
  std::string recordFile;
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
  /// Runs again whenever the level file, a file it uses or the input script changes, until
  /// stopped (SIGINT, SIGTERM).
  bool watch = false;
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

/// An input script: the events, and what a recording of a played session adds to them.
struct InputScript {
  std::vector<InputEvent> events;
  /// "screen": the screen the positions were written for; unset, the run's own.
  std::optional<std::pair<int, int>> screen;
  /// "durations": each frame's real duration from frame 1, in whole microseconds; frames past
  /// the list run on the fixed clock.
  std::vector<int64_t> durations;
  /// "settings": settings-store values written before the start, as --set writes them.
  std::vector<std::pair<std::string, int>> settings;

  /// A duration of the list in seconds, the same double wherever it is read.
  static double seconds(int64_t micros) { return double(micros) / 1e6; }
};

/// The longest frame a script may carry: a minute, far past any frame the game simulates whole.
constexpr int64_t kMaxFrameMicros = 60'000'000;

/// Parses an input script {"events": [...]}; events come back in frame order (stable). The
/// named types and operations of "call" events are checked against the type registry.
bool parseInputScript(const std::string& text, const std::string& fileName, InputScript& out,
                      std::string& error);
/// The events alone.
bool parseInputScript(const std::string& text, const std::string& fileName,
                      std::vector<InputEvent>& out, std::string& error);
/// The script as text, one event a line; parseInputScript reads it back as it was.
std::string writeInputScript(const InputScript& script);

}  // namespace swell
