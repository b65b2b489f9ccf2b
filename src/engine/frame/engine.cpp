#include "engine/frame/engine.h"

#include <algorithm>
#include <atomic>

#include "engine/analytics/analytics_hub.h"

#include "engine/data/assets.h"
#include "engine/data/level_loader.h"
#include "engine/frame/systems.h"
#include "engine/reflection/registry.h"
#include "engine/ui/ui.h"
#include "engine/util/at_scope_end.h"

namespace swell {

namespace {
thread_local Engine* g_current = nullptr;
// The engines alive on this thread, oldest first: when the current one goes, the newest left
// takes over, whichever order they were made and ended in (a live reload makes the new engine
// before it lets the old one go).
thread_local std::vector<Engine*> g_engines;
}  // namespace

size_t detail::nextGlobalsSlot() {
  static std::atomic<size_t> next{0};
  return next++;
}

Engine::Engine(EngineOptions options) : random_(options.seed), recording_(options.record) {
  log_.setEcho(options.echoLog);
  log_.setCapture(options.record);
  registerEngineComponents(TypeRegistry::global());
  settings_ = std::make_unique<SettingsStore>(
      options.dataDir.empty() ? std::filesystem::path() : options.dataDir / "settings.json", log_);
  assets_ = std::make_unique<Assets>(std::move(options.assetFolders));
  routines_ = std::make_unique<RoutineScheduler>(*this);
  scene_ = std::make_unique<Scene>(*this);
  analytics_ = std::make_unique<AnalyticsHub>(
      *this, AnalyticsSettings{options.dataDir, std::move(options.analyticsUrl)});
  g_engines.push_back(this);
  g_current = this;
  installDefaultSystems(*this);
}

Engine::~Engine() {
  // The hooks below read class-wide state through the current engine: this one's, even when a
  // newer engine is current.
  Engine* was = g_current;
  g_current = this;
  // Objects first: their onDestroy hooks may still use every service, globals included.
  scene_.reset();
  systems_.clear();
  routines_.reset();
  // After the routines, which may hold a pending init answer; the uploader's last delivery
  // happens here.
  analytics_.reset();
  g_engines.erase(std::find(g_engines.begin(), g_engines.end(), this));
  g_current = was != this ? was : g_engines.empty() ? nullptr : g_engines.back();
}

Engine::CurrentScope::CurrentScope(Engine& engine) : previous_(g_current) {
  g_current = &engine;
}
Engine::CurrentScope::~CurrentScope() {
  g_current = previous_;
}

Engine& Engine::current() {
  if (!g_current) failEmptyRef("Engine (none is running)");
  return *g_current;
}

nlohmann::json& Engine::trace(const std::string& name) {
  auto& t = traces_[name];
  if (t.is_null()) t = nlohmann::json::array();
  return t;
}

void Engine::addSystem(std::unique_ptr<EngineSystem> system) {
  systems_.push_back(std::move(system));
}

bool Engine::loadScene(const std::filesystem::path& file, std::string& error) {
  auto sf = loadSceneFile(*this, file, error);
  if (!sf) return false;
  sceneFile_ = sf;
  applySceneFile(*sf);
  return true;
}

void Engine::applySceneFile(const SceneFile& file) {
  scene_->clearForLoad();
  physicsSettings_ = file.physics;
  renderSettings_ = file.render;
  instantiateScene(*this, file);
}

void Engine::frame(double realSeconds) {
  frame([realSeconds] { return realSeconds; });
}

void Engine::frame(const std::function<double()>& clock) {
  // Each step is a zone of the profiler: while it is off, a zone costs one test.
  FrameProfiler& p = profiler_;
  auto frameZone = p.beginFrame(time_.frameCount + 1);
  AtScopeEnd endFrame{[&] { p.endFrame(frameZone); }};
  // 1. input
  auto zone = p.open("input", "step");
  ++time_.frameCount;
  input_.beginFrame();
  if (onInput) onInput();
  p.close(zone);
  // 2. components that began running start
  zone = p.open("starts", "step", CostBucket::Hooks);
  routines_->beginStartHooks();
  scene_->runStarts();
  p.close(zone);
  double realSeconds = clock();
  time_.unscaledDeltaTime = float(realSeconds);
  double scaled = std::min(realSeconds * double(time_.timeScale), double(time_.maximumDeltaTime));
  time_.deltaTime = float(scaled);
  time_.time += scaled;
  routines_->endStartHooks(scaled);
  // 3. physics
  zone = p.open("physics", "step");
  physicsSteps(scaled);
  p.close(zone);
  // 4. control calls (button clicks, and calls queued as if a control had been pressed), then
  // every-frame hooks. A call acts where every-frame code does, after this frame's physics: one
  // that replaces the level must not leave both levels to collide.
  zone = p.open("control calls", "step", CostBucket::Hooks);
  UIEvents::process(*this);
  p.close(zone);
  zone = p.open("onUpdate", "step", CostBucket::Hooks);
  scene_->runUpdates();
  p.close(zone);
  // 5. routines and delayed calls
  zone = p.open("routines", "step", CostBucket::Hooks);
  routines_->resumeFrameWaits();
  scene_->runDelayedDestroys();
  p.close(zone);
  // 6. animators; by index, as an animation event may be the first to ask for a system
  zone = p.open("animators", "step", CostBucket::Animation);
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->animate(time_.deltaTime);
  p.close(zone);
  // 7. late hooks
  zone = p.open("onLateUpdate", "step", CostBucket::Hooks);
  scene_->runLateUpdates();
  p.close(zone);
  // 8. rendering
  zone = p.open("render", "step", CostBucket::Render);
  if (onRender) onRender();
  p.close(zone);
  // 9. end of frame
  zone = p.open("end of frame", "step", CostBucket::Hooks);
  routines_->resumeEndOfFrame();
  p.close(zone);
  // 10. deferred destruction, then a requested reload
  zone = p.open("destruction", "step");
  scene_->runDeferredDestroys();
  if (reloadRequested_ && sceneFile_) {
    reloadRequested_ = false;
    auto keep = sceneFile_;
    applySceneFile(*keep);
  }
  reloadRequested_ = false;
  // Systems finish the frame while destroyed objects' memory is still there (physics reports
  // the contacts a destroyed collider ends); only then is it freed.
  for (auto& s : systems_) s->frameEnd();
  scene_->reclaim();
  p.close(zone);
}

void Engine::physicsSteps(double scaled) {
  const double step = time_.fixedDeltaTime;
  physicsAccumulator_ += scaled;
  if (step <= 0.0) return;
  float frameDelta = time_.deltaTime;
  time_.inPhysicsStep = true;
  time_.deltaTime = time_.fixedDeltaTime;
  // The frame's own clock comes back however the steps end, a hook's exception included.
  AtScopeEnd restore{[&] {
    time_.inPhysicsStep = false;
    time_.deltaTime = frameDelta;
  }};
  while (physicsAccumulator_ + 1e-9 >= step) {
    physicsAccumulator_ -= step;
    ProfileZone fixedStep{profiler_, "fixed step", "physics"};
    auto zone = profiler_.open("onPhysicsStep", "step", CostBucket::Hooks);
    scene_->runPhysicsStepHooks();
    profiler_.close(zone);
    zone = profiler_.open("world step", "physics", CostBucket::Physics);
    for (auto& s : systems_) s->physicsStep(time_.fixedDeltaTime);
    profiler_.close(zone);
  }
}

void registerEngineComponents(TypeRegistry& registry) {
  registerPhysicsComponents(registry);
  registerAudioComponents(registry);
  registerRenderComponents(registry);
  registerAnimationComponents(registry);
}

}  // namespace swell
