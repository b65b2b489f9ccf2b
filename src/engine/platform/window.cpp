#include "engine/platform/window.h"

#include <SDL2/SDL.h>

#include <string>

#include "engine/frame/input.h"

namespace swell {

Vec2 windowToScreenPixels(Vec2 p, Vec2 windowSize, Vec2 screenSize) {
  // Pixel centres map to pixel centres, whatever the ratio of drawable to window size, and a
  // pixel is named by its index: the top-left window pixel is (0, height - 1) on the screen.
  float sx = windowSize.x > 0 ? screenSize.x / windowSize.x : 1.0f;
  float sy = windowSize.y > 0 ? screenSize.y / windowSize.y : 1.0f;
  return {(p.x + 0.5f) * sx - 0.5f, screenSize.y - (p.y + 0.5f) * sy - 0.5f};
}

Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace {

/// Whether the current context draws on the CPU (Mesa's llvmpipe or softpipe).
bool softwareRenderer() {
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned kRenderer = 0x1F01;  // GL_RENDERER
  const char* name = getString ? reinterpret_cast<const char*>(getString(kRenderer)) : nullptr;
  std::string n = name ? name : "";
  return n.find("llvmpipe") != std::string::npos || n.find("softpipe") != std::string::npos;
}

}  // namespace

bool Window::startVideo(std::string& error) {
  // The first touch is the pointer itself; SDL's mouse made up from touches would press twice.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
#if defined(__linux__) && !defined(__ANDROID__)
  // Probing a display server that is not there prints its own complaints; try only the ones
  // the environment names (and the console's), unless the player chose a driver.
  if (!SDL_getenv("SDL_VIDEODRIVER")) {
    std::string drivers;
    if (SDL_getenv("WAYLAND_DISPLAY")) drivers += "wayland,";
    if (SDL_getenv("DISPLAY")) drivers += "x11,";
    drivers += "KMSDRM";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display to open a window on (") + SDL_GetError() + ")";
    return false;
  }
  // Without a display SDL falls back to drivers that draw nowhere; a player would see nothing,
  // so only a run that asks for one by name gets it.
  std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  bool drawsNowhere = driver == "offscreen" || driver == "dummy" || driver == "evdev";
  if (SDL_GetNumVideoDisplays() < 1 || (drawsNowhere && !(asked && driver == asked))) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = "no display to open a window on";
    return false;
  }
  return true;
}

bool Window::open(const WindowSettings& s, std::string& error, bool* noDisplay) {
  if (!startVideo(error)) {
    if (noDisplay) *noDisplay = true;
    return false;
  }
  videoStarted_ = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                 (s.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  // Smooth edges where a graphics card does them; not every X server offers multisampled
  // visuals, and on a software renderer they would cost a quarter of the frame rate.
  for (int samples : {s.hidden ? 0 : 4, 0}) {
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    window_ = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               s.width, s.height, flags);
    if (window_) {
      context_ = SDL_GL_CreateContext(window_);
      if (context_ && (samples == 0 || !softwareRenderer())) break;
      if (context_) SDL_GL_DeleteContext(context_);
      context_ = nullptr;
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
    if (samples == 0) break;
  }
  if (!window_ || !context_) {
    error = std::string("cannot open an OpenGL ES 3.0 window (") + SDL_GetError() + ")";
    return false;
  }
  SDL_GL_MakeCurrent(window_, context_);
  return true;
}

void Window::drawableSize(int& width, int& height) const {
  SDL_GL_GetDrawableSize(window_, &width, &height);
}

void Window::present() {
  SDL_GL_SwapWindow(window_);
}

bool Window::setVsync(bool on) {
  return SDL_GL_SetSwapInterval(on ? 1 : 0) == 0;
}

void Window::toggleFullscreen() {
  bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::releasePointer(Input& input) {
  if (mouseDown_ || finger_ >= 0) input.pointerRelease();
  mouseDown_ = false;
  finger_ = -1;
}

std::optional<bool> shownAfterWindowEvent(int sdlWindowEvent) {
  switch (sdlWindowEvent) {
    case SDL_WINDOWEVENT_HIDDEN:
    case SDL_WINDOWEVENT_MINIMIZED:
      return false;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
      return true;
    default:
      return std::nullopt;
  }
}

bool Window::pumpEvents(Input& input, Vec2 screen) {
  int ww = 0, wh = 0;
  SDL_GetWindowSize(window_, &ww, &wh);
  const Vec2 windowSize{float(ww), float(wh)};
  auto fromWindow = [&](int x, int y) {
    return windowToScreenPixels(Vec2(float(x), float(y)), windowSize, screen);
  };
  // Touch positions come as fractions of the window.
  auto fromTouch = [&](float x, float y) {
    return windowToScreenPixels(Vec2(x * windowSize.x, y * windowSize.y), windowSize, screen);
  };
  bool open = true;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open = false;
        break;
      case SDL_WINDOWEVENT:
        // A pointer held while the window loses the focus would never come up.
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) releasePointer(input);
        if (auto shown = shownAfterWindowEvent(e.window.event); shown && onShownChanged)
          onShownChanged(*shown);
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (finger_ < 0) {
          mouseDown_ = true;
          input.pointerPress(fromWindow(e.button.x, e.button.y));
        }
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID || finger_ >= 0) break;
        input.pointerMove(fromWindow(e.motion.x, e.motion.y));
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        if (mouseDown_) {
          input.pointerMove(fromWindow(e.button.x, e.button.y));
          input.pointerRelease();
          mouseDown_ = false;
        }
        break;
      case SDL_FINGERDOWN:
        if (finger_ < 0 && !mouseDown_) {
          finger_ = int64_t(e.tfinger.fingerId);
          input.pointerPress(fromTouch(e.tfinger.x, e.tfinger.y));
        }
        break;
      case SDL_FINGERMOTION:
        if (int64_t(e.tfinger.fingerId) == finger_)
          input.pointerMove(fromTouch(e.tfinger.x, e.tfinger.y));
        break;
      case SDL_FINGERUP:
        if (int64_t(e.tfinger.fingerId) == finger_) {
          input.pointerMove(fromTouch(e.tfinger.x, e.tfinger.y));
          input.pointerRelease();
          finger_ = -1;
        }
        break;
      case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_F11) toggleFullscreen();
        input.keyPress(int(e.key.keysym.sym));
        break;
      default:
        break;
    }
  }
  return open;
}

FrameClock::FrameClock() : last_(SDL_GetPerformanceCounter()) {}

double FrameClock::tick(double maxSeconds) {
  uint64_t now = SDL_GetPerformanceCounter();
  double seconds = double(now - last_) / double(SDL_GetPerformanceFrequency());
  last_ = now;
  if (first_) {
    first_ = false;
    return 1.0 / 60.0;
  }
  return seconds < maxSeconds ? seconds : maxSeconds;
}

void FrameClock::waitUntilNext(double period) const {
  const double frequency = double(SDL_GetPerformanceFrequency());
  const uint64_t due = last_ + uint64_t(period * frequency);
  // Sleep most of the way; the scheduler's wake-up is coarse, so spin the last millisecond.
  while (true) {
    uint64_t now = SDL_GetPerformanceCounter();
    if (now >= due) return;
    double left = double(due - now) / frequency;
    if (left > 0.002)
      SDL_Delay(Uint32((left - 0.001) * 1000.0));
    else
      SDL_Delay(0);
  }
}

}  // namespace swell
