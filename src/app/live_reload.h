// Live reload: a designer's level played again from its files whenever one of them changes, in
// the window (LiveLevel) and headless (runSimWatch).
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "app/sim_options.h"
#include "app/sim_session.h"
#include "engine/data/file_watch.h"
#include "engine/reflection/json.h"

namespace swell {

/// How often the files are looked at, in seconds of real time: a change is loaded two looks
/// after it is written (the second makes sure the writer is done), well within half a second.
constexpr double kWatchLookSeconds = 0.1;

/// The window's level under --watch: one session at a time, replaced by a new one loaded from
/// the files when they change, and kept playing when the new one does not load.
class LiveLevel {
 public:
  explicit LiveLevel(const SimOptions& options);
  ~LiveLevel();

  /// The first load; false with the loader's line in `error`.
  bool open(std::string& error);
  SimSession& session() { return *session_; }

  enum class Poll { Unchanged, Reloaded, Failed };
  /// Looks at the files once kWatchLookSeconds have passed since the last look. After a change,
  /// loads the level again: Reloaded when a new session, from its first frame, took the old one's
  /// place; Failed when it did not load, the old one playing on and error() saying why.
  Poll poll();
  /// The loader's line for the last load, until a later one works; empty when it worked.
  const std::string& error() const { return error_; }
  /// The watch's settings and state, for a dump.
  Json state() const;

 private:
  SimOptions options_;
  std::unique_ptr<SimSession> session_;
  FileWatch watch_;
  std::string error_;
  int reloads_ = 0, failures_ = 0;
  std::chrono::steady_clock::time_point lastLook_;
};

/// swell-sim --watch: runs the level, prints one line, waits for a change of its files (the
/// input script's too), runs again. Returns 0 once stopped by SIGINT or SIGTERM.
int runSimWatch(const SimOptions& options);

}  // namespace swell
