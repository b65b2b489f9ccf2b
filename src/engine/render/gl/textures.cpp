/*
 * Turns SDL surfaces into premultiplied pixels and GL textures, and caches the textures by what
 * was asked for. Sprites and text both pass through uploadSurface, which gets its bytes from
 * surfacePixels; text can also stop at the bytes, without touching GL. A texture with id 0 stands
 * for a failure in both caches, and callers see it as nullptr. Sprites stay until their cache is
 * destroyed, while texts are dropped by endFrame once they go unused.
 */
#include "engine/render/gl/textures.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <SDL2/SDL_ttf.h>

#include <cstdlib>
#include <vector>

#include "engine/data/assets.h"
#include "engine/util/log.h"

namespace swell::gl {

Pixels surfacePixels(SDL_Surface* surface) {
  Pixels p;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  if (!rgba) return p;
  p.width = rgba->w;
  p.height = rgba->h;
  p.rgba.resize(size_t(p.width) * p.height * 4);
  SDL_LockSurface(rgba);
  for (int y = 0; y < p.height; ++y) {
    // SDL may pad its rows, so the source advances by pitch while the output is packed at width *
    // 4 bytes.
    const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * rgba->pitch;
    uint8_t* out = p.rgba.data() + size_t(y) * p.width * 4;
    for (int x = 0; x < p.width; ++x) {
      unsigned a = row[x * 4 + 3];
      // Adding 127 rounds to the nearest value: 201 at alpha 128 gives 25855 / 255 = 101, where
      // plain division would give 100.
      for (int c = 0; c < 3; ++c) out[x * 4 + c] = uint8_t((row[x * 4 + c] * a + 127) / 255);
      out[x * 4 + 3] = uint8_t(a);
    }
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return p;
}

Texture uploadSurface(SDL_Surface* surface, bool mipmaps) {
  Texture t;
  Pixels p = surfacePixels(surface);
  // A failed conversion or a surface without pixels leaves id at 0, and no GL texture is created.
  if (p.rgba.empty()) return t;
  t.width = p.width;
  t.height = p.height;
  glGenTextures(1, &t.id);
  glBindTexture(GL_TEXTURE_2D, t.id);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               p.rgba.data());
  // GL's default minifying filter reads mipmaps, so a texture with level 0 alone must be given
  // GL_LINEAR or it would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                  mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  return t;
}

void destroyTexture(Texture& texture) {
  if (texture.id) glDeleteTextures(1, &texture.id);
  // Clearing the id makes a second call on the same texture do nothing.
  texture = {};
}

SpriteTextures::~SpriteTextures() {
  for (auto& [path, t] : loaded_) destroyTexture(t);
}

const Texture* SpriteTextures::get(const Assets& assets, const std::string& path, Log& log) {
  auto it = loaded_.find(path);
  if (it == loaded_.end()) {
    Texture t;
    std::filesystem::path file;
    std::string why;
    if (!assets.resolve(path, file, why)) {
      log.write("sprite " + path + ": " + why);
    } else if (SDL_Surface* s = IMG_Load(file.c_str())) {
      t = uploadSurface(s);
      SDL_FreeSurface(s);
    } else {
      log.write("sprite " + assets.displayName(path) + " cannot be read: " + IMG_GetError());
    }
    // Failures are stored too, so a bad path is neither tried nor logged again. Entries are not
    // erased before the destructor and map nodes do not move, so returned pointers last as long as
    // the cache.
    it = loaded_.emplace(path, t).first;
  }
  return it->second.id ? &it->second : nullptr;
}

std::filesystem::path uiFontFile() {
  // A variable that is set but empty counts as not set.
  if (const char* env = std::getenv("SWELL_FONT"); env && *env) return env;
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
}

TextTextures::~TextTextures() {
  for (auto& [key, e] : texts_) destroyTexture(e.texture);
  for (auto& [size, f] : fonts_) TTF_CloseFont(f);
}

TTF_Font* TextTextures::font(int pixelSize, Log& log) {
  // One failure, at any size, turns off further rendering for the life of this object; texts
  // already cached are still returned.
  if (fontMissing_) return nullptr;
  auto it = fonts_.find(pixelSize);
  if (it != fonts_.end()) return it->second;
  if (!TTF_WasInit() && TTF_Init() != 0) {
    log.write(std::string("text cannot be drawn: ") + TTF_GetError());
    fontMissing_ = true;
    return nullptr;
  }
  if (fontFile_.empty()) fontFile_ = uiFontFile();
  TTF_Font* f = TTF_OpenFont(fontFile_.c_str(), pixelSize);
  if (!f) {
    log.write("text cannot be drawn: the font " + fontFile_.string() + " cannot be opened (" +
              TTF_GetError() + ")");
    fontMissing_ = true;
    return nullptr;
  }
  TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_CENTER);
  fonts_[pixelSize] = f;
  return f;
}

const Texture* TextTextures::get(const std::string& text, int pixelSize, int wrapWidth, Log& log) {
  if (text.empty() || pixelSize <= 0) return nullptr;
  auto key = std::make_tuple(text, pixelSize, wrapWidth);
  auto it = texts_.find(key);
  if (it == texts_.end()) {
    // Checked before rendering so that a missing font adds no cache entry. If the font is there
    // but rendering fails, the empty entry is kept and the text is not tried again until it
    // expires.
    if (!font(pixelSize, log)) return nullptr;
    SDL_Surface* s = render(text, pixelSize, wrapWidth, log);
    Entry e;
    if (s) {
      // Text is drawn at the size it was rendered at, one texel to a pixel: smaller levels
      // would never be read, and a label that changes every frame would make them every frame.
      e.texture = uploadSurface(s, false);
      SDL_FreeSurface(s);
    }
    it = texts_.emplace(key, e).first;
  }
  it->second.lastUsed = frame_;
  return it->second.texture.id ? &it->second.texture : nullptr;
}

// The caller owns the returned surface and must free it.
SDL_Surface* TextTextures::render(const std::string& text, int pixelSize, int wrapWidth, Log& log) {
  TTF_Font* f = font(pixelSize, log);
  if (!f) return nullptr;
  return TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), SDL_Color{255, 255, 255, 255},
                                        uint32_t(wrapWidth > 0 ? wrapWidth : 0));
}

bool TextTextures::pixels(const std::string& text, int pixelSize, int wrapWidth, Log& log,
                          Pixels& out) {
  out = {};
  if (text.empty() || pixelSize <= 0) return false;
  SDL_Surface* s = render(text, pixelSize, wrapWidth, log);
  if (!s) return false;
  out = surfacePixels(s);
  SDL_FreeSurface(s);
  return !out.rgba.empty();
}

void TextTextures::endFrame() {
  ++frame_;
  // A label that changes every frame (a counter) would otherwise pile up textures.
  for (auto it = texts_.begin(); it != texts_.end();) {
    // A text last used at frame 10 survives frame 130 and is freed at 131. Pointers from get() to
    // it end here, so they must not be kept across frames.
    if (frame_ - it->second.lastUsed > 120) {
      destroyTexture(it->second.texture);
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace swell::gl
