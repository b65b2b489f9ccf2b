// The engine: owns the scene and every service, and runs one frame at a time in a fixed order.
//
// One frame:
//   1  input is read (the host's input hook)
//   2  components that began running get onStart
//      the frame's game time is taken (real duration times the time scale)
//   3  fixed physics steps, as many as the accumulated game time holds: onPhysicsStep hooks,
//      then the physics world steps and reports contacts
//   4  control calls (button clicks and the calls queued for them), then onUpdate hooks
//   5  routines waiting on seconds or the next frame resume; delayed calls fire
//   6  animators advance by the frame's game time: poses, curve-driven parameters, events
//   7  onLateUpdate hooks
//   8  rendering (the host's render hook)
//   9  routines waiting for the end of the frame resume
//   10 deferred destructions take effect; a requested scene reload happens
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/data/settings_store.h"
#include "engine/frame/input.h"
#include "engine/frame/profiler.h"
#include "engine/frame/scheduler.h"
#include "engine/frame/time.h"
#include "engine/objects/scene.h"
#include "engine/util/log.h"
#include "engine/util/noncopyable.h"
#include "engine/util/random.h"

namespace swell {

class AnalyticsHub;
class Assets;
struct SceneFile;

/// Settings the game scene gives the physics world.
struct PhysicsSettings {
  Vec3 gravity{0.0f, -9.81f, 0.0f};
  bool queriesHitTriggers = true;
};

/// Settings the game scene gives the renderer.
struct RenderSettings {
  /// The material property that lights a mesh's glow when it is 1; empty: nothing glows.
  std::string glowProperty;
  /// The material property that marks a mesh with a faint, slow pulse when it is 1 (a weaker
  /// glow, which the glow outshines); empty: nothing is marked.
  std::string markProperty;
};

/// A subsystem the frame loop drives (physics, animation, audio). Each hook runs at its step.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  /// Step 3, once per fixed step, after the onPhysicsStep hooks.
  virtual void physicsStep(float /*dt*/) {}
  /// Step 6, once per frame, with the frame's game time (s; 0 at time scale 0).
  virtual void animate(float /*dt*/) {}
  /// After step 10, once the frame is over.
  virtual void frameEnd() {}
};

struct EngineOptions {
  /// The data folders in search order (gameAssetFolders for the game's own); none: the working
  /// folder.
  std::vector<std::filesystem::path> assetFolders;
  /// Folder of the settings file; empty keeps settings in memory only.
  std::filesystem::path dataDir;
  uint64_t seed = 0;
  /// The analytics collector's base URL; empty: events stay in the outbox.
  std::string analyticsUrl;
  bool echoLog = true;
  /// Keeps what a dump or a test reads back: every log line, and the records of sounds played
  /// and analytics events sent (engine.trace). All of it grows with the session, so a game
  /// being played keeps none; tests and swell-sim's --dump turn it on.
  bool record = false;
};

class Engine : NonCopyable {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();

  /// The engine of this thread: the most recently constructed one still alive, unless a
  /// CurrentScope names another for a while.
  static Engine& current();
  /// Makes an engine the current one until the scope ends (the game's class-wide state is read
  /// through the current engine).
  class CurrentScope : NonCopyable {
   public:
    explicit CurrentScope(Engine& engine);
    ~CurrentScope();

   private:
    Engine* previous_;
  };

  Scene& scene() { return *scene_; }
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  Input& input() { return input_; }
  Log& log() { return log_; }
  const Log& log() const { return log_; }
  void log(std::string_view line) { log_.write(line); }
  SettingsStore& settings() { return *settings_; }
  Random& random() { return random_; }
  /// Where the frames' time goes; off unless a host turns it on (a trace, a debug view).
  FrameProfiler& profiler() { return profiler_; }
  RoutineScheduler& routines() { return *routines_; }
  Assets& assets() { return *assets_; }
  /// The analytics SDKs, their outbox and uploader.
  AnalyticsHub& analytics() { return *analytics_; }
  PhysicsSettings& physicsSettings() { return physicsSettings_; }
  RenderSettings& renderSettings() { return renderSettings_; }

  void setTimeScale(float scale) { time_.timeScale = scale < 0.0f ? 0.0f : scale; }
  void setTargetFrameRate(int fps) { time_.targetFrameRate = fps; }

  /// Per-run state that outlives scene reloads (the game's class-wide members), one T per engine.
  template <class T>
  T& globals();

  /// Whether debug records are kept (EngineOptions::record): the log's lines and the traces.
  bool recording() const { return recording_; }
  /// Named lists of records that tests and dumps read ("sounds", "analytics"); filled only while
  /// recording.
  nlohmann::json& trace(const std::string& name);
  const std::map<std::string, nlohmann::json>& traces() const { return traces_; }

  void addSystem(std::unique_ptr<EngineSystem> system);
  template <class T>
  T* system() const;

  /// Loads the scene file (replacing what is there, except objects kept on load). On an error
  /// nothing of the file is instantiated and the message names the file and the place.
  bool loadScene(const std::filesystem::path& file, std::string& error);
  /// Reloads the current scene from its stored definition at the end of this frame.
  void requestSceneReload() { reloadRequested_ = true; }

  /// Runs one frame that lasted `realSeconds` of real time.
  void frame(double realSeconds);
  /// Runs one frame whose real duration `clock` gives once the frame's start hooks have run: a
  /// fixed clock that follows the target frame rate sees the rate those hooks ask for.
  void frame(const std::function<double()>& clock);

  /// Host hooks: step 1 (feed input) and step 8 (draw).
  std::function<void()> onInput;
  std::function<void()> onRender;

 private:
  void physicsSteps(double scaledSeconds);
  void applySceneFile(const SceneFile& file);

  Time time_;
  FrameProfiler profiler_;
  Input input_;
  Log log_;
  Random random_;
  PhysicsSettings physicsSettings_;
  RenderSettings renderSettings_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<Assets> assets_;
  std::unique_ptr<RoutineScheduler> routines_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<AnalyticsHub> analytics_;
  std::vector<std::unique_ptr<EngineSystem>> systems_;
  std::vector<std::shared_ptr<void>> globals_;  // by globalsSlot<T>()
  std::map<std::string, nlohmann::json> traces_;
  std::shared_ptr<const SceneFile> sceneFile_;
  double physicsAccumulator_ = 0.0;
  bool reloadRequested_ = false;
  bool recording_ = false;
};

namespace detail {
size_t nextGlobalsSlot();
/// A fixed index per type, so that singletons' Instance() costs an array read.
template <class T>
size_t globalsSlot() {
  static const size_t slot = nextGlobalsSlot();
  return slot;
}
}  // namespace detail

template <class T>
T& Engine::globals() {
  size_t i = detail::globalsSlot<T>();
  if (i >= globals_.size()) globals_.resize(i + 1);
  auto& slot = globals_[i];
  if (!slot) slot = std::make_shared<T>();
  return *static_cast<T*>(slot.get());
}

template <class T>
T* Engine::system() const {
  for (auto& s : systems_)
    if (auto* t = dynamic_cast<T*>(s.get())) return t;
  return nullptr;
}

}  // namespace swell
