// The art and sound generator: the same bytes every run, and files the game's loaders read.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>

#include "engine/data/assets.h"
#include "engine/render/gl/offscreen.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

/// Runs the generator into `out`; what it wrote to its error stream goes to `err`.
int generate(const fs::path& out, const std::string& extra, std::string& err) {
  // The error file sits beside `out`, such as a.err next to a, so filesUnder() on the output
  // folder does not pick it up as a product.
  fs::path errFile = out.string() + ".err";
  // `extra` goes in unquoted so that the shell splits it into separate arguments. It therefore has
  // to start with a space, or it would be glued to the output path.
  std::string cmd = std::string("'") + SWELL_ASSETGEN_BINARY + "' '" + out.string() + "'" + extra +
                    " 2>'" + errFile.string() + "'";
  int raw = std::system(cmd.c_str());
  readFile(errFile, err);
  // std::system returns a wait status rather than the exit code, so it is unpacked here. The -1
  // stands for an abnormal end and equals no code the tests expect.
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

int generate(const fs::path& out) {
  std::string err;
  return generate(out, "", err);
}

std::map<std::string, std::string> filesUnder(const fs::path& root) {
  std::map<std::string, std::string> out;
  // Keys are relative to `root`, so that runs into different folders can be compared as whole
  // maps, names and bytes together.
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) readFile(e.path(), out[e.path().lexically_relative(root).string()]);
  return out;
}

TEST(AssetGenerator, WritesTheSameReadablePicturesAndSoundsEveryRun) {
  test::TempDir dir;
  ASSERT_EQ(generate(dir.path / "a"), 0);
  ASSERT_EQ(generate(dir.path / "b"), 0);
  auto a = filesUnder(dir.path / "a"), b = filesUnder(dir.path / "b");
  EXPECT_EQ(a, b);
  // What the level data names: the two crosshair looks, the beam hum, the music.
  for (const char* name : {"sprites/crosshair.png", "sprites/crosshair_shooting.png",
                           "sounds/laser.wav", "sounds/music.wav"})
    EXPECT_TRUE(a.count(name)) << name;

  int pictures = 0, sounds = 0;
  for (auto& [name, bytes] : a) {
    SCOPED_TRACE(name);
    fs::path file = dir.path / "a" / name;
    if (name.ends_with(".png")) {
      ++pictures;
      int w = 0, h = 0;
      std::vector<uint8_t> rgba;
      std::string error;
      ASSERT_TRUE(gl::readImage(file, w, h, rgba, error)) << error;
      // A shape on a clear ground: some pixels fully see-through, some (nearly) solid.
      int clear = 0, solid = 0;
      // Four bytes a pixel with alpha last: the walk starts at 3 and visits 3, 7, 11 and so on.
      for (size_t i = 3; i < rgba.size(); i += 4) {
        clear += rgba[i] == 0;
        solid += rgba[i] >= 200;
      }
      EXPECT_GT(clear, 0);
      EXPECT_GT(solid, 0);
    } else {
      ASSERT_TRUE(name.ends_with(".wav"));
      ++sounds;
      SDL_AudioSpec wav;
      Uint8* samples = nullptr;
      Uint32 length = 0;
      ASSERT_TRUE(SDL_LoadWAV(file.c_str(), &wav, &samples, &length)) << SDL_GetError();
      EXPECT_EQ(wav.freq, 44100);
      EXPECT_EQ(wav.channels, 1);
      EXPECT_EQ(wav.format, AUDIO_S16LSB);
      const int16_t* s = reinterpret_cast<const int16_t*>(samples);
      int peak = 0;
      // Two bytes a sample, hence length / 2. Widening to int before abs keeps -32768 from
      // overflowing.
      for (Uint32 i = 0; i < length / 2; ++i) peak = std::max(peak, std::abs(int(s[i])));
      SDL_FreeWAV(samples);
      // 44100 / 20 is 2205 samples, and the clip must hold more than that.
      EXPECT_GT(length / 2, 44100u / 20) << "shorter than 50 ms";
      EXPECT_GT(peak, 32767 / 3) << "too quiet";
    }
  }
  EXPECT_GE(pictures, 10);
  EXPECT_GE(sounds, 8);
}

TEST(AssetGenerator, RefusesABuildListThatDiffersFromWhatItMakes) {
  test::TempDir dir;
  std::string err;
  EXPECT_EQ(generate(dir.path / "out", " sprites/crosshair.png sprites/nope.png", err), 2);
  EXPECT_NE(err.find("expected-but-not-made:sprites/nope.png"), std::string::npos) << err;
  // One newline means a one-line refusal, even though the list also omits products such as
  // sounds/laser.wav.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(dir.path / "out" / "sprites"));
}

}  // namespace
}  // namespace swell
