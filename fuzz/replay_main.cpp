// swell-fuzz-replay: runs saved inputs through a fuzz target without libFuzzer, in any build, so
// a crash found while fuzzing can be replayed under a debugger; and writes the fuzzing
// dictionaries from the names the game registers and the keys its files use.
//
//   swell-fuzz-replay TARGET FILE|FOLDER...   every file given or in the folders, one by one
//   swell-fuzz-replay --dict FILE|FOLDER...   a libFuzzer dictionary: every registered type, field
//                                             and operation name, and every key and short text in
//                                             the JSON files
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/registration.h"
#include "engine/data/assets.h"
#include "engine/reflection/json.h"
#include "engine/reflection/registry.h"
#include "fuzz_targets.h"

namespace fs = std::filesystem;
using namespace swell;

namespace {

std::vector<fs::path> filesIn(const std::vector<std::string>& args, size_t first) {
  std::vector<fs::path> files;
  for (size_t i = first; i < args.size(); ++i) {
    std::error_code ec;
    if (fs::is_directory(args[i], ec)) {
      for (const auto& e : fs::recursive_directory_iterator(args[i]))
        if (e.is_regular_file()) files.push_back(e.path());
    } else {
      files.push_back(args[i]);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

void collectStrings(const Json& j, std::set<std::string>& out) {
  if (j.is_object()) {
    for (auto& [k, v] : j.items()) {
      out.insert(k);
      collectStrings(v, out);
    }
  } else if (j.is_array()) {
    for (const Json& v : j) collectStrings(v, out);
  } else if (j.is_string() && j.get<std::string>().size() <= 40) {
    out.insert(j.get<std::string>());
  }
}

int printDictionary(const std::vector<std::string>& args) {
  registerGameComponents(TypeRegistry::global());
  std::set<std::string> names;
  for (const TypeInfo* t : TypeRegistry::global().all()) {
    names.insert(t->name);
    for (const auto& f : t->fields)
      if (f.setting) names.insert(f.name);
    for (const auto& o : t->operations) names.insert(t->name + "." + o.name);
  }
  for (const fs::path& f : filesIn(args, 1)) {
    Json j;
    std::string error;
    if (!readJsonFile(f, f.string(), j, error)) {
      std::fprintf(stderr, "swell-fuzz-replay: %s\n", error.c_str());
      return 2;
    }
    collectStrings(j, names);
  }
  std::printf("# Made by swell-fuzz-replay --dict (fuzz/make_dicts): names as JSON texts.\n");
  for (const std::string& n : names) {
    std::string quoted = "\"\\\"";
    for (unsigned char c : n) {
      if (c == '"' || c == '\\') {
        quoted += "\\\\\\";
        quoted += char(c);
      } else if (c < 0x20 || c >= 0x7f) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        quoted += hex;
      } else {
        quoted += char(c);
      }
    }
    quoted += "\\\"\"";
    std::printf("%s\n", quoted.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--dict") return printDictionary(args);
  const fuzz::Target* target = args.empty() ? nullptr : fuzz::findTarget(args[0]);
  if (!target || args.size() < 2) {
    std::fprintf(stderr,
                 "usage: swell-fuzz-replay TARGET FILE|FOLDER... | --dict FILE|FOLDER...\n"
                 "targets:");
    for (const fuzz::Target& t : fuzz::targets()) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::vector<fs::path> files = filesIn(args, 1);
  for (const fs::path& f : files) {
    std::string bytes;
    if (!fuzz::readInput(f, bytes)) {
      std::fprintf(stderr, "swell-fuzz-replay: %s: cannot be read\n", f.c_str());
      return 2;
    }
    std::fprintf(stderr, "%s %s\n", target->name, f.c_str());
    target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::fprintf(stderr, "swell-fuzz-replay: %zu inputs, no crash\n", files.size());
  return 0;
}
