// Reading a WAV file's format: a header that claims more than the file holds is refused before
// SDL allocates what it claims.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/audio/mixer_device.h"

namespace swell {
namespace {

std::string le32(uint32_t v) {
  return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
}

/// A mono 16-bit 8 kHz file whose data chunk claims `claimed` bytes and holds `held`.
std::string wav(uint32_t claimed, uint32_t held) {
  std::string fmt = std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(16000) +
                    std::string("\x02\x00\x10\x00", 4);
  std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(claimed) +
                     std::string(held, '\0');
  return "RIFF" + le32(uint32_t(body.size())) + body;
}

TEST(ProbeWav, AcceptsASoundAndRefusesHeadersThatClaimTooMuch) {
  struct Case {
    std::string bytes;
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {wav(1600, 1600), nullptr},
      {wav(0xd800303c, 40), "the \"data\" chunk at byte 36 claims 3623891004 bytes"},
      {wav(1601, 1600), "past the end of the file"},
      {"RIFX" + wav(16, 16).substr(4), "not a RIFF WAVE file"},
      {"RIFF", "not a RIFF WAVE file"},
  };
  for (const Case& c : cases) {
    double seconds = -1.0;
    int frequency = 0, channels = 0;
    std::string error;
    bool ok = MixerDevice::probeWavBytes(c.bytes.data(), c.bytes.size(), seconds, frequency,
                                         channels, error);
    if (!c.error) {
      EXPECT_TRUE(ok) << error;
      EXPECT_DOUBLE_EQ(seconds, 0.1);
      EXPECT_EQ(frequency, 8000);
      EXPECT_EQ(channels, 1);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace swell
