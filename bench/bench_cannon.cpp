// The cannon level left firing for ten minutes of game time (36,000 frames at 60 fps), headless in
// the game scene as swell-sim runs it. Every shot adds a body that the level never removes, so what
// matters is how the frame grows with them: the run prints the cost of 600-frame windows at several
// points against the number of bodies, and the benchmark times single frames once the ten minutes
// are up. Goal: at most 2 ms a frame at the end, and no worse than linear in the bodies.
//
// Arg 0: nobody touches the cannon, every ball falls short into the water and comes to rest on the
// catch floor far below. Arg 1: the level's solution is played first, so the grown cannon's balls
// land on the far bank or beyond it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/sim_session.h"
#include "engine/objects/scene.h"
#include "engine/physics/rigidbody.h"
#include "settled_session.h"

namespace {

constexpr int kFrames = 36000;
constexpr int kWindow = 600;

size_t bodies(swell::Engine& e) {
  return e.scene().findObjectsOfType<swell::Rigidbody>().size();
}

/// Microseconds per frame over the next `n` frames.
double windowCost(swell::SimSession& s, int n) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) s.step();
  std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - t0;
  return d.count() / n;
}

void BM_CannonAfterTenMinutes(benchmark::State& state) {
  swell::SimOptions o;
  o.quiet = true;
  o.frames = 1;
  o.levelFile = std::string(SWELL_ASSETS_DIR) + "/levels/level_21.json";
  if (state.range(0) == 1)
    o.inputFile = std::string(SWELL_TESTS_DIR) + "/levels/level_21.solution.json";
  swell::SimSession session(o);
  if (!swell::bench::openSettled(session, state, 0)) return;
  swell::Engine& e = session.engine();

  // Windows start at these frames; the last one ends at ten minutes.
  const int marks[] = {600, 6000, 12000, 18000, 24000, 30000, kFrames - kWindow};
  std::printf("\n%s: frame cost against bodies, 600-frame windows\n",
              state.range(0) ? "grown cannon" : "idle cannon");
  std::printf("%10s %8s %12s %14s\n", "frame", "bodies", "us/frame", "us/frame/body");
  int frame = 0;
  double first = 0.0, last = 0.0;
  size_t firstBodies = 0, lastBodies = 0;
  for (int mark : marks) {
    for (; frame < mark; ++frame) session.step();
    size_t n = bodies(e);
    double us = windowCost(session, kWindow);
    frame += kWindow;
    std::printf("%10d %8zu %12.1f %14.3f\n", mark, n, us, us / double(n));
    if (!firstBodies) first = us, firstBodies = n;
    last = us, lastBodies = n;
  }
  std::fflush(stdout);

  for (auto _ : state) session.step();
  state.counters["bodies"] = double(bodies(e));
  state.counters["window_us_first"] = first;
  state.counters["window_us_last"] = last;
  state.counters["bodies_first"] = double(firstBodies);
  state.counters["bodies_last"] = double(lastBodies);
}
BENCHMARK(BM_CannonAfterTenMinutes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(600);

}  // namespace
