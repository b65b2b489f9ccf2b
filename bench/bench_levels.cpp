// Headless cost of one frame of each shipped level, in the game scene as swell-sim runs it, with
// the beam held on the level's growable object for the measured frames. Goal: at most 0.25 ms.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/sim_session.h"
#include "engine/objects/scene.h"
#include "settled_session.h"

namespace {

void BM_LevelFrame(benchmark::State& state) {
  swell::SimOptions o;
  o.quiet = true;
  o.frames = 1;
  o.settings = {{"CurrentLevel", int(state.range(0))}};
  swell::SimSession session(o);
  if (!swell::bench::openSettled(session, state)) return;
  swell::Engine& e = session.engine();
  // Hold the pointer in the middle of the screen: the HUD and the beam do their full work.
  e.onInput = [&e] {
    if (!e.input().pointerDown()) e.input().pointerPress({540, 1000});
  };
  for (auto _ : state) session.step();
  state.counters["objects"] = double(e.scene().objectCount());
}
BENCHMARK(BM_LevelFrame)->DenseRange(1, 21)->Unit(benchmark::kMicrosecond);

}  // namespace
