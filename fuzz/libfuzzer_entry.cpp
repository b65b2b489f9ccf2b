// libFuzzer's entry for one target, chosen at build time (SWELL_FUZZ_TARGET is its function).
#include "fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return swell::fuzz::SWELL_FUZZ_TARGET(data, size);
}
