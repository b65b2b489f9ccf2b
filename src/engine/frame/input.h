// What the player did this frame: the primary pointer (first touch or left mouse button), the
// keys pressed, and the screen size. Screen coordinates are pixels from the bottom-left corner.
#pragma once

#include <functional>
#include <string>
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
/// The script name of a key code (the one keyCodeFromName reads back), or empty for a key that
/// has none.
std::string keyNameFromCode(int code);

/// One thing the host fed the input, as a recording sees it.
struct InputChange {
  enum class Kind { PointerDown, PointerMove, PointerUp, Key };
  Kind kind = Kind::PointerDown;
  Vec2 at{0.0f};  // PointerDown, PointerMove
  int key = 0;    // Key
};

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

  /// Sees every change the host feeds, in order (a recording of the player's input). A release
  /// of a pointer that is not down changes nothing and is not seen.
  std::function<void(const InputChange&)> onChange;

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
