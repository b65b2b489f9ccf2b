// A small raster for drawing sprites: straight (not premultiplied) RGBA floats, shapes drawn as
// signed distances with a one-pixel soft edge so every outline is anti-aliased the same way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace assetgen {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

/// "#rrggbb" or "#rrggbbaa".
Rgba hex(const char* code);
Rgba mix(Rgba a, Rgba b, float t);

class Canvas {
 public:
  Canvas(int width, int height);
  int width() const { return w_; }
  int height() const { return h_; }
  Rgba at(int x, int y) const { return px_[size_t(y) * w_ + x]; }

  /// Composites `color` over every pixel by coverage: `distance(x, y)` is negative inside the
  /// shape, in pixels, measured at pixel centres (y grows downwards, as the PNG is stored).
  void fill(const std::function<float(float x, float y)>& distance,
            const std::function<Rgba(float x, float y)>& color);
  void fill(const std::function<float(float x, float y)>& distance, Rgba color);

  /// PNG bytes, 8-bit RGBA.
  std::string png() const;

 private:
  int w_, h_;
  std::vector<Rgba> px_;
};

// Signed distances, in pixels.
float circle(float x, float y, float cx, float cy, float radius);
float ring(float x, float y, float cx, float cy, float radius, float halfThickness);
/// A rectangle with rounded corners, centred on (cx, cy).
float roundedBox(float x, float y, float cx, float cy, float halfW, float halfH, float corner);
/// A segment from (ax, ay) to (bx, by) with round ends.
float capsule(float x, float y, float ax, float ay, float bx, float by, float radius);
/// A filled triangle.
float triangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy);
/// A filled simple polygon, its corners in order (either way round), flat `xy` pairs.
float polygon(float x, float y, const std::vector<float>& xy);

/// PNG encoding of 8-bit RGBA rows, top row first.
std::string encodePng(int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace assetgen
