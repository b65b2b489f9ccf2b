/*
 * Holds the table that ties each target's name to its function, and the helpers shared by whatever
 * runs the targets: lookup by name, decoding of saved inputs, and the abort that reports a broken
 * promise.
 */
#include "fuzz_targets.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/data/assets.h"

namespace swell::fuzz {

const std::vector<Target>& targets() {
  static const std::vector<Target> list = {
      {"level", levelTarget},
      {"animation", animationTarget},
      {"input_script", inputScriptTarget},
      {"settings", settingsTarget},
      {"wav", wavTarget},
      {"collector_batch", collectorBatchTarget},
  };
  return list;
}

const Target* findTarget(std::string_view name) {
  for (const Target& t : targets())
    if (name == t.name) return &t;
  return nullptr;
}

bool readInput(const std::filesystem::path& file, std::string& bytes) {
  if (!readFile(file, bytes)) return false;
  if (file.extension() != ".hex") return true;
  std::string digits;
  for (char c : bytes)
    if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
  if (digits.size() % 2 != 0) return false;
  std::string out;
  for (size_t i = 0; i < digits.size(); i += 2) {
    // Both characters are tested first because stoi throws on text such as "zz" and would accept a
    // sign, as in "+f".
    if (!std::isxdigit(static_cast<unsigned char>(digits[i])) ||
        !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
      return false;
    out += char(std::stoi(digits.substr(i, 2), nullptr, 16));
  }
  // Replaced only after every pair has decoded: "0a FF" becomes the two bytes 10 and 255.
  bytes = std::move(out);
  return true;
}

void broken(const char* target, std::string_view what) {
  std::fprintf(stderr, "fuzz %s: %s\n", target, std::string(what).c_str());
  std::abort();
}

}  // namespace swell::fuzz
