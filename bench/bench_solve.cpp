// swell-solve's plays: seconds of play a wall-clock second, for a typical level's search (level
// 6: one growable object and the blind grid, single holds from a few starts), with openings
// shared and, for comparison, every play in a session loaded for it. Goal: at least 5,000 with
// openings shared, on the cores taskset gives (the workers are one a core).
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/solver.h"

namespace {

void BM_SolvePlays(benchmark::State& state) {
  swell::SolveOptions o;
  o.level = 6;
  o.shareOpenings = state.range(0) != 0;
  std::vector<swell::Target> targets = {{"Level 6/Ball", swell::Vec2(0.0f)}};
  for (float y : {234.0f, 585.0f, 1170.0f, 1755.0f, 2106.0f})
    for (float x : {270.0f, 540.0f, 810.0f}) targets.push_back({"", swell::Vec2(x, y)});
  std::vector<std::vector<swell::Hold>> plans;
  for (int len : {10, 30, 60, 120, 240})
    for (int start : {2, 60, 180})
      for (size_t t = 0; t < targets.size(); ++t) plans.push_back({{int(t), start, len}});
  int64_t frames = 0;
  double wall = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    swell::playAll(o, targets, plans, 0, frames);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["plays"] = double(plans.size());
  state.counters["play_s_per_s"] = double(frames) / 60.0 / wall;
}
BENCHMARK(BM_SolvePlays)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
