// The desktop icon: a box with the outlines of the smaller boxes it grew from, and the crosshair
// on it, on a dark rounded tile. Drawn at every size the desktop asks for rather than shrunk from
// one picture, so the small ones keep their edges sharp and their lines at least a pixel wide.
#include <algorithm>
#include <cmath>

#include "catalogue.h"
#include "image.h"

namespace assetgen {
namespace {

// The design is laid out on a 256-unit square; `s` pixels a unit.
std::string icon(int size) {
  Canvas c(size, size);
  const float s = float(size) / 256.0f;
  // Lines never thinner than a pixel, so the 16-pixel icon still shows the ring.
  const float line = std::max(1.0f / s, 6.0f);
  auto at = [s](auto shape) {
    return [s, shape](float x, float y) { return shape(x / s, y / s) * s; };
  };
  c.fill(at([](float x, float y) { return roundedBox(x, y, 128, 128, 120, 120, 44); }),
         [s](float, float y) { return mix(hex("#283654"), hex("#121828"), y / (256 * s)); });
  // The box, with the outlines of two earlier sizes drawn on it from the corner it grew from.
  c.fill(at([](float x, float y) { return roundedBox(x, y, 128, 136, 76, 76, 10); }),
         [s](float, float y) { return mix(hex("#ffb84a"), hex("#e0701c"), (y / s - 60) / 152); });
  for (float half : {26.0f, 48.0f}) {
    c.fill(at([half, line](float x, float y) {
             return std::fabs(roundedBox(x, y, 52 + half, 212 - half, half, half, 6)) - line / 3;
           }),
           Rgba{0.55f, 0.2f, 0.0f, 0.55f});
  }
  // The crosshair over the box's middle, with a dark edge so it reads on the orange.
  auto cross = [line](float x, float y) {
    float d = std::fabs(std::hypot(x - 128, y - 136) - 40) - line / 2;
    for (auto [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}})
      d = std::min(d, capsule(x, y, 128 + dx * 48.0f, 136 + dy * 48.0f, 128 + dx * 72.0f,
                              136 + dy * 72.0f, line / 2));
    return std::min(d, circle(x, y, 128, 136, line * 0.8f));
  };
  c.fill(at([cross, line](float x, float y) { return cross(x, y) - line * 0.6f; }),
         Rgba{0.15f, 0.05f, 0, 0.55f});
  c.fill(at(cross), Rgba{1, 1, 1, 1});
  return c.png();
}

}  // namespace

std::vector<Asset> icons() {
  std::vector<Asset> out;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    std::string n = std::to_string(size);
    out.push_back(
        {"icons/hicolor/" + n + "x" + n + "/apps/swell.png", [size] { return icon(size); }});
  }
  return out;
}

}  // namespace assetgen
