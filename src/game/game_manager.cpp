/*
 * Holds the state of play in one field and announces changes through events kept per engine. The
 * operations that switch state all go through ChangeState, which stores the new state and then
 * raises the event. Starting and restarting run as routines, so their effect comes after the call
 * has returned, while winning, losing and pausing act at once.
 */
#include "game/game_manager.h"

#include "engine/frame/engine.h"
#include "engine/render/debug_draw.h"

namespace swell {

namespace {
// Class-wide members live per engine run: they outlive scene reloads, and a test's new engine
// starts from scratch.
struct Statics {
  Event<GameState, GameState> gameStateChanged;
  Event<> loadLevelCompleted;
  Event<> levelStarted;
  Event<> levelFinished;
  int gameCount = 0;
};
// The static accessors have no manager to ask, so they reach the shared data through the current
// engine; listeners can therefore subscribe without holding an instance.
Statics& statics() {
  return Engine::current().globals<Statics>();
}
}  // namespace

Event<GameState, GameState>& GameManager::GameStateChanged() {
  return statics().gameStateChanged;
}
Event<>& GameManager::LoadLevelCompleted() {
  return statics().loadLevelCompleted;
}
Event<>& GameManager::LevelStarted() {
  return statics().levelStarted;
}
Event<>& GameManager::LevelFinished() {
  return statics().levelFinished;
}
int GameManager::GameCount() {
  return statics().gameCount;
}

void GameManager::onCreate() {
  // A newer manager (one a scene load brings) replaces the older one, whole object and all.
  claimInstance(SingletonPolicy::DestroyOlderObject);
}

void GameManager::onStart() {
  engine().setTargetFrameRate(targetFrameRate);
  // With the default initial state this raises nothing, as the state is already Prepare. If the
  // field was set to Playing, listeners get (Prepare, Playing) here.
  ChangeState(swell::GameState::Prepare);
}

void GameManager::onDestroy() {
  releaseInstance();
}

void GameManager::ChangeState(swell::GameState next) {
  // Asking for the current state is silent: a second PauseGame in a row raises no event.
  if (next == _gameState) return;
  swell::GameState previous = _gameState;
  // Stored before the event is raised, so a listener that reads GameState() sees the new state,
  // and one that changes the state again starts from it.
  _gameState = next;
  engine().globals<Statics>().gameStateChanged.raise(next, previous);
}

void GameManager::StartGame() {
  startRoutine(DelayStartGame(), "DelayStartGame");
}

Routine GameManager::DelayStartGame() {
  co_await endOfFrame();
  // The order matters to listeners: LevelStarted is raised while the old state still stands,
  // LoadLevelCompleted after the change to Playing has been announced.
  Statics& s = engine().globals<Statics>();
  s.levelStarted.raise();
  ChangeState(swell::GameState::Playing);
  s.loadLevelCompleted.raise();
}

// This and the next two only switch the state; the level events belong to the start routine and to
// Win and GameOver.
void GameManager::PrepareGame() {
  ChangeState(swell::GameState::Prepare);
}
void GameManager::PauseGame() {
  ChangeState(swell::GameState::Paused);
}
void GameManager::ResumeGame() {
  ChangeState(swell::GameState::Playing);
}

void GameManager::Win() {
  Statics& s = engine().globals<Statics>();
  // Listeners of LevelFinished still read the state the level ended in, and the count rises last:
  // during the first win both events see GameCount() as 0, and it is 1 once Win returns.
  s.levelFinished.raise();
  ChangeState(swell::GameState::Win);
  ++s.gameCount;
}

void GameManager::GameOver() {
  Statics& s = engine().globals<Statics>();
  s.levelFinished.raise();
  ChangeState(swell::GameState::GameOver);
  // Wins and losses share one count, so one win and one loss make 2.
  ++s.gameCount;
}

void GameManager::RestartGame(float delay) {
  startRoutine(CRRestartGame(delay), "CRRestartGame");
}

Routine GameManager::CRRestartGame(float delay) {
  co_await seconds(delay);
  engine().requestSceneReload();
}

void GameManager::SetPlayerPosition(Vec3 position, Quat rotation) {
  player->setPosition(position);
  player->setRotation(rotation);
}

void GameManager::debugDraw(DebugDraw& draw) const {
  const char* state = enumName(_gameState);
  const char* control = enumName(controlMechanic);
  // The names are tested because a std::string must not be built from a null pointer; a null name
  // shows as "?".
  draw.cornerText(std::string("game ") + (state ? state : "?") + ", " + (control ? control : "?"));
}

void GameManager::reflect(TypeBuilder<GameManager>& t) {
  t.field("controlMechanic", &GameManager::controlMechanic)
      .field("targetFrameRate", &GameManager::targetFrameRate)
      .field("_gameState", &GameManager::_gameState)
      .field("player", &GameManager::player)
      .op("StartGame", &GameManager::StartGame)
      .op("PrepareGame", &GameManager::PrepareGame)
      .op("PauseGame", &GameManager::PauseGame)
      .op("ResumeGame", &GameManager::ResumeGame)
      .op("Win", &GameManager::Win)
      .op("GameOver", &GameManager::GameOver)
      .op("RestartGame", &GameManager::RestartGame)
      .routine("DelayStartGame", &GameManager::DelayStartGame)
      .routine("CRRestartGame", &GameManager::CRRestartGame)
      .statics("Instance", &GameManager::Instance)
      .statics("GameStateChanged", &GameManager::GameStateChanged)
      .statics("LoadLevelCompleted", &GameManager::LoadLevelCompleted)
      .statics("LevelStarted", &GameManager::LevelStarted)
      .statics("LevelFinished", &GameManager::LevelFinished)
      .statics("GameCount", &GameManager::GameCount);
}

}  // namespace swell
