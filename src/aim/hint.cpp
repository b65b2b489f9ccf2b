#include "aim/hint.h"

#include <algorithm>
#include <cmath>

#include <set>

#include "aim/ui_manager.h"
#include "engine/frame/engine.h"
#include "engine/ui/ui.h"
#include "game/level.h"
#include "game/levels_manager.h"

namespace swell {

namespace {
// The hints that went this run, by key; an engine run is one run of the game.
struct HintsGone {
  std::set<std::string> keys;
};

bool hintsOncePerRun() {
  Ref<UIManager> hud = UIManager::Instance();
  return hud && hud->hintsOncePerRun;
}

float& alphaOf(Component& c) {
  if (auto* text = dynamic_cast<Text*>(&c)) return text->color.a;
  return static_cast<Image&>(c).color.a;
}
}  // namespace

void Hint::onStart() {
  for (UIElement* e : object().getComponentsInChildren<UIElement>(true)) {
    if (!dynamic_cast<Image*>(e) && !dynamic_cast<Text*>(e)) continue;
    // A hint shows where to press: it must never stand between the finger and the beam.
    e->raycastTarget = false;
    pieces_.push_back({Ref<Component>(e), alphaOf(*e)});
  }
  if (finger) fingerScale_ = finger->localScale();
  if (ring) ringScale_ = ring->localScale();
  // By the level's place in the list as well as its name: two levels may share a name.
  const Level* level = object().getComponentInParent<Level>(true);
  Ref<LevelsManager> levels = LevelsManager::Instance();
  key = (levels ? std::to_string(levels->CurrentLevelIndex()) + " " : std::string()) +
        (level ? level->object().name() : object().root()->name()) + "/" + object().name();
  if (hintsOncePerRun() && engine().globals<HintsGone>().keys.count(key)) {
    seenThisRun = gone = true;
    alpha = 0.0f;
  }
  apply();
  if (seenThisRun) object().setActive(false);
}

void Hint::onUpdate() {
  Input& in = engine().input();
  float dt = deltaTime();
  heldFor = in.pointerDown() ? heldFor + dt : 0.0f;
  if (heldFor >= holdToHide && !gone) {
    gone = true;
    engine().globals<HintsGone>().keys.insert(key);
  }
  bool playing = LevelsManager::Instance() &&
                 LevelsManager::Instance()->GameState() == LevelsManager::State::Playing;
  shownFor += dt;
  bool wanted = !gone && playing && shownFor >= showAfter;
  float step = fadeTime > 0.0f ? dt / fadeTime : 1.0f;
  alpha = std::clamp(alpha + (wanted ? step : -step), 0.0f, 1.0f);
  apply();
  if (gone && alpha == 0.0f) object().setActive(false);
}

void Hint::apply() {
  Input& in = engine().input();
  float k = std::min(float(in.screenWidth()) / referenceResolution.x,
                     float(in.screenHeight()) / referenceResolution.y);
  Vec3 parent = object().parent() ? object().parent()->lossyScale() : Vec3(1.0f);
  if (parent.x != 0.0f && parent.y != 0.0f)
    object().setLocalScale({k / parent.x, k / parent.y, 1.0f});
  for (Piece& p : pieces_)
    if (Component* c = p.element.get()) alphaOf(*c) = p.alpha * alpha;

  // One press a period: the finger sinks in the first quarter and rises in the second; the
  // ring spreads from under it and fades over the rest.
  float t = pressPeriod > 0.0f ? std::fmod(shownFor, pressPeriod) / pressPeriod : 0.0f;
  float press = t < 0.25f ? t / 0.25f : t < 0.5f ? (0.5f - t) / 0.25f : 0.0f;
  if (finger) finger->setLocalScale(fingerScale_ * (1.0f - 0.12f * press));
  if (ring) {
    float spread = t < 0.25f ? 0.0f : (t - 0.25f) / 0.75f;
    ring->setLocalScale(ringScale_ * (0.5f + spread));
    if (auto* image = ring->getComponent<Image>()) {
      for (Piece& p : pieces_)
        if (p.element.get() == image) image->color.a = p.alpha * alpha * (1.0f - spread);
    }
  }
}

void Hint::reflect(TypeBuilder<Hint>& t) {
  t.field("referenceResolution", &Hint::referenceResolution)
      .field("showAfter", &Hint::showAfter)
      .field("fadeTime", &Hint::fadeTime)
      .field("holdToHide", &Hint::holdToHide)
      .field("pressPeriod", &Hint::pressPeriod)
      .field("finger", &Hint::finger)
      .field("ring", &Hint::ring)
      .state("shownFor", &Hint::shownFor)
      .state("heldFor", &Hint::heldFor)
      .state("alpha", &Hint::alpha)
      .state("gone", &Hint::gone)
      .state("key", &Hint::key)
      .state("seenThisRun", &Hint::seenThisRun);
}

}  // namespace swell
