// A sound file, as a modder or a half-finished download could leave one in the sounds folder:
// the game reads its format and length when a level names it, and plays a broken one as
// silence, so the reader must refuse with a reason or give a sound that makes sense.
#include <cmath>
#include <string>

#include "engine/audio/mixer_device.h"
#include "fuzz_targets.h"

namespace swell::fuzz {

int wavTarget(const uint8_t* data, size_t size) {
  double seconds = 0.0;
  int frequency = 0, channels = 0;
  std::string error;
  if (!MixerDevice::probeWavBytes(data, size, seconds, frequency, channels, error)) {
    if (error.empty()) broken("wav", "a refused sound without a reason");
    return 0;
  }
  if (!std::isfinite(seconds) || seconds < 0.0) broken("wav", "a sound of a length below 0");
  if (frequency <= 0 || channels <= 0) broken("wav", "a sound without a rate or channels");
  return 0;
}

}  // namespace swell::fuzz
