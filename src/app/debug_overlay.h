// The debug view in the window: F3 shows or hides it, --debug-view starts with it shown, and
// while shown every picture carries it. Hidden, it costs one key test a frame.
#pragma once

#include "engine/render/debug_draw.h"
#include "engine/render/debug_view.h"
#include "engine/util/noncopyable.h"

namespace swell {

class Engine;
namespace gl {
class Renderer;
}

class DebugOverlay : NonCopyable {
 public:
  DebugOverlay(Engine& engine, bool shown);
  /// After the frame's input is in (the player's keys and a script's alike): F3 toggles.
  void readInput();
  /// After the scene is drawn, into the same framebuffer.
  void draw(gl::Renderer& renderer, int width, int height);
  bool shown() const { return view_.shown(); }

 private:
  Engine& engine_;
  DebugView view_;
  DebugDraw list_;
  int toggleKey_;
};

}  // namespace swell
