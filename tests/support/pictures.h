// Test support for the game in a window: running the swell binary, an X server of the test's own
// (Xvfb), and screenshots read back and compared pixel by pixel.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/util/math.h"
#include "support/sim_run.h"

namespace swell::test {

using SwellRun = SimRun;

/// Runs swell with `args`; `env` goes in front of the command ("env -u DISPLAY ").
SwellRun swell(const std::vector<std::string>& args, const std::string& env = "");

/// Xvfb on a display number it picks itself, for the life of this test process.
class XServer {
 public:
  static XServer& get();
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }
  ~XServer();

 private:
  XServer();
  pid_t pid_ = -1;
  std::string display_, why_;
};

/// A screenshot, read back; pixels are named as the screen names them, from the bottom-left.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(int x, int y) const {
    return &rgba[(size_t(height - 1 - y) * width + size_t(x)) * 4];
  }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

/// Reads a PNG; false (with the reason) when it cannot.
bool readPicture(const std::filesystem::path& png, Picture& out, std::string& error);
/// How many different colours the picture holds: a blank or flat one has few.
size_t colourCount(const Picture& p);
/// Whether a pixel differs clearly between two pictures.
bool changed(const Picture& a, const Picture& b, int x, int y);
/// Every pixel that differs between two pictures.
std::vector<Vec2> differences(const Picture& a, const Picture& b);
/// The first of `points` outside the box of half size `half` (plus `slack`) around `centre`, as
/// "x,y", or empty when all are inside: what a thing drew must stay within its own rectangle.
std::string firstOutside(const std::vector<Vec2>& points, Vec2 centre, Vec2 half, float slack);
/// The mean of the points (they must not be empty).
Vec2 centroid(const std::vector<Vec2>& points);
/// Mean luminance of the square of pixels around `centre`.
float luminance(const Picture& p, Vec2 centre, int radius);

}  // namespace swell::test
