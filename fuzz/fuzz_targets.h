// The fuzz targets: each takes any bytes and feeds them to one of the game's readers the way the
// game would. A target returns 0; a reader that crashes, hangs or breaks its own promises (an
// error that does not say where, a value lost) aborts inside it. libFuzzer drives them in the
// fuzz build; swell-fuzz-replay and the test suite run the saved inputs in every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace swell::fuzz {

using TargetFn = int (*)(const uint8_t* data, size_t size);

struct Target {
  const char* name;  // the folder name under fuzz/regressions, the dictionary's name
  TargetFn run;
};

/// A level file (scene, level template or prefab) loaded into a fresh engine and played.
int levelTarget(const uint8_t* data, size_t size);
/// An animator controller and an animation clip, read and played on the jointed figure.
int animationTarget(const uint8_t* data, size_t size);
/// A swell-sim input script.
int inputScriptTarget(const uint8_t* data, size_t size);
/// The player's settings file.
int settingsTarget(const uint8_t* data, size_t size);
/// A WAV sound.
int wavTarget(const uint8_t* data, size_t size);
/// A body sent to the analytics collector's batch endpoint.
int collectorBatchTarget(const uint8_t* data, size_t size);

/// Every target, by name.
const std::vector<Target>& targets();
/// The target called `name`, or null.
const Target* findTarget(std::string_view name);
/// The bytes of a saved input. One kept in the repository is text: a ".hex" file holds its bytes
/// as hexadecimal digits (whitespace between them ignored), so no binary file is committed.
/// False when the file cannot be read or its digits are broken.
bool readInput(const std::filesystem::path& file, std::string& bytes);
/// Stops the process with one line on stderr: a reader broke a promise for this input.
[[noreturn]] void broken(const char* target, std::string_view what);

}  // namespace swell::fuzz
