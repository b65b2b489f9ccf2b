#include "app/contact_sheet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/sim_session.h"
#include "engine/data/assets.h"
#include "engine/frame/engine.h"
#include "engine/frame/input.h"
#include "engine/objects/scene.h"
#include "engine/platform/window.h"
#include "engine/render/gl/offscreen.h"
#include "engine/render/gl/renderer.h"
#include "engine/render/gl/textures.h"
#include "engine/util/log.h"
#include "game/levels_manager.h"

#ifndef SWELL_SOLUTIONS_DIR
#define SWELL_SOLUTIONS_DIR "tests/levels"
#endif

namespace swell {

namespace fs = std::filesystem;

SheetLayout::SheetLayout(int screenWidth, int screenHeight, int levels) {
  shrink = std::max(1, (screenHeight + kMaxThumbHeight - 1) / kMaxThumbHeight);
  thumbWidth = std::max(1, screenWidth / shrink);
  thumbHeight = std::max(1, screenHeight / shrink);
  cellWidth = std::max(thumbWidth, kMinCellWidth);
  cellHeight = thumbHeight + kLabelHeight;
  columns = std::clamp(levels, 1, kColumns);
  rows = std::max(1, (levels + columns - 1) / columns);
  width = columns * cellWidth + (columns + 1) * kGap;
  height = rows * cellHeight + (rows + 1) * kGap;
}

namespace {

void sheetSay(const std::string& line) {
  std::fprintf(stderr, "swell: %s\n", line.c_str());
}

// Darker than any sky or floor of the game, so an empty cell would show.
constexpr uint8_t kSheetBackground[3] = {30, 33, 38};
// How long a win is shown before its picture: the banner and the goal's tick are up by then.
constexpr double kWinShownSeconds = 1.0;
// A shipped solution wins within 10 s; one that has not by 20 s will not.
constexpr double kGiveUpSeconds = 20.0;
// However the game scales its time, a play that never reaches kGiveUpSeconds still ends.
constexpr uint64_t kGiveUpFrames = 20000;

/// RGBA, top row first, opaque.
struct SheetPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;

  SheetPicture(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4) {
    for (size_t i = 0; i < rgba.size(); i += 4) {
      std::copy_n(kSheetBackground, 3, rgba.begin() + ptrdiff_t(i));
      rgba[i + 3] = 255;
    }
  }
  uint8_t* at(int x, int y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

/// Shrinks a screen's picture (RGBA, top row first) into the sheet with its top-left corner at
/// (left, top): each thumbnail pixel the mean of the layout's square of screen pixels.
void pasteThumbnail(const std::vector<uint8_t>& screen, int screenWidth, const SheetLayout& l,
                    int left, int top, SheetPicture& sheet) {
  const int k = l.shrink;
  for (int ty = 0; ty < l.thumbHeight; ++ty)
    for (int tx = 0; tx < l.thumbWidth; ++tx) {
      unsigned sum[3] = {0, 0, 0};
      for (int y = ty * k; y < (ty + 1) * k; ++y)
        for (int x = tx * k; x < (tx + 1) * k; ++x) {
          const uint8_t* p = &screen[(size_t(y) * size_t(screenWidth) + size_t(x)) * 4];
          for (int c = 0; c < 3; ++c) sum[c] += p[c];
        }
      uint8_t* out = sheet.at(left + tx, top + ty);
      for (int c = 0; c < 3; ++c)
        out[c] = uint8_t((sum[c] + unsigned(k * k) / 2) / unsigned(k * k));
    }
}

/// Lays white text (premultiplied alpha) over the sheet, centred in the box and cut to it.
void pasteLabel(const gl::Pixels& text, int left, int top, int boxWidth, int boxHeight,
                SheetPicture& sheet) {
  int x0 = left + (boxWidth - text.width) / 2;
  int y0 = top + std::max(0, (boxHeight - text.height) / 2);
  for (int y = std::max(y0, top); y < std::min(y0 + text.height, top + boxHeight); ++y)
    for (int x = std::max(x0, left); x < std::min(x0 + text.width, left + boxWidth); ++x) {
      const uint8_t* src = &text.rgba[(size_t(y - y0) * size_t(text.width) + size_t(x - x0)) * 4];
      uint8_t* out = sheet.at(x, y);
      for (int c = 0; c < 3; ++c) out[c] = uint8_t(src[c] + out[c] * (255u - src[3]) / 255u);
    }
}

/// "levels/level_05.json" is solved by "level_05.solution.json" among the shipped solutions: an
/// installed game's own copies, else the checkout's.
fs::path solutionFor(const Template& level) {
  static const fs::path installed = installedDataFolder();
  fs::path dir = installed.empty() ? fs::path(SWELL_SOLUTIONS_DIR) : installed / "solutions";
  return dir / (fs::path(level.path).stem().string() + ".solution.json");
}

std::string levelName(const Template& level) {
  if (level.root.is_object())
    if (auto it = level.root.find("name"); it != level.root.end() && it->is_string())
      return it->get<std::string>();
  return fs::path(level.path).stem().string();
}

std::string seconds(double s, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, s);
  return buf;
}

/// Writes the picture whole: a reader never meets half a sheet, and a failed write leaves the
/// last one as it was.
bool writeSheet(const std::string& file, const SheetPicture& sheet, std::string& error) {
  std::string part = file + ".part";
  if (!gl::writePng(part, sheet.width, sheet.height, sheet.rgba, error)) {
    std::error_code ec;
    fs::remove(part, ec);
    return false;
  }
  std::error_code ec;
  fs::rename(part, file, ec);
  if (ec) {
    error = ec.message();
    fs::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

int runContactSheet(const WindowOptions& o) {
  const auto started = std::chrono::steady_clock::now();
  SimOptions base;
  base.scene = o.scene;
  base.assets = o.assets;
  base.screenWidth = o.width;
  base.screenHeight = o.height;
  base.screenGiven = true;
  base.quiet = true;
  // Each level from nothing saved, as a player new to it sees it; nothing is kept or sent.
  base.memoryOnly = true;

  // One session a level, the level chosen as a designer's tryout is: from its start, saving
  // nothing. A session is cheap beside its frames, and no level inherits another's leftovers.
  std::string error;
  auto openLevel = [&](int n, const fs::path& input) -> std::unique_ptr<SimSession> {
    SimOptions so = base;
    so.inputFile = input.string();
    auto session = std::make_unique<SimSession>(so);
    if (!session->open(error)) return nullptr;
    if (auto* levels = session->engine().scene().findObjectOfType<LevelsManager>()) {
      levels->currentLevel = n;
      levels->isSaveCurrentLevel = false;
    }
    return session;
  };

  // The first level's session tells what the levels are, before any window opens.
  std::unique_ptr<SimSession> session = openLevel(1, {});
  if (!session) {
    sheetSay(error);
    return 2;
  }
  std::vector<TemplateRef> levels;
  if (auto* manager = session->engine().scene().findObjectOfType<LevelsManager>())
    levels = manager->LevelsList;
  if (levels.empty()) {
    sheetSay("--contact-sheet: the scene lists no levels");
    return 2;
  }
  const int count = int(levels.size());
  const SheetLayout layout(o.width, o.height, count);

  Window window;
  WindowSettings ws;
  ws.width = o.width;
  ws.height = o.height;
  ws.hidden = true;
  if (!window.open(ws, error)) {
    sheetSay(error);
    return 1;
  }
  gl::Renderer renderer;
  gl::OffscreenTarget picture;
  if (!renderer.init(error) || !picture.create(o.width, o.height, error)) {
    sheetSay(error);
    return 1;
  }

  SheetPicture sheet(layout.width, layout.height);
  gl::TextTextures texts;
  Log textLog;  // echoed: a sheet without its labels says why
  Input unused;
  for (int n = 1; n <= count; ++n) {
    // Only a closed window or an interrupt comes from a hidden one.
    if (!window.pumpEvents(unused, Vec2(float(o.width), float(o.height)))) {
      sheetSay("interrupted at level " + std::to_string(n) + "; no contact sheet written");
      return 1;
    }
    const Template* level = levels[size_t(n - 1)].get();
    fs::path solution = level ? solutionFor(*level) : fs::path();
    std::error_code ec;
    const bool play = o.atWin && level && fs::is_regular_file(solution, ec);
    if (n > 1 || play) {
      session.reset();  // one engine at a time
      session = openLevel(n, play ? solution : fs::path());
      if (!session) {
        sheetSay(error);
        return 2;
      }
    }
    Engine& engine = session->engine();
    double wonAt = -1.0;
    bool shot = false;
    engine.onRender = [&] {
      const Time& t = engine.time();
      if (play) {
        // Looked up each frame: a restart reloads the scene, manager and all.
        auto* manager = engine.scene().findObjectOfType<LevelsManager>();
        if (wonAt < 0.0 && manager && manager->GameState() == LevelsManager::State::Win)
          wonAt = t.time;
        bool shown = wonAt >= 0.0 && t.time >= wonAt + kWinShownSeconds - 1e-9;
        bool givenUp = wonAt < 0.0 && (t.time >= kGiveUpSeconds || t.frameCount >= kGiveUpFrames);
        if (!shown && !givenUp) return;
      }
      // Only the frame kept is drawn: nothing the renderer draws carries over between frames.
      picture.bind();
      renderer.render(engine, o.width, o.height);
      shot = true;
    };
    while (!shot) session->step();

    std::string name = level ? levelName(*level) : "(no level)";
    std::string file = level ? level->path : "";
    std::string caption = file, said = "first frame";
    if (o.atWin && !play) {
      caption = "no solution: first frame";
      said = "no solution at " + solution.string() + ": first frame";
    } else if (play && wonAt < 0.0) {
      caption = "not won in " + seconds(kGiveUpSeconds, 0) + " s: last frame";
      said = "its solution did not win in " + seconds(kGiveUpSeconds, 0) + " s: frame " +
             std::to_string(engine.time().frameCount);
    } else if (play) {
      caption = "won at " + seconds(wonAt, 1) + " s";
      said = "won at " + seconds(wonAt, 2) + " s, shown at frame " +
             std::to_string(engine.time().frameCount);
    }
    sheetSay("level " + std::to_string(n) + ", " + name + " (" + file + "): " + said);

    const int index = n - 1;
    const int left = layout.cellLeft(index), top = layout.cellTop(index);
    pasteThumbnail(picture.readPixels(), o.width, layout,
                   left + (layout.cellWidth - layout.thumbWidth) / 2, top, sheet);
    gl::Pixels label;
    if (texts.pixels(std::to_string(n) + " \u00b7 " + name + "\n" + caption,
                     SheetLayout::kLabelPixels, layout.cellWidth, textLog, label))
      pasteLabel(label, left, top + layout.thumbHeight, layout.cellWidth, SheetLayout::kLabelHeight,
                 sheet);
  }
  session.reset();

  if (!writeSheet(o.contactSheet, sheet, error)) {
    sheetSay("cannot write the contact sheet to " + o.contactSheet + ": " + error);
    return 2;
  }
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  sheetSay("contact sheet of " + std::to_string(count) + " levels (" +
           (o.atWin ? "one second after the win" : "first frames") + ") in " + seconds(took, 2) +
           " s: " + o.contactSheet + ", " + std::to_string(layout.width) + "x" +
           std::to_string(layout.height));
  return 0;
}

}  // namespace swell
