#include "fuzz_targets.h"

#include <cstdio>
#include <cstdlib>
#include <string>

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

void broken(const char* target, std::string_view what) {
  std::fprintf(stderr, "fuzz %s: %s\n", target, std::string(what).c_str());
  std::abort();
}

}  // namespace swell::fuzz
