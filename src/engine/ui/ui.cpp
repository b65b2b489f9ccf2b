#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/scene.h"

namespace swell {

namespace {
// The running screen elements, so that the per-frame layout and the pointer test visit only them.
struct Running {
  std::vector<UIElement*> elements;
  std::vector<CanvasScaler*> canvases;
};
Running& running(Engine& engine) {
  return engine.globals<Running>();
}
template <class T>
void eraseFrom(std::vector<T*>& v, T* x) {
  v.erase(std::remove(v.begin(), v.end(), x), v.end());
}
}  // namespace

namespace {
void placeAnchored(UIElement& e);
}

void UIElement::onEnable() {
  running(engine()).elements.push_back(this);
  // A menu shown mid-frame is drawn in that frame: place it now, not at the next layout.
  if (anchored) placeAnchored(*this);
}
void UIElement::onDisable() {
  eraseFrom(running(engine()).elements, this);
}
void CanvasScaler::onEnable() {
  running(engine()).canvases.push_back(this);
  Input& in = engine().input();
  float k = scaleFor({float(in.screenWidth()), float(in.screenHeight())});
  object().setLocalScale({k, k, 1.0f});
}
void CanvasScaler::onDisable() {
  eraseFrom(running(engine()).canvases, this);
}

bool UIElement::contains(Vec2 p) const {
  Vec3 c = object().position();
  Vec3 s = object().lossyScale();
  float hw = 0.5f * size.x * std::fabs(s.x);
  float hh = 0.5f * size.y * std::fabs(s.y);
  return p.x >= c.x - hw && p.x <= c.x + hw && p.y >= c.y - hh && p.y <= c.y + hh;
}

void UIElement::reflect(TypeBuilder<UIElement>& t) {
  t.field("size", &UIElement::size)
      .field("raycastTarget", &UIElement::raycastTarget)
      .field("anchored", &UIElement::anchored)
      .field("anchor", &UIElement::anchor)
      .field("offset", &UIElement::offset);
}

float CanvasScaler::scaleFor(Vec2 screen) const {
  if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
  return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
}

void CanvasScaler::reflect(TypeBuilder<CanvasScaler>& t) {
  t.field("referenceResolution", &CanvasScaler::referenceResolution);
}

void Image::reflect(TypeBuilder<Image>& t) {
  t.field("sprite", &Image::sprite)
      .field("color", &Image::color)
      .field("fillAmount", &Image::fillAmount);
}

void Text::reflect(TypeBuilder<Text>& t) {
  t.field("text", &Text::text).field("fontSize", &Text::fontSize).field("color", &Text::color);
}

bool UIBinding::invoke(Engine& engine) const {
  std::string what = component + "." + operation;
  if (!target) {
    engine.log("UI binding " + what + ": no target object");
    return false;
  }
  const TypeInfo* type = TypeRegistry::global().find(component);
  Component* c = nullptr;
  if (type)
    for (auto& comp : target->components())
      if (comp->alive() && type->isInstance(*comp)) {
        c = comp.get();
        break;
      }
  const Operation* op = c ? c->type()->operation(operation) : nullptr;
  if (!op) {
    engine.log("UI binding " + what + ": " + target->path() + " has no such operation");
    return false;
  }
  op->call(*c, arg);
  return true;
}

void UIBinding::reflect(Fields<UIBinding>& f) {
  f.field("target", &UIBinding::target)
      .field("component", &UIBinding::component)
      .field("operation", &UIBinding::operation)
      .field("arg", &UIBinding::arg);
}

void Button::reflect(TypeBuilder<Button>& t) {
  t.field("onClick", &Button::onClick).field("interactable", &Button::interactable);
}

UIElement* UIEvents::elementAt(Engine& engine, Vec2 p) {
  // Later elements in scene order draw on top, so the last hit is the topmost.
  UIElement* hit = nullptr;
  engine.scene().visit(
      [&](SceneObject& o) {
        for (auto& c : o.components())
          if (auto* e = dynamic_cast<UIElement*>(c.get());
              e && e->isActiveAndEnabled() && e->raycastTarget && e->contains(p))
            hit = e;
        return true;
      },
      false);
  return hit;
}

bool UIEvents::isPointerOverUI(Engine& engine) {
  Vec2 p = engine.input().pointerPosition();
  for (UIElement* e : running(engine).elements)
    if (e->raycastTarget && e->contains(p)) return true;
  return false;
}

namespace {
struct PressState {
  Ref<Button> pressed;
};
Button* buttonOn(UIElement* e) {
  if (!e) return nullptr;
  Button* b = e->object().getComponent<Button>();
  return b && b->isActiveAndEnabled() && b->interactable ? b : nullptr;
}
}  // namespace

namespace {
void placeAnchored(UIElement& e) {
  SceneObject& o = e.object();
  Input& in = o.engine().input();
  Vec2 screen(float(in.screenWidth()), float(in.screenHeight()));
  // The offset is in reference pixels: scale it as the canvas scales the element.
  float k = o.parent() ? o.parent()->lossyScale().x : 1.0f;
  o.setPosition(
      {e.anchor.x * screen.x + e.offset.x * k, e.anchor.y * screen.y + e.offset.y * k, 0.0f});
}

void layout(Engine& engine) {
  Input& in = engine.input();
  Vec2 screen(float(in.screenWidth()), float(in.screenHeight()));
  Running& r = running(engine);
  for (CanvasScaler* canvas : r.canvases)
    canvas->object().setLocalScale({canvas->scaleFor(screen), canvas->scaleFor(screen), 1.0f});
  for (UIElement* e : r.elements)
    if (e->anchored) placeAnchored(*e);
}
}  // namespace

void UIEvents::process(Engine& engine) {
  layout(engine);
  Input& in = engine.input();
  auto& state = engine.globals<PressState>();
  if (in.pointerWentDown()) state.pressed = buttonOn(elementAt(engine, in.pointerPosition()));
  if (in.pointerWentUp()) {
    Button* under = buttonOn(elementAt(engine, in.pointerPosition()));
    Ref<Button> pressed = state.pressed;
    state.pressed.reset();
    if (pressed && under == pressed.get()) pressed->onClick.invoke(engine);
  }
}

}  // namespace swell
