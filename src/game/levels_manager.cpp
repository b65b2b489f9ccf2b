#include "game/levels_manager.h"

#include "engine/data/level_loader.h"
#include "engine/frame/engine.h"
#include "engine/render/camera.h"
#include "engine/render/debug_draw.h"
#include "engine/render/particle_system.h"
#include "game/game_manager.h"
#include "game/level.h"

namespace swell {

int LevelsManager::getGameState() const {
  if (gameState == State::Win) return 1;
  if (gameState == State::Lose) return 2;
  return 0;
}

void LevelsManager::onCreate() {
  claimInstance(SingletonPolicy::TakeOver);
}

void LevelsManager::onStart() {
  if (LevelsList.empty()) {
    log(object().name() + ": No level has been inserted, adding more level to play !");
    return;
  }
  SaveSceneCamera();
  ClearLevel();
  int n = isSaveCurrentLevel ? engine().settings().getInt("CurrentLevel", 1) : currentLevel;
  LoadLevel(n);
}

void LevelsManager::LoadLevel(int index) {
  if (LevelsList.empty()) {
    // Reachable only from the menus after start-up found no level: there is nothing to load,
    // and wrapping an index into an empty list would never end.
    log(object().name() + ": No level has been inserted, adding more level to play !");
    return;
  }
  GameManager::Instance()->StartGame();
  if (index < 1) {
    LoadLevel(1);
    return;
  }
  if (index > int(LevelsList.size())) {
    LoadLevel(1);  // wraps, asking for the delayed start once more
    return;
  }
  currentLevel = index;
  isPlayConfetties = false;
  // A load within half a second of a win would otherwise switch the confetti on in the new level.
  for (RoutineHandle& r : confettiRoutines_) stopRoutine(r);
  confettiLeft->setActive(false);
  confettiRight->setActive(false);
  if (isSaveCurrentLevel) engine().settings().setInt("CurrentLevel", currentLevel);
  gameState = State::Playing;
  ClearLevel();
  const TemplateRef& tpl = LevelsList[size_t(currentLevel - 1)];
  SceneObject* root = tpl ? instantiate(engine(), *tpl, nullptr) : nullptr;
  level = root ? root->getComponent<swell::Level>() : nullptr;
}

void LevelsManager::ClearLevel() {
  for (swell::Level* l : scene().findObjectsOfType<swell::Level>()) {
    // It stays in the scene until the end of the frame; it must not count or win meanwhile.
    l->MarkCleared();
    // Giving the camera back, the old level's pieces give back what they set first, as they
    // stop: left to the end of the frame, a pixel board would put its own "before" over the
    // scene's camera wherever that happens to equal what the board had placed.
    if (giveCameraBack) l->object().setActive(false);
    scene().destroy(l->object());
  }
  if (giveCameraBack) GiveCameraBack();
}

void LevelsManager::SaveSceneCamera() {
  Camera* cam = Camera::main(scene());
  if (!cam) return;
  sceneCameraPosition = cam->object().position();
  sceneCameraFieldOfView = cam->fieldOfView;
  sceneCamera_ = {cam->object().rotation(), cam->nearClipPlane, cam->farClipPlane,
                  cam->minAspect,           cam->hazeStart,     cam->hazeRange};
  sceneCameraSaved = true;
}

void LevelsManager::GiveCameraBack() {
  Camera* cam = Camera::main(scene());
  if (!cam || !sceneCameraSaved) return;
  // At once, not when the old level's object goes at the end of the frame: the next level is
  // made in this same call and places its own camera as it is created.
  cam->object().setPosition(sceneCameraPosition);
  cam->object().setRotation(sceneCamera_.rotation);
  cam->fieldOfView = sceneCameraFieldOfView;
  cam->nearClipPlane = sceneCamera_.nearClipPlane;
  cam->farClipPlane = sceneCamera_.farClipPlane;
  cam->minAspect = sceneCamera_.minAspect;
  cam->hazeStart = sceneCamera_.hazeStart;
  cam->hazeRange = sceneCamera_.hazeRange;
}

void LevelsManager::onUpdate() {
  if (!level) level = scene().findObjectOfType<swell::Level>();
  if (gameState == State::Win && !isPlayConfetties) PlayConfetti();
}

void LevelsManager::PlayConfetti() {
  confettiRoutines_[0] = startRoutine(CRPlayConfetti(confettiLeft, 0.5f), "CRPlayConfetti");
  confettiRoutines_[1] = startRoutine(CRPlayConfetti(confettiRight, 0.5f), "CRPlayConfetti");
  isPlayConfetties = true;
}

Routine LevelsManager::CRPlayConfetti(Ref<SceneObject> confetti, float delay) {
  co_await seconds(delay);
  if (!confetti) co_return;
  confetti->setActive(true);
  if (auto* particles = confetti->getComponent<ParticleSystem>()) particles->play();
}

void LevelsManager::SetWin() {
  gameState = State::Win;
  GameManager::Instance()->Win();
}

void LevelsManager::SetLose() {
  gameState = State::Lose;
  GameManager::Instance()->GameOver();
}

void LevelsManager::debugDraw(DebugDraw& draw) const {
  const char* outcome = enumName(gameState);
  draw.cornerText("level " + std::to_string(currentLevel) + ", outcome " +
                  (outcome ? outcome : "?"));
}

void LevelsManager::reflect(TypeBuilder<LevelsManager>& t) {
  t.field("currentLevel", &LevelsManager::currentLevel)
      .field("isSaveCurrentLevel", &LevelsManager::isSaveCurrentLevel)
      .field("gameState", &LevelsManager::gameState)
      .field("LevelsList", &LevelsManager::LevelsList)
      .field("confettiLeft", &LevelsManager::confettiLeft)
      .required()
      .field("confettiRight", &LevelsManager::confettiRight)
      .required()
      .field("giveCameraBack", &LevelsManager::giveCameraBack)
      .state("isPlayConfetties", &LevelsManager::isPlayConfetties)
      .state("level", &LevelsManager::level)
      .state("sceneCameraSaved", &LevelsManager::sceneCameraSaved)
      .state("sceneCameraPosition", &LevelsManager::sceneCameraPosition)
      .state("sceneCameraFieldOfView", &LevelsManager::sceneCameraFieldOfView)
      .op("LoadLevel", &LevelsManager::LoadLevel)
      .op("ClearLevel", &LevelsManager::ClearLevel)
      .op("SetWin", &LevelsManager::SetWin)
      .op("SetLose", &LevelsManager::SetLose)
      .statics("Instance", &LevelsManager::Instance);
}

}  // namespace swell
