#include "app/window_app.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>

#include "app/contact_sheet.h"
#include "app/debug_overlay.h"
#include "app/live_reload.h"
#include "app/sim_options.h"
#include "app/sim_session.h"
#include "engine/analytics/analytics_hub.h"
#include "engine/frame/engine.h"
#include "engine/platform/window.h"
#include "engine/reflection/snapshot.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/gl/offscreen.h"
#include "engine/render/gl/renderer.h"
#include "engine/render/render_scale.h"

namespace swell {

namespace {

void say(const std::string& line) {
  std::fprintf(stderr, "swell: %s\n", line.c_str());
}

/// The player's settings folder, made if needed; empty when the platform has none.
std::string preferencesFolder() {
  char* p = SDL_GetPrefPath("swell", "swell");
  if (!p) return {};
  std::string folder = p;
  SDL_free(p);
  return folder;
}

/// What a run leaves when it ends: the recording and the dump. Returns the exit status.
int finish(SimSession& session, const WindowOptions& o, int status, const LiveLevel* live,
           const RenderScaleController& scale) {
  std::string error;
  if (!session.writeRecording(error)) {
    say(error);
    status = 2;
  }
  if (!o.dumpFile.empty()) {
    Json snap = snapshot(session.engine());
    if (live) snap["watch"] = live->state();
    snap["renderScale"] = scale.state();
    std::string text = dumpReadable(Json::array({snap})) + "\n";
    if (o.dumpFile == "-") {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    } else {
      std::ofstream out(o.dumpFile, std::ios::binary);
      out << text;
      if (!out.flush()) {
        say("cannot write the dump to " + o.dumpFile);
        status = 2;
      }
    }
  }
  return status;
}

}  // namespace

int runWindow(const WindowOptions& o) {
  const bool screenshot = !o.screenshot.empty();
  SimOptions so;
  so.scene = o.scene;
  so.levelFile = o.levelFile;
  so.inputFile = o.inputFile;
  so.recordFile = o.recordFile;
  so.dumpFile = o.dumpFile;
  so.screenGiven = true;  // the window's own size, whatever screen a script names
  so.assets = o.assets;
  so.analyticsUrl = o.analyticsUrl;
  so.frames = o.framesToRun();
  so.screenWidth = o.width;
  so.screenHeight = o.height;
  // A played game is heard; a screenshot is a silent run on swell-sim's clock.
  so.live = !screenshot;
  std::string error;
  // Without a display nothing of the game runs, so this one line is all that is said.
  if (!Window::startVideo(error)) {
    say(error +
        "; on a machine without one, run it under xvfb-run (xvfb-run -a swell), or play "
        "headless with swell-sim");
    return 1;
  }
  if (!o.contactSheet.empty()) return runContactSheet(o);
  // A screenshot starts from nothing saved, as swell-sim does: the player's progress would change
  // the picture, and the run would change the progress.
  so.dataDir = o.dataDir.empty() && !screenshot ? preferencesFolder() : o.dataDir;
  if (so.dataDir.empty() && !screenshot) {
    say(std::string("no folder for the settings (") + SDL_GetError() +
        "); give one with --data-dir");
    return 1;
  }

  // The scene and the input script are read before the window opens, so bad input never
  // flashes a window up.
  // Under --watch the session is the live level's, and a reload replaces it.
  std::unique_ptr<SimSession> plain;
  std::unique_ptr<LiveLevel> live;
  bool opened = false;
  if (o.watch) {
    live = std::make_unique<LiveLevel>(so);
    opened = live->open(error);
  } else {
    plain = std::make_unique<SimSession>(so);
    opened = plain->open(error);
  }
  if (!opened) {
    say(error);
    return 2;
  }
  auto session = [&]() -> SimSession& { return live ? live->session() : *plain; };

  Window window;
  WindowSettings ws;
  ws.width = o.width;
  ws.height = o.height;
  ws.hidden = screenshot;
  if (!window.open(ws, error)) {
    say(error);
    return 1;
  }
  auto renderer = std::make_unique<gl::Renderer>();
  if (!renderer->init(error)) {
    say(error);
    return 1;
  }
  gl::OffscreenTarget picture;
  if (screenshot && !picture.create(o.width, o.height, error)) {
    say(error);
    return 1;
  }

  window.onShownChanged = [&session](bool shown) {
    session().engine().analytics().social().setGameShown(shown);
  };

  // The 3D scene's resolution: in the window it follows what frames cost, unless a scale is
  // given; a screenshot draws at full size unless told otherwise.
  RenderScaleSettings rs;
  rs.adaptive = !screenshot && o.renderScale.value_or(0.0) == 0.0;
  rs.fixedScale = float(o.renderScale.value_or(screenshot ? 1.0 : 0.0));
  if (rs.adaptive) rs.fixedScale = 1.0f;
  RenderScaleController scale(rs);

  int width = o.width, height = o.height;
  bool closed = false;
  // The window feeds and draws a session's engine; a reloaded level's session anew.
  // The debug view belongs to one engine; a reloaded level's keeps it shown or hidden.
  std::unique_ptr<DebugOverlay> overlay;
  auto attach = [&](Engine& engine) {
    Engine* e = &engine;
    bool shown = overlay ? overlay->shown() : o.debugView;
    overlay.reset();
    overlay = std::make_unique<DebugOverlay>(engine, shown);
    auto scripted = std::move(engine.onInput);
    engine.onInput = [e, &window, &width, &height, &closed, scripted, &overlay] {
      if (!window.pumpEvents(e->input(), Vec2(float(width), float(height)))) closed = true;
      e->input().setScreenSize(width, height);
      if (scripted) scripted();
      overlay->readInput();
    };
    engine.onRender = [e, &screenshot, &picture, &renderer, &live, &width, &height, &overlay,
                       &scale] {
      if (screenshot)
        picture.bind();
      else
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
      renderer->sceneScale = scale.scale();
      renderer->render(*e, width, height);
      overlay->draw(*renderer, width, height);
      // A level file that failed to load says so over the level that plays on.
      if (live) renderer->drawNotice(*e, live->error(), width, height);
      // The frame's cost must include drawing it, which GL would otherwise still be doing when
      // the frame is timed.
      if (scale.settings().adaptive) glFinish();
    };
  };
  attach(session().engine());
  if (live)
    say("watching " + o.levelFile + " and the " + std::to_string(session().usedFiles().size() - 1) +
        " other files it uses");

  if (screenshot) {
    // swell-sim's fixed clock: the same frames give the same picture.
    for (int f = 0; f < o.framesToRun(); ++f) {
      session().step();
      if (closed) {
        say("closed before the last frame; no screenshot written");
        return finish(session(), o, 1, nullptr, scale);
      }
    }
    if (!gl::writePng(o.screenshot, width, height, picture.readPixels(), error)) {
      say("cannot write the screenshot to " + o.screenshot + ": " + error);
      return finish(session(), o, 2, nullptr, scale);
    }
    return finish(session(), o, 0, nullptr, scale);
  }

  FrameClock clock;
  int vsyncFor = 0;  // the target frame rate the swap interval was last set for
  bool vsync = false;
  for (int f = 0; !closed && (!o.frames || f < *o.frames); ++f) {
    if (live) {
      LiveLevel::Poll p = live->poll();
      if (p == LiveLevel::Poll::Failed) say(live->error());
      if (p == LiveLevel::Poll::Reloaded) {
        // A fresh renderer: the textures of the files that changed are read again.
        renderer = std::make_unique<gl::Renderer>();
        if (!renderer->init(error)) {
          say(error);
          return finish(session(), o, 1, live.get(), scale);
        }
        attach(session().engine());
        say("reloaded " + o.levelFile);
        clock.tick();  // the load's time is not the new level's first frame
        vsyncFor = std::numeric_limits<int>::min();
      }
    }
    int target = session().engine().time().targetFrameRate;
    if (f == 0 || target != vsyncFor) {
      // -1 asks for the platform's pace: the display's, or 60 where swaps do not wait for it.
      vsync = target <= 0 && window.setVsync(true);
      if (!vsync) window.setVsync(false);
      vsyncFor = target;
    }
    // A minimised window has no pixels; the game goes on seeing the size it last had.
    int w = 0, h = 0;
    window.drawableSize(w, h);
    if (w > 0 && h > 0) {
      width = w;
      height = h;
    }
    // What the frame costs, without the wait for the next one, is what the scale follows.
    auto started = std::chrono::steady_clock::now();
    session().stepReal(clock.tick());
    scale.update(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    window.present();
    if (!vsync) clock.waitUntilNext(1.0 / (target > 0 ? target : 60));
  }
  return finish(session(), o, 0, live.get(), scale);
}

}  // namespace swell
