// The game's window through SDL: an OpenGL ES 3.0 context (the same GL a phone offers), the
// player's pointer, keys and the window's size, and a real frame clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/util/math.h"
#include "engine/util/noncopyable.h"

struct SDL_Window;

namespace swell {

class Input;

struct WindowSettings {
  std::string title = "swell";
  /// In screen coordinates; on a high-DPI screen the drawable has more pixels.
  int width = 540;
  int height = 1170;
  /// For runs that draw off the screen (screenshots): no window shows up.
  bool hidden = false;
};

/// Where a point in window coordinates (from the top-left, as SDL reports the mouse) lands on
/// a screen of `screenSize` pixels measured from the bottom-left, as the game reads the pointer.
Vec2 windowToScreenPixels(Vec2 windowPoint, Vec2 windowSize, Vec2 screenSize);

/// Whether the game is on screen after an SDL window event (SDL_WINDOWEVENT_*): false when hidden
/// or minimised, true when shown or restored, nothing for the other events.
std::optional<bool> shownAfterWindowEvent(int sdlWindowEvent);

class Window : NonCopyable {
 public:
  Window() = default;
  ~Window();

  /// Starts SDL's video: false, with the reason, when no display can be reached. Lets a program
  /// say so before it does anything else; open() starts it too.
  static bool startVideo(std::string& error);
  /// Starts SDL's video, opens the window and makes its GL context current. False with one
  /// line in `error`; `noDisplay` tells that no display could be reached at all.
  bool open(const WindowSettings& settings, std::string& error, bool* noDisplay = nullptr);
  /// Hands the events since the last call to `input`, with positions in pixels of a screen of
  /// `screenSize`. F11 also switches full screen. False once the player has closed the window.
  bool pumpEvents(Input& input, Vec2 screenSize);
  /// The size of the window's drawable in pixels: the screen size the game sees.
  void drawableSize(int& width, int& height) const;
  /// Shows what was drawn.
  void present();
  /// Swaps in step with the display; false when the driver cannot.
  bool setVsync(bool on);
  void toggleFullscreen();

  /// Called from pumpEvents when the window is hidden or minimised (false), or shown or restored
  /// (true); a minimise may report both of its events.
  std::function<void(bool shown)> onShownChanged;

 private:
  void releasePointer(Input& input);

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool videoStarted_ = false;
  int64_t finger_ = -1;  // the touch that is the primary pointer, while one is down
  bool mouseDown_ = false;
};

/// Real time between frames.
class FrameClock {
 public:
  FrameClock();
  /// Seconds since the previous tick, at most `maxSeconds`, so a stall (a dragged window, a
  /// breakpoint) does not run a burst of physics; the first tick gives one 60th of a second.
  double tick(double maxSeconds = 0.1);
  /// Sleeps until `period` seconds have passed since the last tick.
  void waitUntilNext(double period) const;

 private:
  uint64_t last_ = 0;
  bool first_ = true;
};

}  // namespace swell
