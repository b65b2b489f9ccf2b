// Headless cost of one frame of each shipped level, in the game scene as swell-sim runs it, with
// the beam held on the level's growable object for the measured frames. Goal: at most 0.25 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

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
// Every level the game scene lists, however many that is.
void everyListedLevel(benchmark::internal::Benchmark* b) {
  std::ifstream in(std::filesystem::path(SWELL_ASSETS_DIR) / "scenes" / "game.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int count = 0;
  for (size_t at = text.find("\"levels/level_"); at != std::string::npos;
       at = text.find("\"levels/level_", at + 1))
    ++count;
  b->DenseRange(1, std::max(count, 1));
}
BENCHMARK(BM_LevelFrame)->Apply(everyListedLevel)->Unit(benchmark::kMicrosecond);

}  // namespace
