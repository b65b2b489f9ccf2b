#include "app/sim_options.h"

#include <algorithm>
#include <charconv>

#include "app/analytics_url.h"
#include "engine/input.h"
#include "engine/registry.h"

namespace swell {

const char* simUsage() {
  return "usage: swell-sim [--scene PATH] [--level-file PATH] [--frames N] [--fps F]\n"
         "                 [--screen WxH] [--input FILE] [--set KEY=INT ...] [--data-dir DIR]\n"
         "                 [--seed S] [--dump FILE|-] [--dump-at N,M,...] [--assets DIR]\n"
         "                 [--analytics-url URL] [--quiet]\n";
}

namespace {

template <class T>
bool parseNumber(const std::string& s, T& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

bool parseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

}  // namespace

bool parseSimOptions(const std::vector<std::string>& args, SimOptions& o, std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    std::string value;
    bool hasInline = false;
    if (a.rfind("--", 0) == 0) {
      auto eq = a.find('=');
      if (eq != std::string::npos) {
        value = a.substr(eq + 1);
        a = a.substr(0, eq);
        hasInline = true;
      }
    }
    auto take = [&](std::string& v) {
      if (hasInline) {
        v = value;
        return true;
      }
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    auto flag = [&]() {
      if (hasInline) {
        error = a + " takes no value";
        return false;
      }
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      if (!flag()) return false;
      o.help = true;
    } else if (a == "--quiet") {
      if (!flag()) return false;
      o.quiet = true;
    } else if (a == "--scene") {
      if (!take(o.scene)) return false;
    } else if (a == "--level-file") {
      if (!take(o.levelFile)) return false;
    } else if (a == "--input") {
      if (!take(o.inputFile)) return false;
    } else if (a == "--data-dir") {
      if (!take(o.dataDir)) return false;
    } else if (a == "--dump") {
      if (!take(o.dumpFile)) return false;
    } else if (a == "--assets") {
      if (!take(o.assets)) return false;
    } else if (a == "--analytics-url") {
      if (!take(o.analyticsUrl) || !checkAnalyticsUrlFlag(o.analyticsUrl, error)) return false;
    } else if (a == "--frames") {
      if (!take(v)) return false;
      if (!parseNumber(v, o.frames) || o.frames < 1) {
        error = "--frames takes a whole number of at least 1, not \"" + v + "\"";
        return false;
      }
    } else if (a == "--fps") {
      if (!take(v)) return false;
      double f;
      if (!parseDouble(v, f) || f <= 0.0 || f > 100000.0) {
        error = "--fps takes a positive number of frames per second, not \"" + v + "\"";
        return false;
      }
      o.fps = f;
    } else if (a == "--screen") {
      if (!take(v)) return false;
      auto x = v.find('x');
      int w = 0, h = 0;
      if (x == std::string::npos || !parseNumber(v.substr(0, x), w) ||
          !parseNumber(v.substr(x + 1), h) || w < 1 || h < 1 || w > 100000 || h > 100000) {
        error = "--screen takes WIDTHxHEIGHT in pixels (like 1080x2340), not \"" + v + "\"";
        return false;
      }
      o.screenWidth = w;
      o.screenHeight = h;
    } else if (a == "--set") {
      if (!take(v)) return false;
      auto eq = v.find('=');
      int n = 0;
      if (eq == std::string::npos || eq == 0 || !parseNumber(v.substr(eq + 1), n)) {
        error = "--set takes KEY=INTEGER (like CurrentLevel=3), not \"" + v + "\"";
        return false;
      }
      o.settings.emplace_back(v.substr(0, eq), n);
    } else if (a == "--seed") {
      if (!take(v)) return false;
      if (!parseNumber(v, o.seed)) {
        error = "--seed takes a whole number, not \"" + v + "\"";
        return false;
      }
    } else if (a == "--dump-at") {
      if (!take(v)) return false;
      size_t start = 0;
      while (true) {
        auto comma = v.find(',', start);
        std::string part = v.substr(start, comma == std::string::npos ? comma : comma - start);
        int n = 0;
        if (!parseNumber(part, n) || n < 1) {
          error = "--dump-at takes frame numbers from 1, separated by commas, not \"" + v + "\"";
          return false;
        }
        o.dumpAt.push_back(n);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      error = "unknown argument \"" + args[i] + "\"";
      return false;
    }
  }
  for (int f : o.dumpAt)
    if (f > o.frames) {
      error = "--dump-at " + std::to_string(f) + " is after the last frame (" +
              std::to_string(o.frames) + ")";
      return false;
    }
  if (!o.dumpAt.empty() && o.dumpFile.empty()) {
    error = "--dump-at needs --dump FILE";
    return false;
  }
  std::sort(o.dumpAt.begin(), o.dumpAt.end());
  o.dumpAt.erase(std::unique(o.dumpAt.begin(), o.dumpAt.end()), o.dumpAt.end());
  return o.help || analyticsUrlFromEnvironment(o.analyticsUrl, error);
}

bool parseInputScript(const std::string& text, const std::string& fileName,
                      std::vector<InputEvent>& out, std::string& error) {
  Json j;
  std::string where, what;
  if (!parseJsonStrict(text, j, where, what)) {
    error = fileName + ": " + where + ": " + what;
    return false;
  }
  auto fail = [&](const std::string& pointer, const std::string& msg) {
    error = fileName + ": " + pointer + ": " + msg;
    return false;
  };
  if (!j.is_object()) return fail("/", "an input script is an object {\"events\": [...]}");
  for (auto& [k, v] : j.items())
    if (k != "events") return fail("/" + k, "unknown key \"" + k + "\"");
  if (!j.contains("events") || !j["events"].is_array())
    return fail("/events", "expected an array of events");
  out.clear();
  const Json& events = j["events"];
  for (size_t i = 0; i < events.size(); ++i) {
    std::string at = "/events/" + std::to_string(i);
    const Json& e = events[i];
    if (!e.is_object()) return fail(at, "expected an event object");
    InputEvent ev;
    int kinds = 0;
    for (auto& [k, v] : e.items()) {
      std::string p = at + "/" + k;
      if (k == "frame") {
        if (!jsonIntegerAs(v, ev.frame) || ev.frame < 1)
          return fail(p, "the frame is a whole number from 1");
      } else if (k == "pointer") {
        ++kinds;
        std::string s = v.is_string() ? v.get<std::string>() : "";
        if (s == "down")
          ev.kind = InputEvent::Kind::PointerDown;
        else if (s == "move")
          ev.kind = InputEvent::Kind::PointerMove;
        else if (s == "up")
          ev.kind = InputEvent::Kind::PointerUp;
        else
          return fail(p, "the pointer goes \"down\", \"move\" or \"up\"");
      } else if (k == "at") {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
          return fail(p, "expected a screen position [x, y] in pixels");
        for (int i = 0; i < 2; ++i)
          if (!jsonNumberAs(v[i], ev.at[i]))
            return fail(p + "/" + std::to_string(i), "number out of range");
      } else if (k == "key") {
        ++kinds;
        ev.kind = InputEvent::Kind::Key;
        ev.key = v.is_string() ? keyCodeFromName(v.get<std::string>()) : -1;
        if (ev.key < 0) return fail(p, "unknown key name " + v.dump());
      } else if (k == "call") {
        ++kinds;
        ev.kind = InputEvent::Kind::Call;
        std::string s = v.is_string() ? v.get<std::string>() : "";
        auto dot = s.find('.');
        if (dot == std::string::npos || dot == 0 || dot + 1 == s.size())
          return fail(p, "a call names \"Type.Operation\"");
        ev.type = s.substr(0, dot);
        ev.operation = s.substr(dot + 1);
        const TypeInfo* t = TypeRegistry::global().find(ev.type);
        if (!t) return fail(p, "unknown component type \"" + ev.type + "\"");
        if (!t->operation(ev.operation))
          return fail(p, ev.type + " has no operation \"" + ev.operation + "\"");
      } else if (k == "arg") {
        ev.arg = v;
      } else {
        return fail(p, "unknown key \"" + k + "\"");
      }
    }
    if (!e.contains("frame")) return fail(at, "an event needs a \"frame\"");
    if (kinds != 1) return fail(at, "an event has exactly one of \"pointer\", \"key\", \"call\"");
    bool needsAt =
        ev.kind == InputEvent::Kind::PointerDown || ev.kind == InputEvent::Kind::PointerMove;
    if (needsAt && !e.contains("at"))
      return fail(at, "a pointer going down or moving needs \"at\"");
    if (!needsAt && e.contains("at") && ev.kind != InputEvent::Kind::PointerUp)
      return fail(at + "/at", "only pointer events have a position");
    if (e.contains("arg") && ev.kind != InputEvent::Kind::Call)
      return fail(at + "/arg", "only calls take an argument");
    out.push_back(std::move(ev));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
  return true;
}

}  // namespace swell
