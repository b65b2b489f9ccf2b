// Time to draw one frame at 1080 by 2340 pixels, the phone's screen, on whatever GL the display
// offers; on this project's machines that is Mesa's software renderer under Xvfb:
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_render
//
// One case for the render fixture (every kind of thing the renderer draws) and one for each level
// template under assets/levels/, played in the game scene. Each case first plays 30 frames on
// the fixed clock so the level is loaded and settled, then times draw calls plus glFinish, so
// the figure is the whole cost of a picture and not just of queueing it. Goal: at most 16 ms.
//
// The Adaptive cases draw as the window game does, with the render scale following each
// picture's cost: they draw until the scale has held for three seconds' worth of frames (at most
// 1,200 frames), then time the pictures at the scale it settled on. The counters say the scale
// (`scale`), the controller's smoothed cost (`smoothed_ms`) and how many changes it took to get
// there (`changes`). Each runs 120 timed pictures, once, as settling is slow to repeat. On two
// software threads, as the phone-sized check asks:
//
//   LP_NUM_THREADS=2 xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench_render
//
// The Passes cases say where a picture's cost goes: the renderer waits for the GL after each of
// its passes (which the game never does) and each pass's mean cost becomes a counter in ms, at
// the full size (`/1`) and at half (`/0.5`). Their total is a little above the plain figure, as
// the waits keep the passes from overlapping.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/sim_options.h"
#include "app/sim_session.h"
#include "engine/platform/window.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/gl/offscreen.h"
#include "engine/render/gl/renderer.h"
#include "engine/render/render_scale.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 1080;
constexpr int kHeight = 2340;

/// The GL context every case draws with; made once, as opening windows is slow.
struct Gl {
  swell::Window window;
  std::unique_ptr<swell::gl::Renderer> renderer;
  swell::gl::OffscreenTarget picture;
  std::string error;
  bool ok = false;
};

Gl& gl() {
  static Gl g;
  static bool tried = false;
  if (!tried) {
    tried = true;
    swell::WindowSettings ws;
    ws.hidden = true;
    g.ok = g.window.open(ws, g.error);
    if (g.ok) {
      g.renderer = std::make_unique<swell::gl::Renderer>();
      g.ok = g.renderer->init(g.error) && g.picture.create(kWidth, kHeight, g.error);
    }
  }
  return g;
}

double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

enum class Mode { Plain, Adaptive, Passes };

void renderScene(benchmark::State& state, swell::SimOptions options, Mode mode, float fixed) {
  const bool adaptive = mode == Mode::Adaptive;
  Gl& g = gl();
  if (!g.ok) {
    state.SkipWithError(("no GL window: " + g.error + " (run under xvfb-run)").c_str());
    return;
  }
  fs::path data = fs::temp_directory_path() / ("swell-bench-render-" + std::to_string(::getpid()));
  options.dataDir = data.string();
  options.screenWidth = kWidth;
  options.screenHeight = kHeight;
  options.quiet = true;
  {
    swell::SimSession session(options);
    std::string error;
    if (!session.open(error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    for (int f = 0; f < 30; ++f) session.step();
    swell::Engine& engine = session.engine();
    g.picture.bind();
    g.renderer->sceneScale = 1.0f;
    g.renderer->render(engine, kWidth, kHeight);  // first use loads textures and text
    glFinish();
    swell::RenderScaleSettings settings;
    settings.adaptive = adaptive;
    settings.fixedScale = fixed;
    swell::RenderScaleController scale(settings);
    auto draw = [&] {
      g.renderer->sceneScale = scale.scale();
      auto start = std::chrono::steady_clock::now();
      g.renderer->render(engine, kWidth, kHeight);
      glFinish();
      scale.update(seconds(std::chrono::steady_clock::now() - start));
    };
    if (adaptive) {
      int held = 0;
      for (int f = 0; f < 1200 && held < 180; ++f) {
        float before = scale.scale();
        draw();
        held = scale.scale() == before ? held + 1 : 0;
      }
    }
    const int settledChanges = scale.changes();
    std::map<std::string, double> passes;
    std::vector<std::string> order;
    g.renderer->timePasses = mode == Mode::Passes;
    for (auto _ : state) {
      draw();
      for (auto& [name, ms] : g.renderer->passTimes()) {
        if (!passes.count(name)) order.push_back(name);
        passes[name] += ms;
      }
    }
    g.renderer->timePasses = false;
    for (size_t i = 0; i < order.size(); ++i)
      state.counters[std::to_string(i) + "_" + order[i]] =
          passes[order[i]] / double(state.iterations());
    if (adaptive) {
      state.counters["scale"] = scale.scale();
      state.counters["smoothed_ms"] = scale.smoothedMs();
      state.counters["changes"] = settledChanges;
      // A change while timed means the figure mixes two scales.
      state.counters["changes_timed"] = scale.changes() - settledChanges;
    }
    g.renderer->sceneScale = 1.0f;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    state.SetLabel(renderer ? renderer : "unknown GL");
  }
  std::error_code ec;
  fs::remove_all(data, ec);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto add = [](const std::string& name, const swell::SimOptions& options, Mode mode, float fixed) {
    std::string prefix = mode == Mode::Adaptive ? "BM_RenderFrameAdaptive/"
                         : mode == Mode::Passes ? "BM_RenderPasses/"
                                                : "BM_RenderFrame/";
    std::string suffix = mode == Mode::Passes ? (fixed < 1.0f ? "/0.5" : "/1") : "";
    auto* b = benchmark::RegisterBenchmark((prefix + name + suffix).c_str(), renderScene, options,
                                           mode, fixed);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
    if (mode == Mode::Adaptive) b->Iterations(120);
  };
  swell::SimOptions fixture;
  fixture.scene = std::string(SWELL_TEST_FIXTURES) + "/render/scene.json";
  std::vector<fs::path> levels;
  std::error_code ec;
  for (auto& entry : fs::directory_iterator(fs::path(SWELL_ASSETS_DIR) / "levels", ec))
    if (entry.path().extension() == ".json") levels.push_back(entry.path());
  std::sort(levels.begin(), levels.end());
  auto each = [&](Mode mode, float fixed) {
    add("fixture", fixture, mode, fixed);
    for (auto& level : levels) {
      swell::SimOptions o;
      o.levelFile = level.string();
      add(level.stem().string(), o, mode, fixed);
    }
  };
  each(Mode::Plain, 1.0f);
  each(Mode::Adaptive, 1.0f);
  each(Mode::Passes, 1.0f);
  each(Mode::Passes, 0.5f);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SDL_Quit();
  return 0;
}
