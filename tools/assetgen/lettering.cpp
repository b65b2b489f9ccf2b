#include "lettering.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "image.h"

namespace assetgen {
namespace {

struct P {
  float x, y;  // in letter heights, y down from the cap line
};
using Stroke = std::vector<P>;
struct Glyph {
  char c;
  float width;
  std::vector<Stroke> strokes;
};

/// Points along an elliptical arc about (cx, cy), angles in degrees, y down.
Stroke arc(float cx, float cy, float rx, float ry, float from, float to, int steps = 16) {
  Stroke s;
  for (int i = 0; i <= steps; ++i) {
    float a = (from + (to - from) * float(i) / float(steps)) * std::numbers::pi_v<float> / 180;
    s.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
  }
  return s;
}

Stroke joined(Stroke a, const Stroke& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Glyph>& glyphs() {
  static const std::vector<Glyph> all = {
      {'A', 0.66f, {{{0, 1}, {0.33f, 0}, {0.66f, 1}}, {{0.13f, 0.62f}, {0.53f, 0.62f}}}},
      {'D',
       0.62f,
       {joined({{0.2f, 0}, {0, 0}, {0, 1}, {0.2f, 1}}, arc(0.17f, 0.5f, 0.45f, 0.5f, 90, -90))}},
      {'E', 0.52f, {{{0.52f, 0}, {0, 0}, {0, 1}, {0.52f, 1}}, {{0, 0.5f}, {0.42f, 0.5f}}}},
      {'G',
       0.66f,
       {joined(arc(0.36f, 0.5f, 0.36f, 0.5f, -40, -320), {{0.72f, 0.58f}, {0.4f, 0.58f}})}},
      {'L', 0.5f, {{{0, 0}, {0, 1}, {0.5f, 1}}}},
      {'N', 0.62f, {{{0, 1}, {0, 0}, {0.62f, 1}, {0.62f, 0}}}},
      {'O', 0.72f, {arc(0.36f, 0.5f, 0.36f, 0.5f, 0, 360, 32)}},
      {'R',
       0.58f,
       {joined({{0, 1}, {0, 0}, {0.3f, 0}}, arc(0.3f, 0.26f, 0.26f, 0.26f, -90, 90)),
        {{0.02f, 0.52f}, {0.3f, 0.52f}, {0.58f, 1}}}},
      {'T', 0.6f, {{{0, 0}, {0.6f, 0}}, {{0.3f, 0}, {0.3f, 1}}}},
      {'W', 0.9f, {{{0, 0}, {0.22f, 1}, {0.45f, 0.3f}, {0.68f, 1}, {0.9f, 0}}}},
      {'!', 0.0f, {{{0, 0}, {0, 0.62f}}, {{0, 0.97f}}}},
  };
  return all;
}

const Glyph* glyph(char c) {
  for (auto& g : glyphs())
    if (g.c == c) return &g;
  return nullptr;
}

constexpr float kSpace = 0.36f;    // a word space, in heights
constexpr float kTracking = 0.2f;  // between letters, in heights, besides the strokes

}  // namespace

float letteringWidth(std::string_view text, float height, float stroke) {
  float w = 0.0f;
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = glyph(text[i]);
    w += g ? g->width * height + stroke : kSpace * height;
    if (i + 1 < text.size()) w += kTracking * height;
  }
  return w;
}

float lettering(float x, float y, std::string_view text, float cx, float cy, float height,
                float stroke) {
  float left = cx - letteringWidth(text, height, stroke) / 2;
  float top = cy - height / 2;
  float d = 1e9f;
  for (char c : text) {
    const Glyph* g = glyph(c);
    if (!g) {
      left += (kSpace + kTracking) * height;
      continue;
    }
    float ox = left + stroke / 2;
    // A cheap reject: a pixel far from this letter's box cannot be nearer than its box.
    float bx = std::max({ox - x, x - (ox + g->width * height), 0.0f});
    float by = std::max({top - y, y - (top + height), 0.0f});
    if (std::hypot(bx, by) - stroke / 2 < d)
      for (const Stroke& s : g->strokes)
        for (size_t i = 0; i < s.size(); ++i) {
          // A stroke of one point is a dot; of more, the segments between them.
          const P& a = s[i];
          const P& b = s.size() == 1 ? s[i] : s[std::min(i + 1, s.size() - 1)];
          if (s.size() > 1 && i + 1 == s.size()) break;
          d = std::min(d, capsule(x, y, ox + a.x * height, top + a.y * height, ox + b.x * height,
                                  top + b.y * height, stroke / 2));
        }
    left += (g->width + kTracking) * height + stroke;
  }
  return d;
}

}  // namespace assetgen
