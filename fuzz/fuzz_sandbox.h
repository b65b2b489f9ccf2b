// A private folder for one fuzzing process: the input is written there as a file, since the
// readers under test take files, and it goes when the process ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace swell::fuzz {

class FuzzSandbox {
 public:
  /// The process's sandbox, made on first use (in /dev/shm when there is one: many writes).
  static FuzzSandbox& get();
  ~FuzzSandbox();

  /// The folder itself.
  const std::filesystem::path& root() const { return root_; }
  /// Writes the bytes to `relative` under the root, replacing it; aborts if it cannot.
  std::filesystem::path write(const std::filesystem::path& relative, const uint8_t* data,
                              size_t size);

 private:
  FuzzSandbox();
  std::filesystem::path root_;
};

/// The project's checked-in assets folder (SWELL_ASSETS overrides it, as for swell-sim).
std::filesystem::path projectAssets();

}  // namespace swell::fuzz
