/*
 * Draws anti-aliased shapes into a buffer of float pixels and packs it as PNG bytes. A Canvas
 * starts fully transparent and a fill blends over what earlier fills left, so their order matters.
 * A fill asks a distance function about each pixel centre, turns the answer into coverage and
 * blends the colour by it. Finally png rounds the floats to bytes for encodePng.
 */
#include "image.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace assetgen {

// Each channel is a pair of digits: in "#ffb84a" green is b8, 184 / 255 or about 0.72. Without a
// fourth pair the colour is opaque.
Rgba hex(const char* code) {
  std::string s(code);
  auto byte = [&](size_t at) { return float(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f; };
  return {byte(1), byte(3), byte(5), s.size() >= 9 ? byte(7) : 1.0f};
}

Rgba mix(Rgba a, Rgba b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

Canvas::Canvas(int width, int height) : w_(width), h_(height), px_(size_t(width) * height) {}

void Canvas::fill(const std::function<float(float, float)>& distance,
                  const std::function<Rgba(float, float)>& color) {
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
      // A pixel centred on the edge gets half coverage and the ramp runs half a pixel each way: a
      // distance of -0.2 gives 0.7. Distances in other units must be scaled to pixels first, or
      // the edge turns blurred or jagged.
      float coverage = std::clamp(0.5f - distance(fx, fy), 0.0f, 1.0f);
      if (coverage <= 0.0f) continue;
      Rgba src = color(fx, fy);
      float a = src.a * coverage;
      Rgba& dst = px_[size_t(y) * w_ + x];
      float outA = a + dst.a * (1.0f - a);
      if (outA <= 0.0f) continue;
      // Stored colours are not premultiplied, so each is weighted by its alpha and the sum divided
      // by the combined alpha. Half-covered white over opaque black gives 0.5 grey; over an empty
      // pixel it stays white, at alpha 0.5.
      auto over = [&](float s, float d) { return (s * a + d * dst.a * (1.0f - a)) / outA; };
      dst = {over(src.r, dst.r), over(src.g, dst.g), over(src.b, dst.b), outA};
    }
}

void Canvas::fill(const std::function<float(float, float)>& distance, Rgba color) {
  fill(distance, [color](float, float) { return color; });
}

std::string Canvas::png() const {
  std::vector<uint8_t> bytes;
  bytes.reserve(px_.size() * 4);
  auto q = [](float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (const Rgba& p : px_) {
    bytes.push_back(q(p.r));
    bytes.push_back(q(p.g));
    bytes.push_back(q(p.b));
    bytes.push_back(q(p.a));
  }
  return encodePng(w_, h_, bytes);
}

float circle(float x, float y, float cx, float cy, float radius) {
  return std::hypot(x - cx, y - cy) - radius;
}

float ring(float x, float y, float cx, float cy, float radius, float halfThickness) {
  return std::fabs(std::hypot(x - cx, y - cy) - radius) - halfThickness;
}

float roundedBox(float x, float y, float cx, float cy, float halfW, float halfH, float corner) {
  // Folding about the centre lets one quadrant serve all four; the shape is a smaller box grown by
  // the corner radius. With half sizes 120 and corner 44, the centre gives 0 - 76 - 44 = -120 and
  // the middle of a side 44 + 0 - 44 = 0.
  float qx = std::fabs(x - cx) - halfW + corner;
  float qy = std::fabs(y - cy) - halfH + corner;
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - corner;
}

float capsule(float x, float y, float ax, float ay, float bx, float by, float radius) {
  float px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  float len2 = dx * dx + dy * dy;
  // Clamping to the segment's ends makes them round. A segment of no length keeps t at 0, which
  // avoids dividing by zero and draws a dot.
  float t = len2 > 0.0f ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - dx * t, py - dy * t) - radius;
}

float triangle(float x, float y, float ax, float ay, float bx, float by, float cx, float cy) {
  // Distance to the nearest edge, negative inside: exact enough for anti-aliased icons.
  auto edge = [&](float x0, float y0, float x1, float y1) {
    float dx = x1 - x0, dy = y1 - y0;
    float t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(x - x0 - dx * t, y - y0 - dy * t);
  };
  float d = std::min({edge(ax, ay, bx, by), edge(bx, by, cx, cy), edge(cx, cy, ax, ay)});
  auto side = [&](float x0, float y0, float x1, float y1) {
    return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
  };
  float s0 = side(ax, ay, bx, by), s1 = side(bx, by, cx, cy), s2 = side(cx, cy, ax, ay);
  bool inside = (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
  return inside ? -d : d;
}

float polygon(float x, float y, const std::vector<float>& xy) {
  // Nearest edge for the distance, crossings of a ray to the right for the side.
  size_t n = xy.size() / 2;
  float d = 1e9f;
  bool inside = false;
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    float x0 = xy[2 * j], y0 = xy[2 * j + 1], x1 = xy[2 * i], y1 = xy[2 * i + 1];
    d = std::min(d, capsule(x, y, x0, y0, x1, y1, 0.0f));
    // Only an edge with its ends on different sides of the ray counts, which also rules out
    // horizontal edges and so a zero divisor.
    if ((y1 > y) != (y0 > y) && x < x0 + (x1 - x0) * (y - y0) / (y1 - y0)) inside = !inside;
  }
  return inside ? -d : d;
}

namespace {

void put32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((v >> shift) & 0xff));
}

void chunk(std::string& out, const char* type, const std::string& data) {
  // The length leaves out the type, but the checksum covers both type and data.
  put32(out, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

std::string encodePng(int width, int height, const std::vector<uint8_t>& rgba) {
  // Each row gets filter type 0; zlib at its best level keeps the files small enough.
  std::vector<uint8_t> raw;
  raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    auto row = rgba.begin() + ptrdiff_t(size_t(y) * width * 4);
    raw.insert(raw.end(), row, row + ptrdiff_t(width) * 4);
  }
  // Room for the worst case; compress2 then sets packedSize to the bytes really used, and the
  // string is cut to that.
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, raw.data(), uLong(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK)
    throw std::runtime_error("zlib could not compress an image");
  packed.resize(packedSize);

  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  put32(header, uint32_t(width));
  put32(header, uint32_t(height));
  // The explicit length keeps the zero bytes, which would otherwise end the string early.
  header +=
      std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  return out;
}

}  // namespace assetgen
