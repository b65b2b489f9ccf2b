// What the level benchmarks share: the headless game opened on its options and left to settle.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "app/sim_session.h"

namespace swell::bench {

/// Opens `session` and runs `frames` frames so the level loads and settles; on a failure the
/// benchmark is skipped with the error and false comes back.
inline bool openSettled(SimSession& session, benchmark::State& state, int frames = 60) {
  std::string error;
  if (!session.open(error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  for (int i = 0; i < frames; ++i) session.step();
  return true;
}

}  // namespace swell::bench
