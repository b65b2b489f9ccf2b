/*
 * Turns command-line arguments into SimOptions, and input scripts from JSON text into events and
 * back. parseSimOptions lays the flags that were given over the options passed in, then checks the
 * rules that tie several of them together. parseInputScript stops at the first error, naming its
 * place by a path such as /events/3/at, and otherwise hands back the events ordered by frame.
 * writeInputScript emits the same keys the parser knows.
 */
#include "app/sim_options.h"

#include <algorithm>
#include <tuple>

#include "app/analytics_url.h"
#include "app/flags.h"
#include "engine/frame/input.h"
#include "engine/reflection/registry.h"

namespace swell {

namespace {
constexpr std::string_view kSimFlags[] = {
    "--scene", "--level-file", "--frames", "--fps", "--screen", "--input", "--set", "--data-dir",
    "--seed", "--dump", "--dump-at", "--assets", "--analytics-url", "--quiet",
    // The level data schema.
    "--schema",
    // The frame profiler's trace.
    "--trace",
    // Live reload.
    "--watch"};
}  // namespace

// The string is built on the first call and lives as long as the program, so the returned pointer
// stays valid.
const char* simUsage() {
  static const std::string usage = flagUsage("swell-sim", kSimFlags);
  return usage.c_str();
}

bool parseSimOptions(const std::vector<std::string>& args, SimOptions& o, std::string& error) {
  FlagValues v;
  if (!parseFlags(args, kSimFlags, v, error)) return false;
  // value_or falls back to what o already holds, so options set before the call survive unless
  // their flag is given. Lists are added to, and the yes-or-no options can be turned on here but
  // not off.
  o.scene = v.scene.value_or(o.scene);
  o.levelFile = v.levelFile.value_or(o.levelFile);
  o.frames = v.frames.value_or(o.frames);
  if (v.fps) o.fps = v.fps;
  if (v.screen) std::tie(o.screenWidth, o.screenHeight) = *v.screen;
  // Kept apart from the size itself, because --screen may name the very width and height that were
  // already there.
  o.screenGiven = o.screenGiven || v.screen.has_value();
  o.framesGiven = o.framesGiven || v.frames.has_value();
  o.inputFile = v.inputFile.value_or(o.inputFile);
  o.settings.insert(o.settings.end(), v.settings.begin(), v.settings.end());
  o.dataDir = v.dataDir.value_or(o.dataDir);
  o.seed = v.seed.value_or(o.seed);
  o.dumpFile = v.dumpFile.value_or(o.dumpFile);
  o.dumpAt.insert(o.dumpAt.end(), v.dumpAt.begin(), v.dumpAt.end());
  o.assets = v.assets.value_or(o.assets);
  o.analyticsUrl = v.analyticsUrl.value_or(o.analyticsUrl);
  o.schemaFile = v.schemaFile.value_or(o.schemaFile);
  o.traceFile = v.traceFile.value_or(o.traceFile);
  o.quiet = o.quiet || v.quiet;
  o.help = o.help || v.help;
  o.watch = o.watch || v.watch;
  if (o.watch && o.levelFile.empty()) {
    error = "--watch needs --level-file PATH: it plays that level again when its files change";
    return false;
  }
  if (o.watch && !o.schemaFile.empty()) {
    error = "--watch does not take --schema: the schema is written once, without a run";
    return false;
  }
  // Runs after the merge, against the final frame count, so it does not matter whether --frames
  // came before or after --dump-at.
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
  // unique drops only equal neighbours, so the sort has to come first: 30, 10, 30 becomes 10, 30,
  // 30 and then 10, 30.
  std::sort(o.dumpAt.begin(), o.dumpAt.end());
  o.dumpAt.erase(std::unique(o.dumpAt.begin(), o.dumpAt.end()), o.dumpAt.end());
  // With --help the environment is not consulted, so a failure there cannot keep the usage text
  // from being shown.
  return o.help || analyticsUrlFromEnvironment(o.analyticsUrl, error);
}

// For callers that want the events alone: the script's screen, durations and settings are dropped.
// out is replaced on success and left as it was on failure.
bool parseInputScript(const std::string& text, const std::string& fileName,
                      std::vector<InputEvent>& out, std::string& error) {
  InputScript script;
  if (!parseInputScript(text, fileName, script, error)) return false;
  out = std::move(script.events);
  return true;
}

bool parseInputScript(const std::string& text, const std::string& fileName, InputScript& script,
                      std::string& error) {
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
  // Clears what an earlier parse left. Text that is not a JSON object has returned before this and
  // leaves the caller's script alone; a later error leaves it partly filled.
  script = InputScript();
  for (auto& [k, v] : j.items()) {
    // Passed over here because it is the one required key: it is checked and read after the loop,
    // wherever it stands in the object.
    if (k == "events") continue;
    if (k == "screen") {
      int side[2] = {0, 0};
      bool ok = v.is_array() && v.size() == 2;
      // ok in the condition guards the indexing: v is read only when it is an array of two, and
      // the loop ends at the first bad side.
      for (int i = 0; ok && i < 2; ++i)
        ok = jsonIntegerAs(v[size_t(i)], side[i]) && side[i] >= kMinScreenSide &&
             side[i] <= kMaxScreenSide;
      if (!ok)
        return fail("/screen", "expected [width, height] in whole pixels from " +
                                   std::to_string(kMinScreenSide) + " to " +
                                   std::to_string(kMaxScreenSide) + ", like [1080, 2340]");
      script.screen = std::make_pair(side[0], side[1]);
    } else if (k == "durations") {
      if (!v.is_array()) return fail("/durations", "expected an array of frame durations");
      for (size_t i = 0; i < v.size(); ++i) {
        int64_t us = -1;
        if (!jsonIntegerAs(v[i], us) || us < 0 || us > kMaxFrameMicros)
          return fail("/durations/" + std::to_string(i),
                      "a frame's duration is a whole number of microseconds from 0 to " +
                          std::to_string(kMaxFrameMicros));
        script.durations.push_back(us);
      }
    } else if (k == "settings") {
      if (!v.is_object()) return fail("/settings", "expected an object of integer settings");
      for (auto& [key, value] : v.items()) {
        int n = 0;
        if (key.empty() || !jsonIntegerAs(value, n))
          return fail("/settings/" + key, "a setting is a named integer, like \"CurrentLevel\": 3");
        script.settings.emplace_back(key, n);
      }
    } else {
      return fail("/" + k, "unknown key \"" + k + "\"");
    }
  }
  if (!j.contains("events") || !j["events"].is_array())
    return fail("/events", "expected an array of events");
  std::vector<InputEvent>& out = script.events;
  const Json& events = j["events"];
  for (size_t i = 0; i < events.size(); ++i) {
    std::string at = "/events/" + std::to_string(i);
    const Json& e = events[i];
    if (!e.is_object()) return fail(at, "expected an event object");
    InputEvent ev;
    // Counts the keys that say what the event is, so that none, or two at once, is caught after
    // the loop. Keys may come in any order, which is why the tests of "at" and "arg" against the
    // kind wait until then as well.
    int kinds = 0;
    for (auto& [k, v] : e.items()) {
      std::string p = at + "/" + k;
      if (k == "frame") {
        if (!jsonIntegerAs(v, ev.frame) || ev.frame < 1)
          return fail(p, "the frame is a whole number from 1");
      } else if (k == "pointer") {
        ++kinds;
        // A value that is not a string becomes "", which matches no direction and ends in the
        // error below.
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
        // Refuses a missing dot and one at either end, like ".Play" or "Sound.". The first dot
        // splits, so "A.B.C" would give type "A" and operation "B.C".
        if (dot == std::string::npos || dot == 0 || dot + 1 == s.size())
          return fail(p, "a call names \"Type.Operation\"");
        ev.type = s.substr(0, dot);
        ev.operation = s.substr(dot + 1);
        // Names are looked up while parsing, so component types must be registered before a script
        // with calls is read; otherwise a correct name is reported as unknown.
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
    // A pointer going up may carry "at" but does not need it; keys and calls may not.
    if (!needsAt && e.contains("at") && ev.kind != InputEvent::Kind::PointerUp)
      return fail(at + "/at", "only pointer events have a position");
    if (e.contains("arg") && ev.kind != InputEvent::Kind::Call)
      return fail(at + "/arg", "only calls take an argument");
    out.push_back(std::move(ev));
  }
  // Stable, so events of the same frame keep the order the file gives them: a down and a move both
  // at frame 5 must not change places.
  std::stable_sort(out.begin(), out.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.frame < b.frame; });
  return true;
}

// The parts before "events" are written only when they hold something, each bringing its own comma
// and line break, so leaving one out still gives valid JSON.
std::string writeInputScript(const InputScript& script) {
  // One event a line, the durations on one: a designer reads the events, and diffs stay small.
  auto number = [](float v) { return Json(double(v)).dump(); };
  std::string text = "{";
  if (script.screen)
    text += "\"screen\": [" + std::to_string(script.screen->first) + ", " +
            std::to_string(script.screen->second) + "],\n ";
  if (!script.settings.empty()) {
    // Collected in an object, so a name set twice is written once, with its last value.
    Json settings = Json::object();
    for (auto& [k, v] : script.settings) settings[k] = v;
    text += "\"settings\": " + settings.dump() + ",\n ";
  }
  if (!script.durations.empty()) {
    text += "\"durations\": [";
    for (size_t i = 0; i < script.durations.size(); ++i)
      text += (i ? "," : "") + std::to_string(script.durations[i]);
    text += "],\n ";
  }
  text += "\"events\": [";
  for (size_t i = 0; i < script.events.size(); ++i) {
    const InputEvent& e = script.events[i];
    // The separator goes before each event, not after, since JSON allows no comma behind the last
    // one.
    text += (i ? ",\n  " : "\n  ");
    text += "{\"frame\": " + std::to_string(e.frame) + ", ";
    switch (e.kind) {
      case InputEvent::Kind::PointerDown:
      case InputEvent::Kind::PointerMove:
        text += std::string("\"pointer\": \"") +
                (e.kind == InputEvent::Kind::PointerDown ? "down" : "move") + "\", \"at\": [" +
                number(e.at.x) + ", " + number(e.at.y) + "]}";
        break;
      case InputEvent::Kind::PointerUp:
        text += "\"pointer\": \"up\"}";
        break;
      case InputEvent::Kind::Key:
        // Going through Json adds the quotes and escapes whatever the name holds.
        text += "\"key\": " + Json(keyNameFromCode(e.key)).dump() + "}";
        break;
      case InputEvent::Kind::Call:
        text += "\"call\": " + Json(e.type + "." + e.operation).dump();
        // A null argument is left out, so an event read with "arg": null is written without the
        // key.
        if (!e.arg.is_null()) text += ", \"arg\": " + e.arg.dump();
        text += "}";
        break;
    }
  }
  // Without events the bracket closes on the line that opened it, giving "events": []}.
  return text + (script.events.empty() ? "]}\n" : "\n]}\n");
}

}  // namespace swell
