/*
 * Polls the level state every update and writes it to the HUD: label and menus first, then, only
 * while a level is Playing, the charge bar, the crosshair's position and the sprites. onStart
 * looks up the image and text that onUpdate writes to. NextLevel and RestartLevel load a level and
 * then put the crosshair back in the middle of the screen.
 */
#include "aim/ui_manager.h"

#include "aim/enlarge_light.h"
#include "engine/frame/engine.h"
#include "engine/render/camera.h"
#include "game/game_manager.h"
#include "game/levels_manager.h"

namespace swell {

void UIManager::onCreate() {
  claimInstance(SingletonPolicy::TakeOver);
  // Stays hidden until onUpdate sees the pointer go down.
  if (crossHair) crossHair->setActive(false);
}

void UIManager::onStart() {
  // Unless all three are set, crossHairImage stays empty and onUpdate leaves the crosshair's
  // sprite alone.
  if (changeCrosshairOnShoot && shootingCrosshair && crossHair)
    crossHairImage = crossHair->getComponent<Image>();
  if (levelText) levelNumberText = levelText->getComponent<Text>();
  winMenu->setActive(false);
  if (lastLevelMenu) lastLevelMenu->setActive(false);
}

void UIManager::onUpdate() {
  Ref<LevelsManager> levels = LevelsManager::Instance();
  Ref<GameManager> game = GameManager::Instance();
  Input& in = engine().input();

  levelTextString = "Level " + std::to_string(levels->CurrentLevelIndex());
  if (levelNumberText) levelNumberText->text = levelTextString;

  bool won = levels->GameState() == LevelsManager::State::Win;
  // The first won update already adds its own frame time, so a delay of 0 shows the menu in that
  // same update.
  winTime = won ? winTime + deltaTime() : 0.0f;
  // Level indices count from 1 here: in a list of 20, index 20 is the last, and a higher one
  // counts as last too.
  bool lastWon =
      won && lastLevelMenu && levels->CurrentLevelIndex() >= int(levels->LevelsList.size());
  switch (levels->GameState()) {
    case LevelsManager::State::Win:
      winMenu->setActive(winTime >= winMenuDelay && !lastWon);
      loseMenu->setActive(false);
      // Runs on every update spent in Win or Lose, not once per result, so PrepareGame has to
      // tolerate repeated calls.
      game->PrepareGame();
      break;
    case LevelsManager::State::Lose:
      winMenu->setActive(false);
      loseMenu->setActive(true);
      game->PrepareGame();
      break;
    case LevelsManager::State::Playing:
      winMenu->setActive(false);
      loseMenu->setActive(true);
      break;
  }
  if (lastLevelMenu) lastLevelMenu->setActive(lastWon && winTime >= winMenuDelay);
  for (auto& piece : hiddenOnWin)
    if (piece) piece->setActive(levels->GameState() != LevelsManager::State::Win);

  if (crossHair) {
    if (in.pointerWentDown()) crossHair->setActive(true);
    if (in.pointerWentUp()) crossHair->setActive(false);
  }
  if (!crossHair) return;
  // Comes after the pointer handling so that a press on a menu cannot leave the crosshair showing.
  // The early return also freezes the charge bar at its last fill.
  if (levels->GameState() != LevelsManager::State::Playing) {
    crossHair->setActive(false);
    return;
  }

  Ref<EnlargeLight> beam = EnlargeLight::Instance();
  bool drag = game->ControlMechanic() == GameManager::mechanic::Drag;
  if (!drag) {
    progressBar->fillAmount = 1.0f;
  } else {
    // With no charge asked for, the beam is always charged: show a full bar, not a division by 0.
    float amount = beam->ChargingAmount();
    // A charge of 0.5 out of 2 fills a quarter of the bar.
    progressBar->fillAmount = amount > 0.0f ? beam->ChargingProgress() / amount : 1.0f;
  }

  if (in.pointerDown()) {
    Vec2 p = in.pointerPosition();
    if (!drag) {
      crossHair->setPosition({p.x, p.y, 0.0f});
    } else {
      // k scales the offset and the speed alike, so the crosshair takes as long to catch up at any
      // scale. With a canvas scale of 0.5 and a view scale of 0.8, k is 0.4: an offset of 100
      // becomes 40 pixels and a speed of 1000 becomes 400 pixels per second.
      float k = 1.0f;
      if (scaleDragWithCanvas && crossHair->parent()) k = crossHair->parent()->lossyScale().y;
      if (Camera* cam = scaleDragWithView ? Camera::main(scene()) : nullptr)
        k *= cam->viewScale({float(in.screenWidth()), float(in.screenHeight())});
      Vec3 target(p.x, p.y + yDistanceFromCursor * k, 0.0f);
      crossHair->setPosition(
          moveTowards(crossHair->position(), target, movingSpeed * k * deltaTime()));
    }
  }

  // The bar follows this choice even when changeCrosshairOnShoot is off; that setting only governs
  // the crosshair's own image.
  const Sprite& look = beam->IsShooting() ? shootingCrosshair : normalCrosshair;
  if (!barKeepsItsSprite) progressBar->sprite = look;
  if (crossHairImage) crossHairImage->sprite = look;
}

void UIManager::CenterCrosshair() {
  if (!crossHair) return;
  Input& in = engine().input();
  // Integer halves keep the crosshair on a whole pixel: a width of 1081 gives 540.
  crossHair->setPosition({float(in.screenWidth() / 2), float(in.screenHeight() / 2), 0.0f});
}

void UIManager::NextLevel() {
  // No bound is checked here, so on the last level this asks for an index past the list and leaves
  // the wrap to LoadLevel.
  LevelsManager::Instance()->LoadLevel(LevelsManager::Instance()->CurrentLevelIndex() + 1);
  CenterCrosshair();
}

void UIManager::RestartLevel() {
  LevelsManager::Instance()->LoadLevel(LevelsManager::Instance()->CurrentLevelIndex());
  CenterCrosshair();
}

void UIManager::reflect(TypeBuilder<UIManager>& t) {
  // The fields marked required are the ones onStart or onUpdate use without a test; the other
  // object references may be left empty.
  t.field("crossHair", &UIManager::crossHair)
      .field("yDistanceFromCursor", &UIManager::yDistanceFromCursor)
      .field("movingSpeed", &UIManager::movingSpeed)
      .field("scaleDragWithCanvas", &UIManager::scaleDragWithCanvas)
      .field("scaleDragWithView", &UIManager::scaleDragWithView)
      .field("barKeepsItsSprite", &UIManager::barKeepsItsSprite)
      .field("changeCrosshairOnShoot", &UIManager::changeCrosshairOnShoot)
      .field("normalCrosshair", &UIManager::normalCrosshair)
      .field("shootingCrosshair", &UIManager::shootingCrosshair)
      .field("progressBar", &UIManager::progressBar)
      .required()
      .field("winMenu", &UIManager::winMenu)
      .required()
      .field("loseMenu", &UIManager::loseMenu)
      .required()
      .field("levelText", &UIManager::levelText)
      .field("hiddenOnWin", &UIManager::hiddenOnWin)
      .field("winMenuDelay", &UIManager::winMenuDelay)
      .field("hintsOncePerRun", &UIManager::hintsOncePerRun)
      .field("lastLevelMenu", &UIManager::lastLevelMenu)
      .state("crossHairImage", &UIManager::crossHairImage)
      .state("levelNumberText", &UIManager::levelNumberText)
      .state("levelTextString", &UIManager::levelTextString)
      .state("winTime", &UIManager::winTime)
      .op("NextLevel", &UIManager::NextLevel)
      .op("RestartLevel", &UIManager::RestartLevel)
      .statics("Instance", &UIManager::Instance);
}

}  // namespace swell
