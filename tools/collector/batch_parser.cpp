#include "batch_parser.h"

#include <limits>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

namespace swell::collector {

namespace {

using Json = nlohmann::json;

/// A key or value for an error line: short, and with anything that could break the line or the
/// JSON answer around it replaced.
std::string quoted(const std::string& s) {
  std::string q = "\"";
  for (size_t i = 0; i < s.size() && i < 40; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    q += c < 0x20 || c >= 0x7f || c == '"' || c == '\\' ? '?' : char(c);
  }
  return q + (s.size() > 40 ? "...\"" : "\"");
}

/// The nesting depth is bounded before the JSON library sees the body, since a megabyte of "["
/// would otherwise build (and later tear down, and write out) a value deep enough to end the
/// process on a thread's stack. Byte positions count from 1, as the JSON library's do.
std::string checkNesting(std::string_view body) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting)
        return "body: nested deeper than " + std::to_string(kMaxNesting) + " levels at byte " +
               std::to_string(i + 1);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return "";
}

/// Whether `s` is an event id: 32 lowercase hexadecimal characters.
bool isEventId(const std::string& s) {
  if (s.size() != 32) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

/// Whether `j` is an integer that fits in 64 signed bits.
bool isInt64(const Json& j) {
  if (j.is_number_unsigned())
    return j.get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max());
  return j.is_number_integer();
}

/// The error for an object whose keys are not exactly `wanted`, or empty.
std::string checkKeys(const Json& object, const std::set<std::string>& wanted,
                      const std::string& place) {
  for (auto& [key, value] : object.items())
    if (!wanted.count(key)) return place + ": unknown key " + quoted(key);
  for (auto& key : wanted)
    if (!object.contains(key)) return place + ": missing " + quoted(key);
  return "";
}

/// The progression SDK's parameters: {"status": 1|2, "level": text, "score": integer}.
std::string checkProgressionParams(const Json& params, const std::string& place) {
  if (auto e = checkKeys(params, {"status", "level", "score"}, place); !e.empty()) return e;
  const Json& status = params["status"];
  if (!status.is_number_integer() || (status != 1 && status != 2))
    return place + "/status: expected 1 (start) or 2 (complete)";
  if (!params["level"].is_string()) return place + "/level: expected a string";
  if (!isInt64(params["score"])) return place + "/score: expected a 64-bit integer";
  return "";
}

/// Reads one event into `out`; the error names the place below `place`.
std::string readEvent(const Json& j, const std::string& place, Event& out) {
  if (!j.is_object()) return place + ": expected an object";
  if (auto e = checkKeys(j, {"id", "sdk", "name", "params", "time"}, place); !e.empty()) return e;

  const Json& id = j["id"];
  if (!id.is_string() || !isEventId(id.get<std::string>()))
    return place + "/id: expected 32 lowercase hex characters";
  const Json& sdk = j["sdk"];
  if (!sdk.is_string() || (sdk != "social" && sdk != "progression"))
    return place + "/sdk: expected \"social\" or \"progression\"";
  const Json& name = j["name"];
  if (!name.is_string() || name.get_ref<const std::string&>().empty())
    return place + "/name: expected a non-empty string";
  // A database text column may not hold NUL: such a name would fail its whole batch on every
  // retry there, and with it the good events beside it.
  if (name.get_ref<const std::string&>().find('\0') != std::string::npos)
    return place + "/name: a NUL character cannot be stored";
  const Json& params = j["params"];
  if (!params.is_object()) return place + "/params: expected an object";
  const Json& time = j["time"];
  if (!isInt64(time) || time.get<int64_t>() < 0)
    return place + "/time: expected a non-negative integer (ms since the Unix epoch)";

  if (sdk == "progression") {
    if (name != "progression") return place + "/name: expected \"progression\" for that sdk";
    if (auto e = checkProgressionParams(params, place + "/params"); !e.empty()) return e;
  }

  out.id = id.get<std::string>();
  out.sdk = sdk.get<std::string>();
  out.name = name.get<std::string>();
  // Everything in it came through the strict UTF-8 parser, so writing it out cannot fail.
  out.params = params.dump();
  out.time = time.get<int64_t>();
  return "";
}

/// What parsing found besides the value: a key repeated in one object, which the JSON library
/// would silently resolve by keeping the last, so the store would hold something the sender did
/// not mean. Inside an event it refuses that event; anywhere else, the body.
struct Repeats {
  std::string body;                     ///< outside the events
  std::map<size_t, std::string> event;  ///< by event index, the first repeat in each
};

/// Parses the body into `out`; a syntax error names the byte.
std::string parseJson(std::string_view body, Json& out, Repeats& repeats) {
  std::vector<std::set<std::string>> open;
  // The callback's depth: 1 for the root object's keys, 2 for the elements of its arrays, 3 and
  // more inside an element.
  std::string rootKey;
  size_t element = 0;
  bool inEvents = false;
  auto watch = [&](int depth, Json::parse_event_t event, Json& parsed) {
    using E = Json::parse_event_t;
    if (depth == 2 && rootKey == "events" &&
        (event == E::object_start || event == E::array_start || event == E::value)) {
      if (inEvents) ++element;
      inEvents = true;
    }
    if (event == E::object_start) {
      open.emplace_back();
    } else if (event == E::object_end) {
      if (!open.empty()) open.pop_back();
    } else if (event == E::key && !open.empty()) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (depth == 1) {
        rootKey = key;
        inEvents = false;
        element = 0;
      }
      if (!open.back().insert(key).second) {
        std::string what = "key " + quoted(key) + " appears twice in one object";
        if (depth >= 3 && rootKey == "events" && inEvents)
          repeats.event.emplace(element, "events/" + std::to_string(element) + ": " + what);
        else if (repeats.body.empty())
          repeats.body = "body: " + what;
      }
    }
    return true;
  };
  try {
    out = Json::parse(body.begin(), body.end(), watch);
  } catch (const Json::parse_error& e) {
    return "body: not JSON (at byte " + std::to_string(e.byte) + ")";
  } catch (const Json::exception&) {
    // A number too large for a double ends up here rather than as a syntax error.
    return "body: a number out of range";
  }
  return repeats.body;
}

/// The id of a refused event, when it has one that can be named.
std::string readableId(const Json& j) {
  if (!j.is_object()) return "";
  auto id = j.find("id");
  if (id == j.end() || !id->is_string() || !isEventId(id->get<std::string>())) return "";
  return id->get<std::string>();
}

}  // namespace

Batch parseBatch(std::string_view body) {
  Batch batch;
  if (body.size() > kMaxBodyBytes) {
    batch.error = "body: larger than " + std::to_string(kMaxBodyBytes) + " bytes";
    return batch;
  }
  if (batch.error = checkNesting(body); !batch.ok()) return batch;
  Json root;
  Repeats repeats;
  if (batch.error = parseJson(body, root, repeats); !batch.ok()) return batch;

  if (!root.is_object()) {
    batch.error = "body: expected an object {\"events\": [...]}";
    return batch;
  }
  // The install id is optional: a game from before it still posts {"events": [...]}.
  std::string install;
  if (auto it = root.find("install"); it != root.end()) {
    if (!it->is_string() || !isEventId(it->get<std::string>())) {
      batch.error = "install: expected 32 lowercase hex characters";
      return batch;
    }
    install = it->get<std::string>();
    root.erase(it);
  }
  if (batch.error = checkKeys(root, {"events"}, "body"); !batch.ok()) return batch;
  const Json& events = root["events"];
  if (!events.is_array()) {
    batch.error = "events: expected an array";
  } else if (events.empty()) {
    batch.error = "events: expected at least one event";
  } else if (events.size() > kMaxBatchEvents) {
    batch.error = "events: " + std::to_string(events.size()) + " events, more than the " +
                  std::to_string(kMaxBatchEvents) + " a batch may carry";
  }
  if (!batch.ok()) return batch;

  for (size_t i = 0; i < events.size(); ++i) {
    Event e;
    std::string error;
    if (auto repeat = repeats.event.find(i); repeat != repeats.event.end())
      error = repeat->second;
    else
      error = readEvent(events[i], "events/" + std::to_string(i), e);
    if (error.empty()) {
      e.install = install;
      batch.events.push_back(std::move(e));
    } else
      batch.refused.push_back({i, readableId(events[i]), std::move(error)});
  }
  return batch;
}

}  // namespace swell::collector
