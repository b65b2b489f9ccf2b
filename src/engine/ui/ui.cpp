#include "engine/ui/ui.h"

#include <cmath>

#include "engine/engine.h"
#include "engine/scene.h"

namespace swell {

bool UIElement::contains(Vec2 p) const {
  Vec3 c = object().position();
  Vec3 s = object().lossyScale();
  float hw = 0.5f * size.x * std::fabs(s.x);
  float hh = 0.5f * size.y * std::fabs(s.y);
  return p.x >= c.x - hw && p.x <= c.x + hw && p.y >= c.y - hh && p.y <= c.y + hh;
}

void UIElement::reflect(TypeBuilder<UIElement>& t) {
  t.field("size", &UIElement::size).field("raycastTarget", &UIElement::raycastTarget);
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
  return elementAt(engine, engine.input().pointerPosition()) != nullptr;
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

void UIEvents::process(Engine& engine) {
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
