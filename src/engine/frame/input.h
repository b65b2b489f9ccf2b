// What the player did this frame: the primary pointer (first touch or left mouse button), the
// keys pressed, and the screen size. Screen coordinates are pixels from the bottom-left corner.
#pragma once

#include <string_view>
#include <vector>

#include "engine/util/math.h"

namespace swell {

/// Key codes are the characters for printable keys (space is 32), as SDL numbers them.
namespace keys {
constexpr int kSpace = 32;
constexpr int kReturn = 13;
constexpr int kEscape = 27;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
}  // namespace keys
/// Code of a key by its script name ("space", "return", "escape", "a", "7", "f11"), or -1.
int keyCodeFromName(std::string_view name);

class Input {
 public:
  bool pointerWentDown() const { return wentDown_; }
  bool pointerDown() const { return down_; }
  bool pointerWentUp() const { return wentUp_; }
  Vec2 pointerPosition() const { return position_; }
  bool keyWentDown(int code) const;
  int screenWidth() const { return width_; }
  int screenHeight() const { return height_; }

  // Fed by the host (the window's events or an input script).
  /// Clears what happened last frame; the pointer stays down and where it was.
  void beginFrame();
  void pointerPress(Vec2 at);
  void pointerMove(Vec2 at);
  void pointerRelease();
  void keyPress(int code);
  void setScreenSize(int width, int height);

 private:
  bool wentDown_ = false;
  bool down_ = false;
  bool wentUp_ = false;
  Vec2 position_{0.0f};
  std::vector<int> keysDown_;
  int width_ = 1080;
  int height_ = 2340;
};

}  // namespace swell
