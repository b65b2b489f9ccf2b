// swell-soak: the headless game played for a long time, level after level, each with its
// solution, to find what grows or slows over hours of play. One engine for the whole run, as a
// player's session has: each level is played with its solution's input until it is won (or for
// kMaxLevelFrames), shown won for a moment, and left through the win menu's "next level" button,
// pressed and released as a player's finger does, which wraps from the last level to the first.
//
//   swell-soak [--frames N] [--assets DIR] [--solutions DIR]
//
// Reports the frame cost percentiles, the resident memory after the first 10,000 frames and at
// the end with the growth between them (goal: at most 2 %), and how often each level was won.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/sim_options.h"
#include "app/sim_session.h"
#include "engine/data/assets.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/ui/ui.h"
#include "game/levels_manager.h"

#ifndef SWELL_SOLUTIONS_DIR
#define SWELL_SOLUTIONS_DIR "tests/levels"
#endif

namespace fs = std::filesystem;
using namespace swell;

namespace {

/// The win menu's "next level" button of the game scene, if it has one.
Ref<Button> nextButton(Engine& engine) {
  Ref<Button> button;
  if (SceneObject* o = engine.scene().findByPath("HUD/Win Menu/Next"))
    button = o->getComponent<Button>();
  return button;
}

constexpr int kMaxLevelFrames = 1200;  // a solution wins well within 600
constexpr int kWonFrames = 30;         // the win menu on screen before "next level"
constexpr long kFirstFrames = 10000;   // the early memory mark

/// Resident memory in KiB, from /proc/self/statm.
long residentKiB() {
  std::ifstream in("/proc/self/statm");
  long size = 0, resident = 0;
  in >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

/// Frame costs in whole microseconds up to 100 ms, counted: a list of a million samples would
/// itself grow the memory being watched.
class CostHistogram {
 public:
  void add(double micros) {
    size_t bucket = std::min(size_t(std::max(micros, 0.0)), counts_.size() - 1);
    ++counts_[bucket];
    ++total_;
    max_ = std::max(max_, micros);
  }
  /// The cost in ms below which the fraction `p` of the frames fall.
  double percentile(double p) const {
    uint64_t want = uint64_t(p * double(total_)), seen = 0;
    for (size_t i = 0; i < counts_.size(); ++i) {
      seen += counts_[i];
      if (seen > want) return double(i + 1) / 1000.0;
    }
    return max_ / 1000.0;
  }
  double maxMs() const { return max_ / 1000.0; }

 private:
  std::vector<uint64_t> counts_ = std::vector<uint64_t>(100000, 0);
  uint64_t total_ = 0;
  double max_ = 0.0;
};

bool parseArgs(int argc, char** argv, long& frames, SimOptions& sim, fs::path& solutions) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) {
      std::fprintf(stderr, "swell-soak: %s needs a value\n", a.c_str());
      return false;
    }
    std::string v = argv[++i];
    if (a == "--frames") {
      char* end = nullptr;
      frames = std::strtol(v.c_str(), &end, 10);
      if (*end || frames < 1) {
        std::fprintf(stderr, "swell-soak: --frames takes a whole number from 1, not \"%s\"\n",
                     v.c_str());
        return false;
      }
    } else if (a == "--assets") {
      sim.assets = v;
    } else if (a == "--solutions") {
      solutions = v;
    } else {
      std::fprintf(stderr, "swell-soak: unknown flag %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  long frames = 1000000;
  SimOptions options;
  options.quiet = true;
  options.frames = 1;
  options.settings = {{"CurrentLevel", 1}};
  fs::path solutionsDir = SWELL_SOLUTIONS_DIR;
  if (!parseArgs(argc, argv, frames, options, solutionsDir)) return 2;

  SimSession session(options);
  std::string error;
  if (!session.open(error)) {
    std::fprintf(stderr, "swell-soak: %s\n", error.c_str());
    return 2;
  }
  // Without a dump the session keeps no log lines or traces, as a player's does: nothing of the
  // debug records grows over the million frames.
  Engine& engine = session.engine();
  LevelsManager* levels = engine.scene().findObjectOfType<LevelsManager>();
  if (!levels || levels->LevelsList.empty()) {
    std::fprintf(stderr, "swell-soak: the game scene lists no levels\n");
    return 2;
  }
  const int levelCount = int(levels->LevelsList.size());
  std::vector<std::vector<InputEvent>> solutions(size_t(levelCount) + 1);
  for (int n = 1; n <= levelCount; ++n) {
    // Named after the level's file, not its place in the list, which may skip numbers.
    const TemplateRef& listed = levels->LevelsList[size_t(n - 1)];
    if (!listed) {
      std::fprintf(stderr, "swell-soak: level %d of the list did not load\n", n);
      return 2;
    }
    fs::path file = solutionsDir / (fs::path(listed->path).stem().string() + ".solution.json");
    std::string text;
    if (!readFile(file, text)) {
      std::fprintf(stderr, "swell-soak: %s: cannot be read\n", file.c_str());
      return 2;
    }
    if (!parseInputScript(text, file.string(), solutions[size_t(n)], error)) {
      std::fprintf(stderr, "swell-soak: %s\n", error.c_str());
      return 2;
    }
  }

  // The level's solution, its frames counted from the level's first frame.
  int level = levels->CurrentLevelIndex();
  long levelFrame = 0, wonAt = -1;
  size_t nextEvent = 0;
  // The win menu's "next level" button, pressed in one frame and released in the next.
  enum class Next { Idle, Press, Release } next = Next::Idle;
  bool clicked = false;  // for the level on screen
  engine.onInput = [&] {
    Input& in = engine.input();
    if (next != Next::Idle) {
      if (next == Next::Press) {
        Ref<Button> button = nextButton(engine);
        in.pointerPress(button ? Vec2(button->object().position()) : Vec2(0.0f));
        next = Next::Release;
      } else {
        in.pointerRelease();
        next = Next::Idle;
      }
      return;
    }
    const auto& events = solutions[size_t(level)];
    while (nextEvent < events.size() && events[nextEvent].frame <= levelFrame) {
      const InputEvent& e = events[nextEvent++];
      if (e.kind == InputEvent::Kind::PointerDown) in.pointerPress(e.at);
      if (e.kind == InputEvent::Kind::PointerMove) in.pointerMove(e.at);
      if (e.kind == InputEvent::Kind::PointerUp) in.pointerRelease();
      if (e.kind == InputEvent::Kind::Key) in.keyPress(e.key);
      if (e.kind == InputEvent::Kind::Call) UIEvents::queueCall(engine, e.type, e.operation, e.arg);
    }
  };

  std::vector<int> wins(size_t(levelCount) + 1, 0), plays(size_t(levelCount) + 1, 0);
  CostHistogram costs;
  long firstResident = 0;
  plays[size_t(level)]++;
  for (long f = 1; f <= frames; ++f) {
    ++levelFrame;
    auto start = std::chrono::steady_clock::now();
    session.step();
    costs.add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                  .count());
    if (f == kFirstFrames) firstResident = residentKiB();
    if (wonAt < 0 && levels->GameState() == LevelsManager::State::Win) {
      wonAt = levelFrame;
      wins[size_t(level)]++;
    }
    if (levels->CurrentLevelIndex() != level) {  // the click went through in this frame
      clicked = false;
      level = levels->CurrentLevelIndex();
      plays[size_t(level)]++;
      levelFrame = 0;
      wonAt = -1;
      nextEvent = 0;
      continue;
    }
    bool done = wonAt >= 0 ? levelFrame >= wonAt + kWonFrames : levelFrame >= kMaxLevelFrames;
    if (!done || next != Next::Idle) continue;
    if (engine.input().pointerDown()) engine.input().pointerRelease();
    Ref<Button> button = nextButton(engine);
    if (!clicked && button && button->isActiveAndEnabled()) {
      next = Next::Press;  // the click lands over the next two frames
      clicked = true;
    } else {
      // A level given up on shows no win menu (and a click that missed is not tried again): it
      // is left by the button's own operation, run where the next frame handles its clicks.
      UIEvents::queueCall(engine, "UIManager", "NextLevel");
    }
  }
  long endResident = residentKiB();
  if (firstResident == 0) firstResident = endResident;

  std::printf("swell-soak: %ld frames over %d levels\n", frames, levelCount);
  std::printf("frame cost (ms): p50 %.3f  p90 %.3f  p99 %.3f  max %.3f\n", costs.percentile(0.5),
              costs.percentile(0.9), costs.percentile(0.99), costs.maxMs());
  std::printf("resident memory: %ld KiB after %ld frames, %ld KiB at the end, growth %.2f %%\n",
              firstResident, std::min(frames, kFirstFrames), endResident,
              100.0 * double(endResident - firstResident) / double(firstResident));
  std::printf("levels won/played:");
  for (int n = 1; n <= levelCount; ++n)
    std::printf(" %d:%d/%d", n, wins[size_t(n)], plays[size_t(n)]);
  std::printf("\n");
  return 0;
}
