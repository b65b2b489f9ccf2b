// Cost of step 6 alone: 50 animators, each playing a looping clip of 11 tracks (position and
// rotation, five keys each) on a figure of 11 bones, no rigid bodies. The second benchmark is
// the whole frame around it, to read the animation's share.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "engine/animation/animation_system.h"
#include "engine/animation/animator.h"
#include "engine/frame/engine.h"
#include "engine/objects/scene.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace swell;

constexpr int kBones = 11;
const char* kBoneNames[kBones] = {"Hips", "Spine", "Chest", "Neck",  "Head", "ArmL",
                                  "ArmR", "LegL",  "LegR",  "FootL", "FootR"};

/// A temporary assets folder holding the clip and the controller.
struct Assets {
  Assets() {
    std::string tracks;
    for (int b = 0; b < kBones; ++b) {
      std::string position, euler;
      for (int k = 0; k < 5; ++k) {
        std::string t = std::to_string(0.25 * k);
        position += (k ? ", [" : "[") + t + ", 0, " + std::to_string(0.1 * ((k + b) % 3)) + ", 0]";
        euler += (k ? ", [" : "[") + t + ", " + std::to_string(10 * ((k + b) % 4)) + ", 20, 0]";
      }
      tracks += std::string(b ? ", " : "") + R"({"path": ")" + kBoneNames[b] +
                R"(", "position": [)" + position + R"(], "euler": [)" + euler + "]}";
    }
    fs::create_directories(root / "animations");
    fs::create_directories(root / "animators");
    std::ofstream(root / "animations/walk.json")
        << R"({"length": 1, "loop": true, "tracks": [)" << tracks << "]}";
    std::ofstream(root / "animators/walk.json")
        << R"({"layers": [{"default": "Walk", "states": {"Walk": {"clip": "animations/walk.json"}}}]})";
  }
  bench::TempFolder folder;
  const fs::path& root = folder.path;
};

/// An engine with `count` walking figures, run for one frame so that everything has started.
std::unique_ptr<Engine> walkers(const Assets& assets, int count) {
  EngineOptions o;
  o.assetFolders = {assets.root};
  o.echoLog = false;
  auto engine = std::make_unique<Engine>(o);
  std::string error;
  auto controller = AnimationSystem::of(*engine).controller("animators/walk.json", error);
  if (!controller) throw std::runtime_error(error);
  for (int i = 0; i < count; ++i) {
    SceneObject& figure = engine->scene().createObject("Figure " + std::to_string(i));
    for (const char* bone : kBoneNames) engine->scene().createObject(bone, &figure);
    figure.addComponent<Animator>().setController(controller);
  }
  engine->frame(1.0 / 60.0);
  return engine;
}

void BM_AnimatorsStep6(benchmark::State& state) {
  Assets assets;
  auto engine = walkers(assets, int(state.range(0)));
  AnimationSystem& animation = AnimationSystem::of(*engine);
  for (auto _ : state) animation.animate(1.0f / 60.0f);
  state.counters["animators"] = double(animation.runningCount());
}
BENCHMARK(BM_AnimatorsStep6)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_FrameWithAnimators(benchmark::State& state) {
  Assets assets;
  auto engine = walkers(assets, int(state.range(0)));
  for (auto _ : state) engine->frame(1.0 / 60.0);
}
BENCHMARK(BM_FrameWithAnimators)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
