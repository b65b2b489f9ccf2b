#include "app/live_reload.h"

#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>

#include "app/level_override.h"
#include "engine/audio/audio_mixer.h"

namespace swell {

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> unionOf(std::vector<fs::path> a, const std::vector<fs::path>& b) {
  for (const fs::path& f : b)
    if (std::find(a.begin(), a.end(), f) == a.end()) a.push_back(f);
  return a;
}

void sleepSeconds(double s) {
  timespec t{time_t(s), long((s - double(time_t(s))) * 1e9)};
  ::nanosleep(&t, nullptr);  // a signal ends it early, which is what the caller waits for
}

/// The files the options name, watched before the first load reads them, so that an edit made
/// while it loads is not taken for what it loaded.
std::vector<fs::path> optionFiles(const SimOptions& o) {
  std::vector<fs::path> files;
  for (const std::string& f : {o.levelFile, o.scene, o.inputFile})
    if (!f.empty()) files.emplace_back(f);
  return files;
}

volatile sig_atomic_t g_stop = 0;
void onStopSignal(int) {
  g_stop = 1;
}

}  // namespace

LiveLevel::LiveLevel(const SimOptions& options) : options_(options) {}

LiveLevel::~LiveLevel() = default;

bool LiveLevel::open(std::string& error) {
  watch_.watch(optionFiles(options_));
  session_ = std::make_unique<SimSession>(options_);
  bool ok = session_->open(error);
  watch_.watch(session_->usedFiles());
  lastLook_ = std::chrono::steady_clock::now();
  return ok;
}

LiveLevel::Poll LiveLevel::poll() {
  auto now = std::chrono::steady_clock::now();
  if (std::chrono::duration<double>(now - lastLook_).count() < kWatchLookSeconds)
    return Poll::Unchanged;
  lastLook_ = now;
  if (!watch_.changed()) return Poll::Unchanged;

  // The new level is loaded beside the old one, which plays on when it does not load. Its sound
  // device opens once the old one has let go of its own.
  SimOptions quiet = options_;
  quiet.live = false;
  auto next = std::make_unique<SimSession>(quiet);
  std::string error;
  if (!next->open(error)) {
    error_ = error;
    ++failures_;
    // Both sets: a fix may be in a file only the new data names, or in one it no longer does.
    watch_.watch(unionOf(session_->usedFiles(), next->usedFiles()));
    return Poll::Failed;
  }
  error_.clear();
  ++reloads_;
  watch_.watch(next->usedFiles());
  session_ = std::move(next);
  if (options_.live) AudioMixer::of(session_->engine()).openDevice();
  return Poll::Reloaded;
}

Json LiveLevel::state() const {
  Json s = watch_.state();
  s["levelFile"] = options_.levelFile;
  s["lookSeconds"] = kWatchLookSeconds;
  s["reloads"] = reloads_;
  s["failures"] = failures_;
  s["error"] = error_;
  return s;
}

int runSimWatch(const SimOptions& options) {
  g_stop = 0;
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  struct sigaction oldInt {
  }, oldTerm{};
  ::sigaction(SIGINT, &sa, &oldInt);
  ::sigaction(SIGTERM, &sa, &oldTerm);

  FileWatch watch;
  watch.watch(optionFiles(options));
  while (!g_stop) {
    {
      SimSession session(options);
      std::string error;
      if (!session.open(error)) {
        std::fprintf(stderr, "swell-sim: %s\n", error.c_str());
      } else {
        int wonAt = 0;
        session.run([&](int frame) {
          if (!wonAt && levelWon(session.engine())) wonAt = frame;
          return !g_stop;
        });
        if (g_stop) break;
        finishSimRun(
            session, options,
            session.summary() + (wonAt ? ", won at frame " + std::to_string(wonAt) : ", not won"));
      }
      std::fflush(stderr);
      watch.watch(session.usedFiles());
    }
    while (!g_stop && !watch.changed()) sleepSeconds(kWatchLookSeconds);
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGTERM, &oldTerm, nullptr);
  return 0;
}

}  // namespace swell
