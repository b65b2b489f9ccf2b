/*
 * Draws into a framebuffer object instead of the window and moves RGBA pixels between GL, memory
 * and image files. A successful create comes first, then bind and the draws, then readPixels,
 * whose result has the layout writePng takes. The two image functions use no GL and share only
 * that layout: four bytes a pixel, rows packed without gaps, top row first.
 */
#include "engine/render/gl/offscreen.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>

namespace swell::gl {

OffscreenTarget::~OffscreenTarget() {
  if (fbo_) glDeleteFramebuffers(1, &fbo_);
  if (color_) glDeleteRenderbuffers(1, &color_);
  if (depth_) glDeleteRenderbuffers(1, &depth_);
}

bool OffscreenTarget::create(int width, int height, std::string& error) {
  GLint limit = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
  // Checked before any GL object is made, so a refused size leaves the names and the stored size
  // at zero.
  if (width < 1 || height < 1 || width > limit || height > limit) {
    error = "a picture of " + std::to_string(width) + "x" + std::to_string(height) +
            " pixels is more than this GL can draw (at most " + std::to_string(limit) + ")";
    return false;
  }
  width_ = width;
  height_ = height;
  glGenRenderbuffers(1, &color_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glGenFramebuffers(1, &fbo_);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
  // On failure the objects stay with this target for the destructor to delete, and its framebuffer
  // stays bound, as it does on success.
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    error =
        "the off-screen picture cannot be made (framebuffer status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

void OffscreenTarget::bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
}

// Leaves this target's framebuffer bound, so a caller drawing elsewhere must bind its own again.
std::vector<uint8_t> OffscreenTarget::readPixels() const {
  std::vector<uint8_t> bottomUp(size_t(width_) * height_ * 4);
  bind();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  std::vector<uint8_t> out(bottomUp.size());
  const size_t row = size_t(width_) * 4;
  // GL hands over the bottom row first, so rows are copied in reverse: at height 3, output row 0
  // comes from row 2.
  for (int y = 0; y < height_; ++y)
    std::copy_n(bottomUp.begin() + ptrdiff_t(size_t(height_ - 1 - y) * row), row,
                out.begin() + ptrdiff_t(size_t(y) * row));
  for (size_t i = 3; i < out.size(); i += 4) out[i] = 255;
  return out;
}

bool writePng(const std::filesystem::path& file, int width, int height,
              const std::vector<uint8_t>& rgba, std::string& error) {
  // The surface borrows the caller's bytes rather than copying them, so `rgba` must hold width *
  // height * 4 bytes until the save is done.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint8_t*>(rgba.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) {
    error = SDL_GetError();
    return false;
  }
  int rc = IMG_SavePNG(s, file.c_str());
  SDL_FreeSurface(s);
  if (rc != 0) {
    error = IMG_GetError();
    return false;
  }
  return true;
}

bool readImage(const std::filesystem::path& file, int& width, int& height,
               std::vector<uint8_t>& rgba, std::string& error) {
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) {
    error = IMG_GetError();
    return false;
  }
  // The conversion makes a separate surface, so the loaded one can be freed before the result is
  // checked.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!s) {
    error = SDL_GetError();
    return false;
  }
  width = s->w;
  height = s->h;
  rgba.resize(size_t(width) * height * 4);
  SDL_LockSurface(s);
  // Copied row by row because a surface's pitch may exceed width * 4, while the output has no
  // padding.
  for (int y = 0; y < height; ++y)
    std::copy_n(static_cast<const uint8_t*>(s->pixels) + size_t(y) * s->pitch, size_t(width) * 4,
                rgba.begin() + ptrdiff_t(size_t(y) * width * 4));
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return true;
}

}  // namespace swell::gl
