/*
 * Turns floats into text and sends log lines to standard error, to memory, to both or to neither.
 */
#include "engine/util/log.h"

#include <charconv>
#include <cstdio>

namespace swell {

std::string formatFloat(float value) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  // to_chars adds no terminating zero, so `res.ptr` gives the end.
  return std::string(buf, res.ptr);
}

void Log::write(std::string_view line) {
  if (echo_) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  if (capture_) lines_.emplace_back(line);
}

}  // namespace swell
