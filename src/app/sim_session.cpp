#include "app/sim_session.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "app/level_override.h"
#include "app/registration.h"
#include "engine/analytics/analytics_hub.h"
#include "engine/audio/audio_mixer.h"
#include "engine/data/assets.h"
#include "engine/data/level_loader.h"
#include "engine/data/level_schema.h"
#include "engine/reflection/registry.h"
#include "engine/reflection/snapshot.h"
#include "engine/ui/ui.h"

namespace swell {

namespace fs = std::filesystem;

SimSession::SimSession(const SimOptions& options) : options_(options) {}

SimSession::~SimSession() {
  engine_.reset();
  if (ownsDataDir_) {
    std::error_code ec;
    fs::remove_all(dataDir_, ec);
  }
}

bool SimSession::open(std::string& error) {
  registerGameComponents(TypeRegistry::global());
  std::vector<fs::path> assets = gameAssetFolders(options_.assets);
  std::error_code ec;
  if (!fs::is_directory(assets.front(), ec)) {
    error = "the assets folder " + assets.front().string() + " does not exist";
    return false;
  }
  if (options_.memoryOnly) {
    dataDir_.clear();
  } else if (options_.dataDir.empty()) {
    std::string tmpl = (fs::temp_directory_path(ec) / "swell-sim-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
      error = "cannot make a temporary data folder";
      return false;
    }
    dataDir_ = tmpl;
    ownsDataDir_ = true;
  } else {
    dataDir_ = options_.dataDir;
    fs::create_directories(dataDir_, ec);
    if (!fs::is_directory(dataDir_, ec)) {
      error = "--data-dir " + options_.dataDir + " is not a folder that can be made";
      return false;
    }
  }

  // Read the input script before anything runs, so a broken one changes nothing.
  if (!options_.inputFile.empty()) {
    std::string text;
    if (!readFile(options_.inputFile, text) || fs::is_directory(options_.inputFile, ec)) {
      error = options_.inputFile + ": cannot be read";
      return false;
    }
    if (!parseInputScript(text, options_.inputFile, events_, error)) return false;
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
  for (auto& [k, v] : options_.settings) engine_->settings().setInt(k, v);

  TemplateRef level;
  if (!options_.levelFile.empty()) {
    level = loadTemplateFile(*engine_, options_.levelFile, error);
    if (!level) return false;
  }
  fs::path scene = options_.scene;
  if (scene.empty() && !engine_->assets().resolve("scenes/game.json", scene, error)) return false;
  if (!engine_->loadScene(scene, error)) return false;
  if (level) useLevelTemplate(*engine_, level);
  engine_->onInput = [this] { feedInput(); };
  return true;
}

double SimSession::frameSeconds() const {
  if (options_.fps) return 1.0 / *options_.fps;
  int target = engine_->time().targetFrameRate;
  return 1.0 / (target > 0 ? target : 60);
}

void SimSession::feedInput() {
  uint64_t frame = engine_->time().frameCount;
  Input& in = engine_->input();
  while (nextEvent_ < events_.size() && uint64_t(events_[nextEvent_].frame) <= frame) {
    const InputEvent& e = events_[nextEvent_++];
    if (uint64_t(e.frame) != frame) continue;
    switch (e.kind) {
      case InputEvent::Kind::PointerDown:
        in.pointerPress(e.at);
        break;
      case InputEvent::Kind::PointerMove:
        in.pointerMove(e.at);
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
        break;
    }
  }
}

void SimSession::step() {
  engine_->frame([this] { return frameSeconds(); });
}

void SimSession::run() {
  size_t nextDump = 0;
  for (int f = 1; f <= options_.frames; ++f) {
    step();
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

namespace {
// The schema is the registry's: every type registered, nothing loaded or run.
int writeSchema(const std::string& file) {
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
  out.close();
  if (!out) {
    std::fprintf(stderr, "swell-sim: cannot write the schema to %s\n", file.c_str());
    return 2;
  }
  return 0;
}
}  // namespace

int runSim(const SimOptions& options) {
  if (!options.schemaFile.empty()) return writeSchema(options.schemaFile);
  SimSession session(options);
  std::string error;
  if (!session.open(error)) {
    std::fprintf(stderr, "swell-sim: %s\n", error.c_str());
    return 2;
  }
  session.run();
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
  std::fprintf(stderr, "%s\n", session.summary().c_str());
  return 0;
}

}  // namespace swell
