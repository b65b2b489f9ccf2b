/*
 * Places the camera on creation if asked, then on each update adds newly met goals to a running
 * count and compares it with the length of the list in use. A goal counts once: zones are
 * remembered in a list, characters are marked by their own flag. The win itself goes through
 * LevelsManager, and the effects follow it.
 */
#include "game/level.h"

#include <algorithm>

#include "engine/objects/scene.h"
#include "engine/render/camera.h"
#include "engine/render/debug_draw.h"
#include "game/check_box.h"
#include "game/levels_manager.h"

namespace swell {

void Level::onCreate() {
  if (!usingLevelCam) return;
  Camera* cam = Camera::main(scene());
  if (!cam) return;
  cam->object().setPosition(position);
  cam->object().setRotation(rotation);
  cam->fieldOfView = fieldOfView;
}

void Level::onStart() {
  count = 0;
  playEvent = false;
  if (Characters.empty()) log(object().name() + ": Please assign characters to Characters list");
}

void Level::onUpdate() {
  if (cleared_) return;
  if (TriggerObject) {
    for (auto& zone : checkBoxes) {
      if (!zone || !zone->IsTrigger()) continue;
      // A filled zone stays filled, so without this check one zone of three would bring the count
      // to 3 in three updates.
      if (std::find(countedZones.begin(), countedZones.end(), zone) != countedZones.end()) continue;
      ++count;
      countedZones.push_back(zone);
    }
    WinIfDone(checkBoxes.size());
  } else {
    for (auto& character : Characters) {
      if (!character || !character->IsRagdoll() || character->IsTrigger()) continue;
      ++count;
      // Marks the character as counted, which the test above looks for on later updates.
      character->IsTrigger(true);
    }
    WinIfDone(Characters.size());
  }
}

void Level::WinIfDone(size_t goals) {
  // The size is cast to int because the count is signed: compared as size_t, a negative count
  // would turn into a huge one and pass.
  if (count < int(goals)) return;
  Ref<LevelsManager> levels = LevelsManager::Instance();
  // Goals met outside Playing stay counted, so the win comes on a later update, once the state is
  // Playing.
  if (levels->GameState() != LevelsManager::State::Playing) return;
  levels->SetWin();
  // Keeps the effects to one run even if this point is reached again.
  if (playEvent) return;
  for (auto& e : events)
    if (e) e->TriggerEvent();
  playEvent = true;
}

void Level::debugDraw(DebugDraw& draw) const {
  size_t goals = TriggerObject ? checkBoxes.size() : Characters.size();
  draw.cornerText(std::string(TriggerObject ? "goal zones " : "characters down ") +
                  std::to_string(count) + " / " + std::to_string(goals));
}

void Level::reflect(TypeBuilder<Level>& t) {
  t.field("TriggerObject", &Level::TriggerObject)
      .field("checkBoxes", &Level::checkBoxes)
      .field("Characters", &Level::Characters)
      .field("usingLevelCam", &Level::usingLevelCam)
      .field("position", &Level::position)
      .field("rotation", &Level::rotation)
      .field("fieldOfView", &Level::fieldOfView)
      .field("events", &Level::events)
      .state("count", &Level::count)
      .state("playEvent", &Level::playEvent)
      .state("countedZones", &Level::countedZones);
}

}  // namespace swell
