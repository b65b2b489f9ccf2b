#include "app/window_options.h"

#include <charconv>
#include <filesystem>

#include "app/analytics_url.h"

namespace swell {

const char* windowUsage() {
  return "usage: swell [--screenshot PATH] [--frames N] [--input FILE] [--data-dir DIR]\n"
         "             [--scene PATH] [--level-file PATH] [--screen WxH] [--assets DIR]\n"
         "             [--analytics-url URL]\n";
}

namespace {

bool parseInt(const std::string& s, int& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

bool parseWindowOptions(const std::vector<std::string>& args, WindowOptions& o,
                        std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i], value;
    bool inlineValue = false;
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      inlineValue = true;
    }
    auto take = [&](std::string& v) {
      if (inlineValue) {
        v = value;
      } else if (i + 1 < args.size() && !args[i + 1].empty()) {
        v = args[++i];
      } else {
        error = a + " needs a value";
        return false;
      }
      if (v.empty()) error = a + " needs a value";
      return !v.empty();
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      if (inlineValue) {
        error = a + " takes no value";
        return false;
      }
      o.help = true;
    } else if (a == "--screenshot") {
      if (!take(o.screenshot)) return false;
    } else if (a == "--input") {
      if (!take(o.inputFile)) return false;
    } else if (a == "--data-dir") {
      if (!take(o.dataDir)) return false;
    } else if (a == "--scene") {
      if (!take(o.scene)) return false;
    } else if (a == "--level-file") {
      if (!take(o.levelFile)) return false;
    } else if (a == "--assets") {
      if (!take(o.assets)) return false;
    } else if (a == "--analytics-url") {
      if (!take(o.analyticsUrl) || !checkAnalyticsUrlFlag(o.analyticsUrl, error)) return false;
    } else if (a == "--frames") {
      if (!take(v)) return false;
      int n = 0;
      if (!parseInt(v, n) || n < 1) {
        error = "--frames takes a whole number of at least 1, not \"" + v + "\"";
        return false;
      }
      o.frames = n;
    } else if (a == "--screen") {
      if (!take(v)) return false;
      auto x = v.find('x');
      int w = 0, h = 0;
      if (x == std::string::npos || !parseInt(v.substr(0, x), w) || !parseInt(v.substr(x + 1), h) ||
          w < 16 || h < 16 || w > 16384 || h > 16384) {
        error = "--screen takes WIDTHxHEIGHT from 16 to 16384 (like 540x1170), not \"" + v + "\"";
        return false;
      }
      o.width = w;
      o.height = h;
    } else {
      error = "unknown argument \"" + args[i] + "\"";
      return false;
    }
  }
  if (!o.screenshot.empty()) {
    std::error_code ec;
    auto folder = std::filesystem::absolute(o.screenshot, ec).parent_path();
    if (ec || !std::filesystem::is_directory(folder, ec)) {
      error =
          "--screenshot " + o.screenshot + ": the folder " + folder.string() + " does not exist";
      return false;
    }
  }
  return o.help || analyticsUrlFromEnvironment(o.analyticsUrl, error);
}

}  // namespace swell
