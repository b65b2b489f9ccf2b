// One headless run: load the scene, play the input script frame by frame, take the dumps.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/sim_options.h"
#include "engine/frame/engine.h"
#include "engine/reflection/json.h"

namespace swell {

class SimSession {
 public:
  explicit SimSession(const SimOptions& options);
  ~SimSession();

  /// Loads everything the options name. False with one line in `error` on bad input.
  bool open(std::string& error);
  /// Runs every frame; dumps are collected as the options ask. `afterFrame`, when given, is
  /// called after each frame with its number and ends the run early by returning false.
  void run(const std::function<bool(int frame)>& afterFrame = {});
  /// One more frame (tests drive a session by hand), on the script's recorded duration for it
  /// when it carries one, else on the fixed clock.
  void step();
  /// One more frame of a played game, which lasted `realSeconds`. A recording keeps the duration
  /// to the microsecond, and the frame runs on exactly what is kept, so its replay runs the same.
  void stepReal(double realSeconds);
  /// Writes the recording (--record) of what has been played so far. False with one line in
  /// `error` when the file cannot be written.
  bool writeRecording(std::string& error) const;
  /// The input script of the run, as read.
  const InputScript& script() const { return script_; }
  Engine& engine() { return *engine_; }
  const Json& dumps() const { return dumps_; }
  /// One line saying how the run went.
  std::string summary() const;
  /// Every file the session read or named: the options' own (level, scene, input script) and
  /// whatever the level data named, found or not, as far as loading got.
  std::vector<std::filesystem::path> usedFiles() const;

 private:
  void feedInput();
  double frameSeconds() const;

  SimOptions options_;
  std::filesystem::path dataDir_;
  bool ownsDataDir_ = false;
  std::unique_ptr<Engine> engine_;
  void record(const InputChange& change);

  InputScript script_;
  Vec2 scriptScreen_{0.0f};  // the screen the script names; zero: the run's own
  size_t nextEvent_ = 0;
  int stepsRun_ = 0;
  bool recording_ = false;
  InputScript recorded_;
  Json dumps_ = Json::array();
};

/// The whole program: run, write the dump, print the summary. Returns the exit status.
int runSim(const SimOptions& options);
/// What a run leaves: the dump and the trace the options ask for; `line` (the summary) is
/// printed last. Returns the exit status.
int finishSimRun(SimSession& session, const SimOptions& options, const std::string& line);

}  // namespace swell
