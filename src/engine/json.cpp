/*
 * Writes JSON values as readable text and parses text back with a strict check on keys.
 * dumpReadable passes one string down a recursive writer, which appends every nested value to it.
 * parseJsonStrict lets nlohmann's parser build the value while a callback watches for repeated
 * keys. The other helpers keep no state.
 */
#include "engine/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace swell {

Json jsonNumber(float value) {
  if (!std::isfinite(value)) return nullptr;  // JSON has no NaN or infinity
  // Whole numbers of this size widen to double exactly, so they need no round trip through text.
  if (value == std::floor(value) && std::fabs(value) < 1e15f) return double(value);
  char buf[64];
  // to_chars writes the shortest digits that identify the float, and strtod reads them as the
  // nearest double, so 0.1f becomes 0.1.
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  *res.ptr = '\0';
  return std::strtod(buf, nullptr);
}

namespace {
// Leaves the first line of v unpadded, since the caller has already written the indent or key
// before it. With indent 2, members of the root get 2 spaces and their own members 4.
void writeReadable(const Json& v, int indent, int depth, std::string& out) {
  auto pad = [&](int d) { out.append(size_t(d * indent), ' '); };
  if (v.is_object() && !v.empty()) {
    out += "{\n";
    size_t i = 0;
    for (auto& [k, e] : v.items()) {
      pad(depth + 1);
      out += Json(k).dump() + ": ";
      writeReadable(e, indent, depth + 1, out);
      out += ++i < v.size() ? ",\n" : "\n";
    }
    pad(depth);
    out += "}";
    return;
  }
  if (v.is_array() && !v.empty()) {
    bool flat = true;
    // A nested object or array, even an empty one, spreads the array over lines: [1, 2] stays
    // whole, [1, {}] does not.
    for (auto& e : v) flat = flat && !e.is_structured();
    if (flat) {
      out += "[";
      for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + v[i].dump();
      out += "]";
      return;
    }
    out += "[\n";
    for (size_t i = 0; i < v.size(); ++i) {
      pad(depth + 1);
      writeReadable(v[i], indent, depth + 1, out);
      out += i + 1 < v.size() ? ",\n" : "\n";
    }
    pad(depth);
    out += "]";
    return;
  }
  // Empty objects and arrays also end up here and print as {} and [].
  out += v.dump();
}
}  // namespace

std::string dumpReadable(const Json& value, int indent) {
  std::string out;
  writeReadable(value, indent, 0, out);
  return out;
}

std::string jsonKindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "an integer";
    case Json::value_t::number_float:
      return "a number";
    default:
      return "an unsupported value";
  }
}

namespace {
// Counts lines and columns from 1 up to a zero-based offset; columns count bytes, not characters.
void lineColumn(const std::string& text, size_t byte, size_t& line, size_t& col) {
  line = 1;
  col = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
}
}  // namespace

bool parseJsonStrict(const std::string& text, Json& out, std::string& where, std::string& what) {
  // The parser reports keys as it meets them; one set of seen keys per open object.
  std::vector<std::set<std::string>> seen;
  std::string duplicate;
  auto cb = [&](int depth, Json::parse_event_t event, Json& parsed) {
    (void)depth;
    switch (event) {
      case Json::parse_event_t::object_start:
        seen.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!seen.empty()) seen.pop_back();
        break;
      case Json::parse_event_t::key:
        // Only the innermost open object's set is consulted, so {"a": {"a": 1}} passes. The first
        // repeat found is the one reported.
        if (!seen.empty() && !seen.back().insert(parsed.get<std::string>()).second &&
            duplicate.empty())
          duplicate = parsed.get<std::string>();
        break;
      default:
        break;
    }
    return true;
  };
  try {
    out = Json::parse(text, cb, true, false);
  } catch (const Json::parse_error& e) {
    size_t line, col;
    lineColumn(text, e.byte == 0 ? 0 : e.byte - 1, line, col);
    where = "line " + std::to_string(line) + ", column " + std::to_string(col);
    std::string msg = e.what();
    // nlohmann's message reads "[json.exception.parse_error.101] parse error at line 1, ...: x";
    // keep only the part after the last ": ".
    auto pos = msg.rfind(": ");
    what = pos == std::string::npos ? msg : msg.substr(pos + 2);
    return false;
  }
  // The callback only records a repeat, so out already holds the parsed value when this returns
  // false.
  if (!duplicate.empty()) {
    where = "key \"" + duplicate + "\"";
    what = "the key appears twice in one object";
    return false;
  }
  return true;
}

}  // namespace swell
