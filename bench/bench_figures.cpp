// Headless cost of one frame of a level with 50 animated figures standing on a floor, in the
// game scene as swell-sim runs it: their animators posing every limb (half of them running on
// the spot), the limbs' kinematic bodies following in the physics world. Goal: at most 0.5 ms a
// frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/sim_session.h"
#include "engine/animation/animator.h"
#include "engine/objects/scene.h"
#include "settled_session.h"

namespace {

namespace fs = std::filesystem;

/// A character-mode level of `count` figures standing in rows.
fs::path writeCrowd(int count) {
  std::string figures;
  for (int i = 0; i < count; ++i) {
    float x = float(i % 10) - 4.5f, z = float(i / 10) * 1.5f - 3.0f;
    if (!figures.empty()) figures += ",\n";
    figures += R"({"template": "prefabs/figure.json", "id": "f)" + std::to_string(i) +
               R"(", "position": [)" + std::to_string(x) + ", 0, " + std::to_string(z) + "]}";
  }
  std::string characters;
  for (int i = 0; i < count; ++i)
    characters += std::string(i ? ", " : "") + R"({"ref": "f)" + std::to_string(i) +
                  R"(", "component": "Ragdoll"})";
  std::string level = R"({"name": "Crowd", "components": [{"type": "Level", "Characters": [)" +
                      characters + R"(]}], "children": [
    {"name": "Floor", "position": [0, -0.1, 0], "scale": [20, 0.2, 20],
     "components": [{"type": "BoxCollider"}]},
    )" + figures + "]}";
  fs::path file = fs::temp_directory_path() / "swell_bench_crowd.json";
  std::ofstream(file) << level;
  return file;
}

void BM_FiguresFrame(benchmark::State& state) {
  swell::SimOptions o;
  o.quiet = true;
  o.frames = 1;
  o.levelFile = writeCrowd(int(state.range(0))).string();
  swell::SimSession session(o);
  if (!swell::bench::openSettled(session, state)) return;
  swell::Engine& e = session.engine();
  // Half of them run on the spot: the busiest clip, every limb moving.
  auto animators = e.scene().findObjectsOfType<swell::Animator>();
  for (size_t i = 0; i < animators.size(); i += 2) animators[i]->SetBool("Running", true);
  for (int i = 0; i < 30; ++i) session.step();
  for (auto _ : state) session.step();
  state.counters["objects"] = double(e.scene().objectCount());
}
BENCHMARK(BM_FiguresFrame)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
