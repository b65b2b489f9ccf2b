// The level list: loads a level by cloning its template after clearing the one on screen,
// remembers the level reached, holds the level outcome, and plays the confetti of a win.
#pragma once

#include <vector>

#include "engine/data/assets.h"
#include "engine/objects/component.h"
#include "engine/objects/singleton.h"
#include "engine/reflection/registry.h"

namespace swell {

class Level;

class LevelsManager : public Component, public Singleton<LevelsManager> {
 public:
  enum class State : int32_t { Playing = 0, Win = 1, Lose = 2 };

  // Settings.
  /// Number of the level on screen, from 1; with isSaveCurrentLevel off, the first one loaded.
  int currentLevel = 0;
  bool isSaveCurrentLevel = false;
  /// The level outcome.
  State gameState = State::Playing;
  std::vector<TemplateRef> LevelsList;
  Ref<SceneObject> confettiLeft;
  Ref<SceneObject> confettiRight;
  /// Whatever a level set on the main camera (its pose, view, clip and haze) goes back to the
  /// scene's own settings when the level is cleared, so the next level starts from the scene's
  /// camera and not from the last one's. Off: a level's camera stays until another sets it.
  bool giveCameraBack = false;

  // Run-time state.
  bool isPlayConfetties = false;
  Ref<swell::Level> level;
  /// The main camera as the scene had it before the first level, once taken.
  bool sceneCameraSaved = false;
  Vec3 sceneCameraPosition{0.0f};
  float sceneCameraFieldOfView = 0.0f;

  int CurrentLevelIndex() const { return currentLevel; }
  void CurrentLevelIndex(int index) { currentLevel = index; }
  State GameState() const { return gameState; }
  void GameState(State s) { gameState = s; }
  Ref<swell::Level> Level() const { return level; }
  void Level(Ref<swell::Level> l) { level = std::move(l); }
  Ref<swell::Level> getLevelComponent() const { return level; }
  /// 1 when the outcome is Win, 2 when Lose, 0 otherwise.
  int getGameState() const;

  void LoadLevel(int index);
  void ClearLevel();
  void SetWin();
  void SetLose();

  Routine CRPlayConfetti(Ref<SceneObject> confetti, float delay);

  void onCreate() override;
  void onStart() override;
  void onUpdate() override;
  /// The level on screen and its outcome, in the corner.
  void debugDraw(DebugDraw& draw) const override;
  static void reflect(TypeBuilder<LevelsManager>& t);

 private:
  void PlayConfetti();
  void SaveSceneCamera();
  void GiveCameraBack();

  // The confetti routines of the last win, stopped by the next load before they switch it on.
  RoutineHandle confettiRoutines_[2];
  struct CameraSettings {
    Quat rotation = kIdentity;
    float nearClipPlane = 0.0f, farClipPlane = 0.0f, minAspect = 0.0f;
    float hazeStart = 0.0f, hazeRange = 0.0f;
  };
  CameraSettings sceneCamera_;
};

template <>
struct EnumNames<LevelsManager::State> {
  static constexpr std::pair<LevelsManager::State, const char*> values[] = {
      {LevelsManager::State::Playing, "Playing"},
      {LevelsManager::State::Win, "Win"},
      {LevelsManager::State::Lose, "Lose"}};
};

}  // namespace swell
