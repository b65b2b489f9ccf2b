// The forward renderer: draws whatever the scene holds (meshes, sprites, lines, confetti, the
// screen UI) with OpenGL ES 3.0. It reads components and knows nothing of the game.
//
// One picture:
//   1 the shadow map of the directional light, fitted around the shadow casters (kept from the
//     last picture while no caster changed)
//   2 the sky, a vertical gradient over every pixel
//   3 opaque meshes: light, ambient, shadow, distance haze, the highlight glow
//   4 see-through meshes, then sprites, confetti and lines, far to near, without depth writes
//   5 the screen UI in pixels from the bottom-left corner, in scene order (later on top)
// Steps 1 to 4 may be drawn into a smaller picture of their own and stretched over the screen
// (sceneScale); the UI and the debug view are always drawn at the screen's own size.
//   6 a debug view, when one is asked for (drawDebug), over everything
//
// The 3D part projects with the main camera's own viewMatrix() and projectionMatrix(), so what
// is drawn under a pixel is what the camera's ray through that pixel hits.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/util/math.h"
#include "engine/util/noncopyable.h"

namespace swell {
class DebugDraw;
class Engine;
}  // namespace swell

namespace swell::gl {

/// The light of every scene: the direction it travels, and how much of it the sky adds.
struct Lighting {
  Vec3 direction = glm::normalize(Vec3(0.45f, -0.8f, 0.4f));
  Vec3 color{0.72f, 0.70f, 0.66f};
  Vec3 skyAmbient{0.40f, 0.43f, 0.48f};
  Vec3 groundAmbient{0.24f, 0.22f, 0.20f};
};

class Renderer : NonCopyable {
 public:
  Renderer();
  ~Renderer();

  /// Makes the GL objects; needs a current OpenGL ES 3.0 context for the renderer's whole life.
  /// False with the reason in `error`.
  bool init(std::string& error);
  /// Draws the engine's scene into the bound framebuffer of `width` by `height` pixels.
  void render(Engine& engine, int width, int height);
  /// Draws a debug view over what render() drew, through everything: world lines and points as
  /// the main camera sees them, texts by their world points and in the top-left corner, and
  /// screen lines. Problems (a missing font) go to standard error, never to the game's log.
  void drawDebug(Engine& engine, const DebugDraw& draw, int width, int height);
  /// Draws `text` over what is in the bound framebuffer, white on a dark red band across its
  /// top, wrapped to the width: what the game has to tell the person at the screen (a level file
  /// that failed to load). Nothing for empty text.
  void drawNotice(Engine& engine, const std::string& text, int width, int height);

  Lighting lighting;
  /// The share of the screen's width and height the 3D scene is drawn at before it is stretched
  /// over the screen (1: drawn at the screen's size); the UI stays at full size whatever it is.
  float sceneScale = 1.0f;
  /// Whether the scene's smaller picture is filtered as it is stretched (smoother, and on a
  /// software renderer dearer) or each of its pixels drawn as a block.
  bool smoothStretch = false;
  /// The size of the scene's picture in the last render().
  int sceneWidth() const;
  int sceneHeight() const;

  /// For measuring only: each render() waits for the GL after each of its passes and keeps what
  /// each one cost, in milliseconds, in drawing order. Off, nothing waits and nothing is kept.
  bool timePasses = false;
  const std::vector<std::pair<std::string, double>>& passTimes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace swell::gl
