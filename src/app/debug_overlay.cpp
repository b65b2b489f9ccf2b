/*
 * Draws the engine's debug view on request, with F3 switching it on and off. Input flips the
 * view's state, which the next draw reads.
 */
#include "app/debug_overlay.h"

#include "engine/frame/engine.h"
#include "engine/frame/input.h"
#include "engine/render/gl/renderer.h"

namespace swell {

DebugOverlay::DebugOverlay(Engine& engine, bool shown)
    : engine_(engine), toggleKey_(keyCodeFromName("f3")) {
  view_.setShown(engine_, shown);
}

void DebugOverlay::readInput() {
  if (engine_.input().keyWentDown(toggleKey_)) view_.toggle(engine_);
}

void DebugOverlay::draw(gl::Renderer& renderer, int width, int height) {
  // A hidden view returns before anything is collected or drawn.
  if (!view_.shown()) return;
  view_.collect(engine_, list_);
  renderer.drawDebug(engine_, list_, width, height);
}

}  // namespace swell
