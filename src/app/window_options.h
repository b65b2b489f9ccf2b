// Command line of swell, the game in a window. The game itself needs no flags; these are for
// tests, benchmarks and bug reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swell {

struct WindowOptions {
  /// Write the last frame as a PNG here and quit; the run is then on swell-sim's fixed clock,
  /// off the screen, in a hidden window.
  std::string screenshot;
  /// Quit after this many frames (a screenshot run takes 60 when not told).
  std::optional<int> frames;
  std::string inputFile;
  /// Writes the player's input as an input script here when the game quits.
  std::string recordFile;
  /// Writes a dump of the last frame, as swell-sim's --dump, when the game quits.
  std::string dumpFile;
  std::string dataDir;  // empty: SDL's preferences folder (a screenshot: a fresh one)
  std::string scene;    // empty: scenes/game.json of the data folders
  std::string levelFile;
  std::string assets;  // searched before the game's own data folders (gameAssetFolders)
  /// The analytics collector (--analytics-url, else SWELL_ANALYTICS_URL); empty: none.
  std::string analyticsUrl;
  /// The window's size in screen coordinates; in a screenshot run, the picture's in pixels.
  int width = 540;
  int height = 1170;
  /// The debug view (F3) shown from the first frame.
  bool debugView = false;
  /// Writes a PNG of every level of the scene, each as a labelled thumbnail, instead of playing.
  std::string contactSheet;
  /// The contact sheet shows each level one second after its shipped solution wins.
  bool atWin = false;
  bool help = false;
  /// Loads the level again whenever one of its files changes (--level-file only).
  bool watch = false;
  /// The share of the screen's width and height the 3D scene is drawn at (the HUD is always at
  /// full size); 0 follows the frame time (--render-scale auto). Unset: auto in the window, 1 in
  /// a screenshot, whose picture must not depend on how fast the machine is.
  std::optional<double> renderScale;

  int framesToRun() const { return frames.value_or(60); }
};

/// Parses the arguments (without the program name). On a bad argument returns false with one
/// line in `error`.
bool parseWindowOptions(const std::vector<std::string>& args, WindowOptions& out,
                        std::string& error);
const char* windowUsage();

}  // namespace swell
