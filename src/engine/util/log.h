// The debug log: plain lines, the message text alone. Echoed to standard error and, when asked,
// kept in memory so that tests and the headless runner can read every line in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace swell {

/// The shortest text that reads back as the same float ("0", "0.5", "1.25"), as log lines and
/// level files write numbers.
std::string formatFloat(float value);

class Log {
 public:
  void write(std::string_view line);
  const std::vector<std::string>& lines() const { return lines_; }
  void setEcho(bool echo) { echo_ = echo; }
  void setCapture(bool capture) { capture_ = capture; }
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
  bool echo_ = true;
  bool capture_ = true;
};

}  // namespace swell
