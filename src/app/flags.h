// The command-line flags of swell and swell-sim, in one table: a flag has one name, takes its
// value the same way (`--flag value` or `--flag=value`) and checks it the same way in both
// programs. Each program lists the flags it takes; the usage line is written from that list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace swell {

/// What the flags given said; unset for a flag not given.
struct FlagValues {
  std::optional<std::string> scene, levelFile, inputFile, dataDir, dumpFile, assets, analyticsUrl,
      screenshot;
  // The level data schema.
  std::optional<std::string> schemaFile;
  // Input scripts: recording a played session.
  std::optional<std::string> recordFile;
  // The debug view: shown from the start.
  bool debugView = false;
  std::optional<int> frames;
  std::optional<double> fps;
  std::optional<std::pair<int, int>> screen;  // width, height in pixels
  std::optional<uint64_t> seed;
  std::vector<std::pair<std::string, int>> settings;  // every --set, in order
  std::vector<int> dumpAt;
  // The frame profiler's trace.
  std::optional<std::string> traceFile;
  bool quiet = false;
  // swell-solve: the solver.
  std::optional<double> budget;  // simulated seconds of play
  std::optional<std::string> out;
  std::optional<int> plays, jobs;
  bool all = false;
  // The contact sheet: every level's picture in one PNG.
  std::optional<std::string> contactSheet;
  bool atWin = false;
  // Live reload: play the level again whenever one of its files changes.
  bool watch = false;
  // The window's render scale: a fixed share of the screen's pixels, or 0 for "auto".
  std::optional<double> renderScale;
  /// --help or -h, which every program takes.
  bool help = false;
};

struct Flag {
  std::string_view name;
  /// What the usage line calls its value ("N", "PATH"); empty for a flag that takes none.
  std::string_view value;
  /// Meant to be given more than once, each adding one (the usage line says "...").
  bool repeats = false;
  /// Checks the value and writes it to `out`; false with one line in `error` naming the flag.
  bool (*read)(const std::string& value, FlagValues& out, std::string& error) = nullptr;
};

/// The flag of that name; nullptr when no program has it.
const Flag* findFlag(std::string_view name);

/// The smallest and largest screen side, in pixels, for the window and the headless screen alike:
/// below 16 a side a picture of the game shows nothing recognisable, and 16384 is the largest
/// framebuffer OpenGL ES drivers commonly draw.
constexpr int kMinScreenSide = 16;
constexpr int kMaxScreenSide = 16384;

/// Reads the arguments (without the program name) against the flags named in `accepted`. An
/// unknown argument, a missing or empty value, a value given to a flag that takes none and a
/// value that fails its check are errors: false with one line in `error`.
bool parseFlags(const std::vector<std::string>& args, std::span<const std::string_view> accepted,
                FlagValues& out, std::string& error);

/// "usage: PROGRAM [--flag VALUE] ...", wrapped under the program's name.
std::string flagUsage(std::string_view program, std::span<const std::string_view> accepted);

}  // namespace swell
