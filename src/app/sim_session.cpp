/*
 * Turns a set of options into one Engine, feeds it scripted input at the frames the script names,
 * and can keep what it was fed as a new script. open() must succeed before any frame is stepped,
 * because it makes the engine and hooks feedInput() into it. run() then loops over step(), while a
 * host playing in real time calls stepReal() with the time it measured. nextEvent_ walks the
 * script's events, stepsRun_ picks the recorded duration of each frame, and recorded_ gathers the
 * new script until writeRecording() writes it out.
 */
#include "app/sim_session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <tuple>

#include "app/level_override.h"
#include "app/live_reload.h"
#include "app/registration.h"
#include "engine/audio/audio_mixer.h"
#include "engine/data/assets.h"
#include "engine/data/level_loader.h"
#include "engine/data/level_schema.h"
#include "engine/reflection/registry.h"
#include "engine/reflection/snapshot.h"
#include "engine/render/screen_fit.h"
#include "engine/ui/ui.h"

namespace swell {

namespace fs = std::filesystem;

// The options are copied because open() changes them: a script can replace the screen size and the
// frame count.
SimSession::SimSession(const SimOptions& options) : options_(options) {}

SimSession::~SimSession() {
  // The engine goes before its data folder. Left to the member's own destruction, it would outlive
  // the folder removed below.
  engine_.reset();
  // Set only for a folder made by mkdtemp, so one given with --data-dir is kept. The error_code
  // form keeps a failed removal from throwing out of the destructor.
  if (ownsDataDir_) {
    std::error_code ec;
    fs::remove_all(dataDir_, ec);
  }
}

// Checks the options and files first, then makes the engine, then loads. An early failure leaves
// engine_ null and a later one leaves an engine without its scene; usedFiles() can be called in
// either state.
bool SimSession::open(std::string& error) {
  registerGameComponents(TypeRegistry::global());
  std::vector<fs::path> assets = gameAssetFolders(options_.assets);
  std::error_code ec;
  // Only the first folder has to exist; the others are not checked here.
  if (!fs::is_directory(assets.front(), ec)) {
    error = "the assets folder " + assets.front().string() + " does not exist";
    return false;
  }
  // memoryOnly wins over a given dataDir: the empty path is what the engine gets as its data
  // folder.
  if (options_.memoryOnly) {
    dataDir_.clear();
  } else if (options_.dataDir.empty()) {
    std::string tmpl = (fs::temp_directory_path(ec) / "swell-sim-XXXXXX").string();
    // mkdtemp writes the unique name over the six X's in place, so it needs the string's own
    // writable buffer.
    if (!::mkdtemp(tmpl.data())) {
      error = "cannot make a temporary data folder";
      return false;
    }
    dataDir_ = tmpl;
    ownsDataDir_ = true;
  } else {
    dataDir_ = options_.dataDir;
    fs::create_directories(dataDir_, ec);
    // Tests the result rather than the error of the call above, so a folder that already exists
    // passes and a plain file in its place does not.
    if (!fs::is_directory(dataDir_, ec)) {
      error = "--data-dir " + options_.dataDir + " is not a folder that can be made";
      return false;
    }
  }

  // Read the input script before anything runs, so a broken one changes nothing.
  if (!options_.inputFile.empty()) {
    std::string text;
    // A directory is turned away here whatever readFile makes of it.
    if (!readFile(options_.inputFile, text) || fs::is_directory(options_.inputFile, ec)) {
      error = options_.inputFile + ": cannot be read";
      return false;
    }
    if (!parseInputScript(text, options_.inputFile, script_, error)) return false;
    if (script_.screen) {
      // Kept even when --screen overrides the size, since feedInput() needs it to map the script's
      // positions onto the screen in use.
      scriptScreen_ = Vec2(float(script_.screen->first), float(script_.screen->second));
      // A recording replays on the screen it was played on unless told otherwise.
      if (!options_.screenGiven)
        std::tie(options_.screenWidth, options_.screenHeight) = *script_.screen;
    }
    // A script with 450 durations runs 450 frames instead of the default 300, unless --frames was
    // given.
    if (!script_.durations.empty() && !options_.framesGiven)
      options_.frames = int(script_.durations.size());
  }
  if (!options_.recordFile.empty()) {
    // Found out now, before anything is played that would be lost; a file there stays as it is
    // until the recording replaces it.
    bool existed = fs::exists(options_.recordFile, ec);
    // Append mode tries the file for writing without truncating it, but creates a missing one.
    // That is why `existed` is read first and a file made by this test is removed again.
    bool writable = !fs::is_directory(options_.recordFile, ec) &&
                    std::ofstream(options_.recordFile, std::ios::binary | std::ios::app).good();
    if (!existed) fs::remove(options_.recordFile, ec);
    if (!writable) {
      error = "--record " + options_.recordFile + ": cannot be written";
      return false;
    }
  }

  EngineOptions eo;
  eo.assetFolders = std::move(assets);
  eo.dataDir = dataDir_;
  eo.seed = options_.seed;
  eo.analyticsUrl = options_.analyticsUrl;
  eo.echoLog = !options_.quiet;
  eo.record = options_.record || !options_.dumpFile.empty();
  engine_ = std::make_unique<Engine>(eo);
  if (!options_.traceFile.empty()) engine_->profiler().setKeepEvents(true);
  if (options_.live) AudioMixer::of(*engine_).openDevice();
  engine_->input().setScreenSize(options_.screenWidth, options_.screenHeight);
  // The script's settings go in before the command line's, so --set wins when both name a key.
  // Both precede the scene load, so the game starts with them.
  for (auto& [k, v] : script_.settings) engine_->settings().setInt(k, v);
  for (auto& [k, v] : options_.settings) engine_->settings().setInt(k, v);
  if (!options_.recordFile.empty()) {
    recording_ = true;
    // Provisional when a host plays in real time: stepReal() replaces it after the first frame.
    recorded_.screen = std::make_pair(options_.screenWidth, options_.screenHeight);
    // The level the player was on and the like: the replay starts where the game did.
    for (auto& [k, v] : engine_->settings().values()) recorded_.settings.emplace_back(k, v);
    // The hook holds `this`, so the session must stay at one address while the engine lives. Call
    // events do not pass through Input; feedInput() records those itself.
    engine_->input().onChange = [this](const InputChange& c) { record(c); };
  }

  TemplateRef level;
  if (!options_.levelFile.empty()) {
    // Loaded before the scene, so a bad level file ends the open early, but put to use only once
    // the scene is there.
    level = loadTemplateFile(*engine_, options_.levelFile, error);
    if (!level) return false;
  }
  fs::path scene = options_.scene;
  if (scene.empty() && !engine_->assets().resolve("scenes/game.json", scene, error)) return false;
  if (!engine_->loadScene(scene, error)) return false;
  if (level) useLevelTemplate(*engine_, level);
  // Hooked last, so no script event is fed while loading. A caller may set its own function here
  // afterwards, as the solver does; the script's events are then not fed.
  engine_->onInput = [this] { feedInput(); };
  return true;
}

// A recorded duration comes first, then --fps, then the game's target rate. stepsRun_ counts
// finished frames, so frame 1 reads durations[0]. A target of 30 gives 1/30 s; -1 or 0 gives 1/60
// s.
double SimSession::frameSeconds() const {
  if (size_t(stepsRun_) < script_.durations.size())
    return InputScript::seconds(script_.durations[size_t(stepsRun_)]);
  if (options_.fps) return 1.0 / *options_.fps;
  int target = engine_->time().targetFrameRate;
  return 1.0 / (target > 0 ? target : 60);
}

void SimSession::feedInput() {
  uint64_t frame = engine_->time().frameCount;
  Input& in = engine_->input();
  const std::vector<InputEvent>& events = script_.events;
  // Positions written for another screen go where the same thing is shown on this one.
  auto at = [&](Vec2 p) {
    // Zero means the script named no screen, so its positions are already in this screen's pixels.
    if (scriptScreen_.x <= 0.0f) return p;
    return fitScreenPoint(engine_->scene(), p, scriptScreen_,
                          Vec2(float(in.screenWidth()), float(in.screenHeight())));
  };
  // Relies on the frame order parseInputScript gives: the cursor only moves forward, and each
  // event is looked at once.
  while (nextEvent_ < events.size() && uint64_t(events[nextEvent_].frame) <= frame) {
    const InputEvent& e = events[nextEvent_++];
    // An event whose frame has already passed is dropped, not played late: at frame 5, one meant
    // for frame 3 is skipped.
    if (uint64_t(e.frame) != frame) continue;
    switch (e.kind) {
      case InputEvent::Kind::PointerDown:
        in.pointerPress(at(e.at));
        break;
      case InputEvent::Kind::PointerMove:
        in.pointerMove(at(e.at));
        break;
      case InputEvent::Kind::PointerUp:
        in.pointerRelease();
        break;
      case InputEvent::Kind::Key:
        in.keyPress(e.key);
        break;
      case InputEvent::Kind::Call:
        // Handled where a click on a control bound to it would be, after this frame's physics.
        UIEvents::queueCall(*engine_, e.type, e.operation, e.arg);
        if (recording_) recorded_.events.push_back(e);
        break;
    }
  }
}

void SimSession::record(const InputChange& c) {
  InputEvent e;
  e.frame = int(engine_->time().frameCount);
  switch (c.kind) {
    case InputChange::Kind::PointerDown:
      e.kind = InputEvent::Kind::PointerDown;
      break;
    case InputChange::Kind::PointerMove:
      e.kind = InputEvent::Kind::PointerMove;
      break;
    case InputChange::Kind::PointerUp:
      e.kind = InputEvent::Kind::PointerUp;
      break;
    case InputChange::Kind::Key:
      // The game reads only keys the scripts can name.
      if (keyNameFromCode(c.key).empty()) return;
      e.kind = InputEvent::Kind::Key;
      e.key = c.key;
      break;
  }
  // Keys have no position, so theirs stays zero.
  if (e.kind != InputEvent::Kind::Key) e.at = c.at;
  std::vector<InputEvent>& out = recorded_.events;
  // Moves in a row within one frame leave only the last position: one event says it.
  if (e.kind == InputEvent::Kind::PointerMove && !out.empty() && out.back().frame == e.frame &&
      out.back().kind == InputEvent::Kind::PointerMove) {
    // Moves to (10, 10) and then (12, 15) in frame 7 leave one event at (12, 15). A press between
    // them keeps both, since only the event just before is compared.
    out.back().at = e.at;
    return;
  }
  out.push_back(std::move(e));
}

void SimSession::step() {
  engine_->frame([this] { return frameSeconds(); });
  // Counted after the frame, because frameSeconds() uses the old value as the index of the frame
  // being run.
  ++stepsRun_;
}

void SimSession::stepReal(double realSeconds) {
  // 0.0166667 s becomes 16667 microseconds, and the frame runs on 0.016667 s. A negative time
  // becomes 0, and 75 s is cut to the 60 s limit.
  int64_t micros = std::clamp<int64_t>(std::llround(realSeconds * 1e6), 0, kMaxFrameMicros);
  if (recording_) recorded_.durations.push_back(micros);
  engine_->frame(InputScript::seconds(micros));
  // The positions are pixels of the screen the host set for the first frame (a high-DPI
  // window's drawable size, not the size asked for).
  if (recording_ && stepsRun_ == 0)
    recorded_.screen =
        std::make_pair(engine_->input().screenWidth(), engine_->input().screenHeight());
  ++stepsRun_;
}

// Leaves recorded_ as it is, so it can be called during play and again later. Without --record
// there is nothing to write, which counts as success.
bool SimSession::writeRecording(std::string& error) const {
  if (!recording_) return true;
  std::string text = writeInputScript(recorded_);
  // Replaced whole, so a reader never meets half a recording.
  std::string part = options_.recordFile + ".part";
  {
    // The inner block closes this stream before the rename. The part file sits beside its target,
    // so the rename stays within one folder.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << text;
    // Small writes may still sit in the stream's buffer, so a full disk can show only at the
    // flush.
    if (!out.flush()) {
      error = "--record " + options_.recordFile + ": cannot be written";
      return false;
    }
  }
  std::error_code ec;
  fs::rename(part, options_.recordFile, ec);
  if (ec) {
    error = "--record " + options_.recordFile + ": cannot be written (" + ec.message() + ")";
    return false;
  }
  return true;
}

// Relies on dumpAt rising without repeats, as one cursor walks it and an entry that never matches
// blocks those after it. With dumpAt {10, 50} and 100 frames, dumps are taken at 10, 50 and 100;
// the last frame is dumped once even if listed. When afterFrame returns false, the run ends
// without a dump of that frame.
void SimSession::run(const std::function<bool(int frame)>& afterFrame) {
  size_t nextDump = 0;
  for (int f = 1; f <= options_.frames; ++f) {
    step();
    if (afterFrame && !afterFrame(f)) return;
    bool dumpNow = f == options_.frames;
    if (nextDump < options_.dumpAt.size() && options_.dumpAt[nextDump] == f) {
      dumpNow = true;
      ++nextDump;
    }
    if (dumpNow && !options_.dumpFile.empty()) dumps_.push_back(snapshot(*engine_));
  }
}

std::string SimSession::summary() const {
  char buf[160];
  std::snprintf(buf, sizeof buf, "swell-sim: %llu frames, %.3f s of game time",
                static_cast<unsigned long long>(engine_->time().frameCount), engine_->time().time);
  return buf + levelOutcome(*engine_);
}

std::vector<fs::path> SimSession::usedFiles() const {
  std::vector<fs::path> files;
  for (const std::string& f : {options_.levelFile, options_.scene, options_.inputFile})
    if (!f.empty()) files.emplace_back(f);
  // The engine is missing when open() failed early; the options' own files are still listed.
  // Duplicates are found by comparing paths as written, so two spellings of one file both stay.
  if (engine_)
    for (const fs::path& f : engine_->assets().usedFiles())
      if (std::find(files.begin(), files.end(), f) == files.end()) files.push_back(f);
  return files;
}

namespace {
// The schema is the registry's: every type registered, nothing loaded or run.
int writeSchema(const std::string& file) {
  // No Engine is made on this path, so the engine's own types are registered here beside the
  // game's.
  registerEngineComponents(TypeRegistry::global());
  registerGameComponents(TypeRegistry::global());
  std::string text = levelDataSchema(TypeRegistry::global()).dump(2) + "\n";
  if (file == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
  }
  std::ofstream out(file, std::ios::binary);
  out << text;
  // Closing writes out what is buffered, so the test below also sees a failure of that last write.
  out.close();
  if (!out) {
    std::fprintf(stderr, "swell-sim: cannot write the schema to %s\n", file.c_str());
    return 2;
  }
  return 0;
}
}  // namespace

int runSim(const SimOptions& options) {
  // The schema comes before --watch, and neither opens the session below.
  if (!options.schemaFile.empty()) return writeSchema(options.schemaFile);
  if (options.watch) return runSimWatch(options);
  SimSession session(options);
  std::string error;
  if (!session.open(error)) {
    std::fprintf(stderr, "swell-sim: %s\n", error.c_str());
    return 2;
  }
  session.run();
  return finishSimRun(session, options, session.summary());
}

// Works in the order dump, trace, summary, and returns 2 at the first failed write, so the summary
// line appears only when everything asked for was written.
int finishSimRun(SimSession& session, const SimOptions& options, const std::string& line) {
  if (!options.dumpFile.empty()) {
    std::string text = dumpReadable(session.dumps()) + "\n";
    if (options.dumpFile == "-") {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    } else {
      std::ofstream out(options.dumpFile, std::ios::binary);
      out << text;
      if (!out) {
        std::fprintf(stderr, "swell-sim: cannot write the dump to %s\n", options.dumpFile.c_str());
        return 2;
      }
    }
  }
  if (!options.traceFile.empty()) {
    std::ofstream out(options.traceFile, std::ios::binary);
    session.engine().profiler().writeTrace(out);
    out.flush();
    if (!out) {
      std::fprintf(stderr, "swell-sim: cannot write the trace to %s\n", options.traceFile.c_str());
      return 2;
    }
  }
  // The summary goes to standard error, so with "-" standard output holds the dump without it.
  std::fprintf(stderr, "%s\n", line.c_str());
  return 0;
}

}  // namespace swell
