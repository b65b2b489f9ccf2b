// The JSON type of level data and dumps: keys keep the order in which they were written.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace swell {

using Json = nlohmann::ordered_json;

/// A float as JSON, written with the fewest digits that read back as the same float
/// (0.3f is written 0.3, not 0.30000001192092896).
Json jsonNumber(float value);
/// Indented JSON in which arrays of plain values ([x, y, z], lists of names) stay on one line.
std::string dumpReadable(const Json& value, int indent = 2);
/// A key as one token of a JSON pointer: "~" and "/" escaped as "~0" and "~1".
std::string escapeJsonPointerToken(const std::string& token);
/// The JSON pointer of a path of keys, each escaped: "/tracks/2/euler"; "/" for none.
std::string jsonPointer(const std::vector<std::string>& tokens);

/// The JSON integer `j` (of either JSON type) as an I, when it is one that I can hold. JSON keeps
/// numbers above the signed 64-bit range apart as unsigned; reading those as signed would wrap
/// them.
template <class I, class J>
bool jsonIntegerAs(const J& j, I& out) {
  if (j.is_number_unsigned()) {
    auto u = j.template get<std::uint64_t>();
    if (!std::in_range<I>(u)) return false;
    out = static_cast<I>(u);
    return true;
  }
  if (!j.is_number_integer()) return false;
  auto s = j.template get<std::int64_t>();
  if (!std::in_range<I>(s)) return false;
  out = static_cast<I>(s);
  return true;
}

/// The JSON number `j` as the arithmetic P, when P can hold it; the integral part of a number
/// with a fraction goes to an integer.
template <class P, class J>
bool jsonNumberAs(const J& j, P& out) {
  if constexpr (std::is_integral_v<P>) {
    if (jsonIntegerAs(j, out)) return true;
    if (!j.is_number_float()) return false;
    // min and max + 1 are powers of 2, exact as doubles; max itself may round up.
    constexpr double lo = double(std::numeric_limits<P>::min());
    constexpr double hi = double(std::numeric_limits<P>::max() / 2 + 1) * 2.0;
    double t = std::trunc(j.template get<double>());
    if (!(t >= lo && t < hi)) return false;
    out = static_cast<P>(t);
    return true;
  } else {
    if (!j.is_number()) return false;
    double d = j.template get<double>();
    if (!(std::abs(d) <= double(std::numeric_limits<P>::max()))) return false;
    out = static_cast<P>(d);
    return true;
  }
}

/// "a JSON string", "a number", ... for error messages.
std::string jsonKindName(const Json& value);

/// Parses text strictly: duplicate keys are errors. On failure returns false and sets `where`
/// ("line 3, column 7") and `what`.
bool parseJsonStrict(const std::string& text, Json& out, std::string& where, std::string& what);

}  // namespace swell
