// Cost of SoundManager::PlaySound in steady state: calls per second (the play, its routine and
// its release at the next frame together) and heap allocations per call. Goal: at least 5
// million calls per second and no allocation at all.
//
// Each frame plays every one of 64 records `range(0)` times, as a burst of contacts would, then
// runs the frame that releases them. With 8 plays a record, 7 start and 1 is dropped.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>

#include "audio/audio_registration.h"
#include "audio/sound_manager.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/test_wav.h"
#include "engine/frame/engine.h"
#include "temp_folder.h"

// Every allocation of the program goes through here, so the benchmark can count them.
namespace {
std::atomic<uint64_t> g_allocations{0};
}
// Out of line, as the deletes: once inlined, GCC sees malloc paired with operator delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using namespace swell;

struct Bench {
  explicit Bench(bool recording) {
    test::writeWav(dir, "sounds/hit.wav", 0.25);
    std::ofstream(dir / "scene.json") << R"({"objects": [{"name": "Sound Manager",
      "components": [{"type": "SoundManager", "bgmSource": {"ref": "bgm"},
                      "sfxSource": {"ref": "sfx"}}],
      "children": [{"id": "bgm", "name": "Music", "components": [{"type": "AudioSource"}]},
                   {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]}]}]})";
    registerSoundComponents(TypeRegistry::global());
    EngineOptions o;
    o.assetFolders = {dir};
    o.echoLog = false;
    o.record = recording;
    engine = std::make_unique<Engine>(o);
    std::string error;
    if (!engine->loadScene(dir / "scene.json", error)) std::abort();
    engine->frame(1.0 / 60);  // the manager's first frame
    records.resize(64);
    for (auto& r : records) r.clip = AudioMixer::of(*engine).clip("sounds/hit.wav");
  }
  bench::TempFolder folder;  // declared first, so it goes after the engine
  const std::filesystem::path& dir = folder.path;
  std::unique_ptr<Engine> engine;
  std::vector<Sound> records;
};

template <bool kThroughInstance>
void playBursts(benchmark::State& state, bool recording) {
  Bench b(recording);
  SoundManager& manager = *SoundManager::Instance();
  const int perRecord = int(state.range(0));
  auto burst = [&] {
    for (const Sound& r : b.records)
      for (int i = 0; i < perRecord; ++i) {
        if constexpr (kThroughInstance)
          SoundManager::Instance()->PlaySound(r, false, true, 0.8f);
        else
          manager.PlaySound(r, false, true, 0.8f);
      }
  };
  // Warm up: the routine pool, the scheduler's queues and the mixer reach their working size.
  for (int i = 0; i < 20; ++i) {
    burst();
    b.engine->frame(1.0 / 60);
  }
  uint64_t callAllocations = 0, frameAllocations = 0, frames = 0;
  for (auto _ : state) {
    uint64_t before = g_allocations.load(std::memory_order_relaxed);
    burst();
    uint64_t between = g_allocations.load(std::memory_order_relaxed);
    b.engine->frame(1.0 / 60);
    callAllocations += between - before;
    frameAllocations += g_allocations.load(std::memory_order_relaxed) - between;
    ++frames;
  }
  const double calls = double(frames) * double(b.records.size()) * perRecord;
  state.SetItemsProcessed(int64_t(calls));
  state.counters["calls/s"] = benchmark::Counter(calls, benchmark::Counter::kIsRate);
  state.counters["allocs/call"] = double(callAllocations) / calls;
  state.counters["frame allocs/call"] = double(frameAllocations) / calls;
}

void BM_PlaySound(benchmark::State& state) {
  playBursts<false>(state, false);
}
void BM_PlaySoundThroughInstance(benchmark::State& state) {
  playBursts<true>(state, false);
}
// For comparison: the "sounds" trace that swell-sim and tests read costs a JSON record a play.
void BM_PlaySoundRecorded(benchmark::State& state) {
  playBursts<false>(state, true);
}

BENCHMARK(BM_PlaySound)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaySoundThroughInstance)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaySoundRecorded)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
