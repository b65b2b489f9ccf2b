// One headless run: load the scene, play the input script frame by frame, take the dumps.
#pragma once

#include <filesystem>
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
  /// Runs every frame; dumps are collected as the options ask.
  void run();
  /// One more frame (tests drive a session by hand).
  void step();
  Engine& engine() { return *engine_; }
  const Json& dumps() const { return dumps_; }
  /// One line saying how the run went.
  std::string summary() const;

 private:
  void feedInput();
  double frameSeconds() const;

  SimOptions options_;
  std::filesystem::path dataDir_;
  bool ownsDataDir_ = false;
  std::unique_ptr<Engine> engine_;
  std::vector<InputEvent> events_;
  size_t nextEvent_ = 0;
  Json dumps_ = Json::array();
};

/// The whole program: run, write the dump, print the summary. Returns the exit status.
int runSim(const SimOptions& options);

}  // namespace swell
