// A list of debug shapes for one picture: lines and points in the world, text by a world point or
// in the screen's top-left corner, and lines in screen pixels (a graph). Whoever shows a debug
// view fills it each frame and clears it before the next; the GL renderer draws it over the
// scene, through everything, so nothing in the world hides what it shows.
//
// Components add their own part through Component::debugDraw, so the view never needs to know
// the types it shows.
#pragma once

#include <string>
#include <vector>

#include "engine/util/math.h"

namespace swell {

/// The colours every debug shape of one kind shares, so a picture reads the same in every level.
namespace debug_colors {
inline constexpr Color kCollider{0.20f, 1.00f, 0.35f, 1.0f};
inline constexpr Color kTrigger{1.00f, 0.55f, 0.10f, 1.0f};
inline constexpr Color kContact{1.00f, 0.15f, 0.10f, 1.0f};
inline constexpr Color kRay{1.00f, 0.90f, 0.15f, 1.0f};
inline constexpr Color kHit{1.00f, 1.00f, 1.00f, 1.0f};
inline constexpr Color kText{1.00f, 1.00f, 1.00f, 1.0f};
/// Text about something that has passed its threshold.
inline constexpr Color kReached{0.45f, 1.00f, 0.45f, 1.0f};
}  // namespace debug_colors

class DebugDraw {
 public:
  /// The height texts are drawn at, in pixels.
  static constexpr int kTextPixels = 16;

  struct Line {
    Vec3 a, b;
    Color color;
  };
  struct Point {
    Vec3 at;
    Color color;
    float pixels;  // side of the square drawn
  };
  struct Text {
    Vec3 at;  // world point the text is placed by
    std::string text;
    Color color;
  };
  struct CornerText {
    std::string text;
    Color color;
  };
  struct ScreenLine {
    Vec2 a, b;  // pixels from the bottom-left corner
    Color color;
  };
  struct ScreenRect {
    Vec2 lo, hi;
    Color color;
  };
  struct ScreenText {
    Vec2 at;  // the bottom-left corner of the text, in pixels
    std::string text;
    Color color;
  };

  void line(Vec3 a, Vec3 b, Color color) { lines_.push_back({a, b, color}); }
  void point(Vec3 at, Color color, float pixels = 9.0f) { points_.push_back({at, color, pixels}); }
  void text(Vec3 at, std::string text, Color color = debug_colors::kText) {
    texts_.push_back({at, std::move(text), color});
  }
  /// A line of the text block in the top-left corner, below the ones added before it.
  void cornerText(std::string text, Color color = debug_colors::kText) {
    corner_.push_back({std::move(text), color});
  }
  void screenLine(Vec2 a, Vec2 b, Color color) { screenLines_.push_back({a, b, color}); }
  /// A filled rectangle under the screen lines (a plate behind a graph).
  void screenRect(Vec2 lo, Vec2 hi, Color color) { screenRects_.push_back({lo, hi, color}); }
  void screenText(Vec2 at, std::string text, Color color = debug_colors::kText) {
    screenTexts_.push_back({at, std::move(text), color});
  }

  /// The twelve edges of a box of half extents `half` centred at `centre`, turned by `rotation`.
  void box(Vec3 centre, Quat rotation, Vec3 half, Color color);
  /// Three great circles of a sphere, in its own axes.
  void sphere(Vec3 centre, Quat rotation, float radius, Color color);
  /// A capsule along local axis `axis` (0 x, 1 y, 2 z): the rings where the caps meet the
  /// straight part, four lines between them and the caps' outlines.
  void capsule(Vec3 centre, Quat rotation, int axis, float radius, float halfHeight, Color color);

  void clear();
  bool empty() const;

  const std::vector<Line>& lines() const { return lines_; }
  const std::vector<Point>& points() const { return points_; }
  const std::vector<Text>& texts() const { return texts_; }
  const std::vector<CornerText>& corner() const { return corner_; }
  const std::vector<ScreenLine>& screenLines() const { return screenLines_; }
  const std::vector<ScreenRect>& screenRects() const { return screenRects_; }
  const std::vector<ScreenText>& screenTexts() const { return screenTexts_; }

 private:
  /// An arc of `radius` about `centre` in the plane of unit vectors u and v, from angle a0 to a1.
  void arc(Vec3 centre, Vec3 u, Vec3 v, float radius, float a0, float a1, int segments,
           Color color);

  std::vector<Line> lines_;
  std::vector<Point> points_;
  std::vector<Text> texts_;
  std::vector<CornerText> corner_;
  std::vector<ScreenLine> screenLines_;
  std::vector<ScreenRect> screenRects_;
  std::vector<ScreenText> screenTexts_;
};

}  // namespace swell
