// Cost of one frame of the loop itself: 10,000 components overriding every per-frame hook with
// an empty body. Goal: at most 0.5 ms per frame, with the frame profiler off as it is by default.
#include <benchmark/benchmark.h>

#include "engine/frame/engine.h"

namespace {

class Busy : public swell::Component {
 public:
  void onUpdate() override {}
  void onLateUpdate() override {}
  void onPhysicsStep() override {}
};

void BM_FrameOfEmptyHooks(benchmark::State& state) {
  swell::EngineOptions o;
  o.echoLog = false;
  swell::Engine engine(o);
  const int count = int(state.range(0));
  // A hundred objects with a hundred components each, as a level's props would be.
  for (int i = 0; i < count / 100; ++i) {
    auto& obj = engine.scene().createObject("Prop " + std::to_string(i));
    for (int k = 0; k < 100; ++k) obj.addComponent<Busy>();
  }
  engine.frame(0.02);                       // starts
  for (auto _ : state) engine.frame(0.02);  // one physics step per frame
  state.counters["components"] = count;
}
BENCHMARK(BM_FrameOfEmptyHooks)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The same frame profiled: 0 for the frame totals only (what a debug view's graph costs), 1 for
// every zone kept, as swell-sim --trace does (the hook passes split by type, one zone here).
void BM_FrameOfEmptyHooksProfiled(benchmark::State& state) {
  swell::EngineOptions o;
  o.echoLog = false;
  swell::Engine engine(o);
  for (int i = 0; i < 100; ++i) {
    auto& obj = engine.scene().createObject("Prop " + std::to_string(i));
    for (int k = 0; k < 100; ++k) obj.addComponent<Busy>();
  }
  engine.frame(0.02);
  if (state.range(0))
    engine.profiler().setKeepEvents(true);
  else
    engine.profiler().setEnabled(true);
  for (auto _ : state) engine.frame(0.02);
  state.counters["events"] = double(engine.profiler().events().size());
}
BENCHMARK(BM_FrameOfEmptyHooksProfiled)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
