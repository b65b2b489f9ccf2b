// Small PCM WAV files written at run time, so the tests carry no binary asset.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace swell::test {

/// Writes a 16-bit PCM WAV of `seconds` of a quiet square wave below `dir` and returns its path.
inline std::filesystem::path writeWav(const std::filesystem::path& dir, const std::string& relative,
                                      double seconds, int frequency = 8000, int channels = 1) {
  std::filesystem::path p = dir / relative;
  std::filesystem::create_directories(p.parent_path());
  const uint32_t frames = uint32_t(seconds * frequency + 0.5);
  const uint32_t dataBytes = frames * uint32_t(channels) * 2;
  std::ofstream out(p, std::ios::binary);
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out.write("RIFF", 4);
  u32(36 + dataBytes);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(uint16_t(channels));
  u32(uint32_t(frequency));
  u32(uint32_t(frequency * channels * 2));
  u16(uint16_t(channels * 2));
  u16(16);
  out.write("data", 4);
  u32(dataBytes);
  for (uint32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) u16(uint16_t((i / 20) % 2 ? 2000 : -2000));
  return p;
}

}  // namespace swell::test
