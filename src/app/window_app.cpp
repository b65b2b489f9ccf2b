#include "app/window_app.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <fstream>

#include "app/contact_sheet.h"
#include "app/debug_overlay.h"
#include "app/sim_options.h"
#include "app/sim_session.h"
#include "engine/analytics/analytics_hub.h"
#include "engine/frame/engine.h"
#include "engine/platform/window.h"
#include "engine/reflection/snapshot.h"
#include "engine/render/gl/gl_api.h"
#include "engine/render/gl/offscreen.h"
#include "engine/render/gl/renderer.h"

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
int finish(SimSession& session, const WindowOptions& o, int status) {
  std::string error;
  if (!session.writeRecording(error)) {
    say(error);
    status = 2;
  }
  if (!o.dumpFile.empty()) {
    std::string text = dumpReadable(Json::array({snapshot(session.engine())})) + "\n";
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
  SimSession session(so);
  if (!session.open(error)) {
    say(error);
    return 2;
  }
  Engine& engine = session.engine();

  Window window;
  WindowSettings ws;
  ws.width = o.width;
  ws.height = o.height;
  ws.hidden = screenshot;
  if (!window.open(ws, error)) {
    say(error);
    return 1;
  }
  gl::Renderer renderer;
  if (!renderer.init(error)) {
    say(error);
    return 1;
  }
  gl::OffscreenTarget picture;
  if (screenshot && !picture.create(o.width, o.height, error)) {
    say(error);
    return 1;
  }

  window.onShownChanged = [&engine](bool shown) {
    engine.analytics().social().setGameShown(shown);
  };

  int width = o.width, height = o.height;
  bool closed = false;
  DebugOverlay overlay(engine, o.debugView);
  auto scripted = std::move(engine.onInput);
  engine.onInput = [&] {
    if (!window.pumpEvents(engine.input(), Vec2(float(width), float(height)))) closed = true;
    engine.input().setScreenSize(width, height);
    if (scripted) scripted();
    overlay.readInput();
  };
  engine.onRender = [&] {
    if (screenshot)
      picture.bind();
    else
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderer.render(engine, width, height);
    overlay.draw(renderer, width, height);
  };

  if (screenshot) {
    // swell-sim's fixed clock: the same frames give the same picture.
    for (int f = 0; f < o.framesToRun(); ++f) {
      session.step();
      if (closed) {
        say("closed before the last frame; no screenshot written");
        return finish(session, o, 1);
      }
    }
    if (!gl::writePng(o.screenshot, width, height, picture.readPixels(), error)) {
      say("cannot write the screenshot to " + o.screenshot + ": " + error);
      return finish(session, o, 2);
    }
    return finish(session, o, 0);
  }

  FrameClock clock;
  int vsyncFor = 0;  // the target frame rate the swap interval was last set for
  bool vsync = false;
  for (int f = 0; !closed && (!o.frames || f < *o.frames); ++f) {
    int target = engine.time().targetFrameRate;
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
    session.stepReal(clock.tick());
    window.present();
    if (!vsync) clock.waitUntilNext(1.0 / (target > 0 ? target : 60));
  }
  return finish(session, o, 0);
}

}  // namespace swell
