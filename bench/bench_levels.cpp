// Headless cost of one frame of each shipped level, in the game scene as swell-sim runs it, with
// the beam held on the level's growable object for the measured frames. Goal: at most 0.25 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "app/sim_session.h"
#include "engine/objects/scene.h"
#include "game/levels_manager.h"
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
// Every level the game scene lists, however many that is: read from the loaded scene's level
// manager, the list the game itself plays, not from the file's text.
void everyListedLevel(benchmark::internal::Benchmark* b) {
  swell::SimOptions o;
  o.quiet = true;
  o.frames = 1;
  swell::SimSession session(o);
  std::string error;
  int count = 0;
  if (session.open(error)) {
    if (auto* levels = session.engine().scene().findObjectOfType<swell::LevelsManager>())
      count = int(levels->LevelsList.size());
  }
  b->DenseRange(1, std::max(count, 1));
}
BENCHMARK(BM_LevelFrame)->Apply(everyListedLevel)->Unit(benchmark::kMicrosecond);

}  // namespace
