#include "engine/reflection/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace swell {

Json jsonNumber(float value) {
  if (!std::isfinite(value)) return nullptr;  // JSON has no NaN or infinity
  if (value == std::floor(value) && std::fabs(value) < 1e15f) return double(value);
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  *res.ptr = '\0';
  return std::strtod(buf, nullptr);
}

std::string escapeJsonPointerToken(const std::string& t) {
  std::string out;
  for (char c : t) {
    if (c == '~')
      out += "~0";
    else if (c == '/')
      out += "~1";
    else
      out += c;
  }
  return out;
}

std::string jsonPointer(const std::vector<std::string>& tokens) {
  if (tokens.empty()) return "/";
  std::string p;
  for (auto& t : tokens) p += "/" + escapeJsonPointerToken(t);
  return p;
}

namespace {
// Text that reaches a dump from outside (a file name, a settings key from the command line) may
// not be UTF-8; it is written with replacement characters rather than failing the whole dump.
std::string dumpValue(const Json& v) {
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void writeReadable(const Json& v, int indent, int depth, std::string& out) {
  auto pad = [&](int d) { out.append(size_t(d * indent), ' '); };
  if (v.is_object() && !v.empty()) {
    out += "{\n";
    size_t i = 0;
    for (auto& [k, e] : v.items()) {
      pad(depth + 1);
      out += dumpValue(Json(k)) + ": ";
      writeReadable(e, indent, depth + 1, out);
      out += ++i < v.size() ? ",\n" : "\n";
    }
    pad(depth);
    out += "}";
    return;
  }
  if (v.is_array() && !v.empty()) {
    bool flat = true;
    for (auto& e : v) flat = flat && !e.is_structured();
    if (flat) {
      out += "[";
      for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + dumpValue(v[i]);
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
  out += dumpValue(v);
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

constexpr size_t kMaxJsonDepth = 512;

/// Builds the document and always knows the JSON pointer of the value being read, so that a
/// value the parser refuses (a number beyond a double, a key given twice) is named by its place.
class StrictBuilder : public nlohmann::json_sax<Json> {
 public:
  Json root;
  std::string errorPointer;  // set with errorWhat for errors that have a place
  std::string errorWhat;
  size_t errorByte = 0;
  bool syntaxError = false;

  bool null() override { return add(nullptr); }
  bool boolean(bool v) override { return add(v); }
  bool number_integer(number_integer_t v) override { return add(v); }
  bool number_unsigned(number_unsigned_t v) override { return add(v); }
  bool number_float(number_float_t v, const string_t&) override { return add(v); }
  bool string(string_t& v) override { return add(std::move(v)); }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(Json::object()); }
  bool key(string_t& k) override {
    Frame& f = stack_.back();
    if (!f.keys.insert(k).second) {
      f.key = k;
      return fail("the key appears twice in one object");
    }
    f.key = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t byte, const std::string&,
                   const nlohmann::detail::exception& e) override {
    errorByte = byte;
    std::string msg = e.what();
    // nlohmann's message reads "[json.exception.parse_error.101] parse error at line 1, column
    // 5: syntax error while parsing value - invalid literal; last read: 'NaN'"; the place is
    // given apart, so keep what follows it.
    auto column = msg.find("column ");
    auto cut = msg.find(": ", column == std::string::npos ? 0 : column);
    errorWhat = cut == std::string::npos ? msg : msg.substr(cut + 2);
    if (e.id == 406) {
      // A number beyond the range of a double: the text is well formed, the value is not.
      errorWhat = "number out of range";
      errorPointer = pointer(false);
    } else {
      syntaxError = true;
    }
    return false;
  }

 private:
  struct Frame {
    Json* value;
    std::set<std::string> keys;
    std::string key;
  };

  /// The place of the value about to be read (or, with `inChild`, of the innermost open value).
  std::string pointer(bool inChild) const {
    std::string p;
    for (size_t i = 0; i < stack_.size(); ++i) {
      const Frame& f = stack_[i];
      bool last = i + 1 == stack_.size();
      if (f.value->is_array()) {
        size_t n = f.value->size();
        p += "/" + std::to_string(last && !inChild ? n : n - 1);
      } else {
        p += "/" + escapeJsonPointerToken(f.key);
      }
    }
    return p.empty() ? "/" : p;
  }
  bool fail(std::string what) {
    errorWhat = std::move(what);
    errorPointer = pointer(false);
    return false;
  }
  Json* place(Json&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    Frame& f = stack_.back();
    if (f.value->is_array()) {
      f.value->push_back(std::move(v));
      return &f.value->back();
    }
    Json& slot = (*f.value)[f.key];
    slot = std::move(v);
    return &slot;
  }
  bool add(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(Json&& empty) {
    // Readers of level data walk it recursively; a file nested without end must not take the
    // stack with it.
    if (stack_.size() >= kMaxJsonDepth)
      return fail("values nested more than " + std::to_string(kMaxJsonDepth) + " deep");
    Json* v = place(std::move(empty));
    stack_.push_back({v, {}, {}});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  std::vector<Frame> stack_;
};
}  // namespace

bool parseJsonStrict(const std::string& text, Json& out, std::string& where, std::string& what) {
  StrictBuilder b;
  bool ok = Json::sax_parse(text, &b, nlohmann::json::input_format_t::json, true, false);
  if (ok) {
    out = std::move(b.root);
    return true;
  }
  if (b.syntaxError || b.errorPointer.empty()) {
    size_t line, col;
    lineColumn(text, b.errorByte == 0 ? 0 : b.errorByte - 1, line, col);
    where = "line " + std::to_string(line) + ", column " + std::to_string(col);
  } else {
    where = b.errorPointer;
  }
  what = b.errorWhat;
  return false;
}

}  // namespace swell
