// Textures the renderer draws with: sprite images from the assets folder, and text rendered by
// SDL_ttf. Both are uploaded with premultiplied alpha, so filtering never bleeds the colour of
// transparent pixels into an edge. Needs a current GL context for its whole life.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/render/gl/gl_api.h"
#include "engine/util/noncopyable.h"

struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace swell {
class Assets;
class Log;
}  // namespace swell

namespace swell::gl {

struct Texture {
  GLuint id = 0;
  int width = 0;
  int height = 0;
};

/// RGBA bytes with premultiplied alpha, top row first: a texture's pixels kept on this side.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

/// A surface of any pixel format as RGBA with premultiplied alpha; empty when it cannot be
/// converted.
Pixels surfacePixels(SDL_Surface* surface);
/// Uploads a surface of any pixel format as an RGBA texture with premultiplied alpha; the top
/// row of the surface is at texture coordinate v = 0. With `mipmaps` it is filtered smoothly
/// when drawn smaller; without, it is meant to be drawn at its own size.
Texture uploadSurface(SDL_Surface* surface, bool mipmaps = true);
void destroyTexture(Texture& texture);

class SpriteTextures : NonCopyable {
 public:
  SpriteTextures() = default;
  ~SpriteTextures();

  /// The texture of a sprite path under the assets root, loaded on first use; nullptr when the
  /// file cannot be read, which the log says once per path.
  const Texture* get(const Assets& assets, const std::string& path, Log& log);

 private:
  std::unordered_map<std::string, Texture> loaded_;  // id 0: could not be read
};

class TextTextures : NonCopyable {
 public:
  TextTextures() = default;
  ~TextTextures();

  /// The text in white at `pixelSize`, centred line by line and wrapped at `wrapWidth` pixels
  /// (0: only at line breaks); nullptr for empty text or without a font (said once in the log).
  const Texture* get(const std::string& text, int pixelSize, int wrapWidth, Log& log);
  /// The same text as pixels, for pictures put together outside the renderer (the contact
  /// sheet's labels); false for empty text or without a font. Needs no GL context.
  bool pixels(const std::string& text, int pixelSize, int wrapWidth, Log& log, Pixels& out);
  /// Frees the texts not drawn for a while; call once a frame.
  void endFrame();

 private:
  TTF_Font* font(int pixelSize, Log& log);
  /// The text in white, centred line by line; nullptr when it cannot be drawn.
  SDL_Surface* render(const std::string& text, int pixelSize, int wrapWidth, Log& log);

  struct Entry {
    Texture texture;
    uint64_t lastUsed = 0;
  };
  std::map<std::tuple<std::string, int, int>, Entry> texts_;
  std::map<int, TTF_Font*> fonts_;
  std::filesystem::path fontFile_;
  bool fontMissing_ = false;
  uint64_t frame_ = 0;
};

/// Where the UI font is: $SWELL_FONT if set, else DejaVu Sans Bold from the Debian package.
std::filesystem::path uiFontFile();

}  // namespace swell::gl
