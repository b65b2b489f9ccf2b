// A picture drawn off the screen, at any size the window could not take (tests, screenshots,
// the render benchmark), and its pixels written out as PNG.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/gl/gl_api.h"
#include "engine/util/noncopyable.h"

namespace swell::gl {

class OffscreenTarget : NonCopyable {
 public:
  OffscreenTarget() = default;
  ~OffscreenTarget();

  /// Makes a colour and depth target; needs a current GL context. False with the reason.
  bool create(int width, int height, std::string& error);
  /// Draws go here until another framebuffer is bound.
  void bind() const;
  int width() const { return width_; }
  int height() const { return height_; }
  /// RGBA bytes, top row first, alpha forced opaque.
  std::vector<uint8_t> readPixels() const;

 private:
  GLuint fbo_ = 0, color_ = 0, depth_ = 0;
  int width_ = 0, height_ = 0;
};

/// Writes RGBA bytes (top row first) as a PNG; false with the reason.
bool writePng(const std::filesystem::path& file, int width, int height,
              const std::vector<uint8_t>& rgba, std::string& error);
/// Reads any image SDL_image knows as RGBA bytes, top row first; false with the reason.
bool readImage(const std::filesystem::path& file, int& width, int& height,
               std::vector<uint8_t>& rgba, std::string& error);

}  // namespace swell::gl
