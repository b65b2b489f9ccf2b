// A base for the engine's owners of resources (worlds, devices, textures, the scene): each is one
// of a kind, and a copy would free what the original still holds.
#pragma once

namespace swell {

class NonCopyable {
 protected:
  NonCopyable() = default;
  ~NonCopyable() = default;

 public:
  NonCopyable(const NonCopyable&) = delete;
  NonCopyable& operator=(const NonCopyable&) = delete;
};

}  // namespace swell
