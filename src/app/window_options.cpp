#include "app/window_options.h"

#include "app/analytics_url.h"
#include "app/flags.h"

namespace swell {

namespace {
constexpr std::string_view kWindowFlags[] = {"--screenshot", "--frames", "--input", "--data-dir",
                                             "--scene", "--level-file", "--screen", "--assets",
                                             "--analytics-url", "--record", "--dump",
                                             // The debug view.
                                             "--debug-view",
                                             // The contact sheet.
                                             "--contact-sheet", "--at-win",
                                             // Live reload.
                                             "--watch",
                                             // The render scale.
                                             "--render-scale"};

/// The contact sheet plays every level itself, from nothing saved, and draws it at --screen:
/// what would steer a played game has no place in it. An error names the first such flag.
bool checkContactSheetFlags(const FlagValues& v, std::string& error) {
  if (v.atWin && !v.contactSheet) {
    error = "--at-win goes with --contact-sheet FILE";
    return false;
  }
  if (!v.contactSheet) return true;
  const std::pair<const char*, bool> others[] = {
      {"--screenshot", v.screenshot.has_value()},
      {"--frames", v.frames.has_value()},
      {"--input", v.inputFile.has_value()},
      {"--record", v.recordFile.has_value()},
      {"--dump", v.dumpFile.has_value()},
      {"--level-file", v.levelFile.has_value()},
      {"--data-dir", v.dataDir.has_value()},
      {"--analytics-url", v.analyticsUrl.has_value()},
      {"--watch", v.watch},
      {"--render-scale", v.renderScale.has_value()},
  };
  for (auto& [name, given] : others)
    if (given) {
      error =
          std::string("--contact-sheet plays every level of the scene itself and takes no ") + name;
      return false;
    }
  return true;
}
}  // namespace

const char* windowUsage() {
  static const std::string usage = flagUsage("swell", kWindowFlags);
  return usage.c_str();
}

bool parseWindowOptions(const std::vector<std::string>& args, WindowOptions& o,
                        std::string& error) {
  FlagValues v;
  if (!parseFlags(args, kWindowFlags, v, error)) return false;
  o.screenshot = v.screenshot.value_or(o.screenshot);
  if (v.frames) o.frames = v.frames;
  o.inputFile = v.inputFile.value_or(o.inputFile);
  o.recordFile = v.recordFile.value_or(o.recordFile);
  o.dumpFile = v.dumpFile.value_or(o.dumpFile);
  o.dataDir = v.dataDir.value_or(o.dataDir);
  o.scene = v.scene.value_or(o.scene);
  o.levelFile = v.levelFile.value_or(o.levelFile);
  if (v.screen) {
    o.width = v.screen->first;
    o.height = v.screen->second;
  }
  o.assets = v.assets.value_or(o.assets);
  o.analyticsUrl = v.analyticsUrl.value_or(o.analyticsUrl);
  o.debugView = o.debugView || v.debugView;
  o.contactSheet = v.contactSheet.value_or(o.contactSheet);
  o.atWin = o.atWin || v.atWin;
  o.help = o.help || v.help;
  o.watch = o.watch || v.watch;
  if (v.renderScale) o.renderScale = v.renderScale;
  if (!o.help && o.watch && o.levelFile.empty()) {
    error = "--watch needs --level-file PATH: it loads that level again when its files change";
    return false;
  }
  // A screenshot is one picture on a fixed clock; a watched level plays until the window closes.
  if (!o.help && o.watch && !o.screenshot.empty()) {
    error = "--watch does not take --screenshot: a watched level plays until the window closes";
    return false;
  }
  // A screenshot is the same picture on every machine; a scale that follows the machine's speed
  // would make it depend on how busy the machine was.
  if (!o.help && !o.screenshot.empty() && o.renderScale == 0.0) {
    error =
        "--screenshot takes a fixed --render-scale (0.1 to 1), not auto: the same run gives "
        "the same picture";
    return false;
  }
  if (!o.help && !checkContactSheetFlags(v, error)) return false;
  // A sheet sends nothing anywhere, whatever the environment names.
  if (!o.contactSheet.empty()) return true;
  return o.help || analyticsUrlFromEnvironment(o.analyticsUrl, error);
}

}  // namespace swell
