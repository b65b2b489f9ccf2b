/*
 * Copies a line to stderr, to the captured list, to both or to neither.
 */
#include "engine/log.h"

#include <cstdio>

namespace swell {

void Log::write(std::string_view line) {
  if (echo_) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  if (capture_) lines_.emplace_back(line);
}

}  // namespace swell
