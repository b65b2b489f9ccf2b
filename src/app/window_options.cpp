#include "app/window_options.h"

#include "app/analytics_url.h"
#include "app/flags.h"

namespace swell {

namespace {
constexpr std::string_view kWindowFlags[] = {"--screenshot", "--frames", "--input", "--data-dir",
                                             "--scene", "--level-file", "--screen", "--assets",
                                             "--analytics-url", "--record", "--dump",
                                             // Live reload.
                                             "--watch"};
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
  o.help = o.help || v.help;
  o.watch = o.watch || v.watch;
  if (o.watch && o.levelFile.empty()) {
    error = "--watch needs --level-file PATH: it loads that level again when its files change";
    return false;
  }
  // A screenshot is one picture on a fixed clock; a watched level plays until the window closes.
  if (o.watch && !o.screenshot.empty()) {
    error = "--watch does not take --screenshot: a watched level plays until the window closes";
    return false;
  }
  return o.help || analyticsUrlFromEnvironment(o.analyticsUrl, error);
}

}  // namespace swell
