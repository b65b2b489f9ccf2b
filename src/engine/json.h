// The JSON type of level data and dumps: keys keep the order in which they were written.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace swell {

using Json = nlohmann::ordered_json;

/// A float as JSON, written with the fewest digits that read back as the same float
/// (0.3f is written 0.3, not 0.30000001192092896).
Json jsonNumber(float value);
/// Indented JSON in which arrays of plain values ([x, y, z], lists of names) stay on one line.
std::string dumpReadable(const Json& value, int indent = 2);
/// A key as one token of a JSON pointer: "~" and "/" escaped as "~0" and "~1".
std::string escapeJsonPointerToken(const std::string& token);
/// "a JSON string", "a number", ... for error messages.
std::string jsonKindName(const Json& value);

/// Parses text strictly: duplicate keys are errors. On failure returns false and sets `where`
/// ("line 3, column 7") and `what`.
bool parseJsonStrict(const std::string& text, Json& out, std::string& where, std::string& what);

}  // namespace swell
