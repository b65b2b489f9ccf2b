/*
 * Lays out screen elements, finds what lies under the pointer and turns clicks into queued
 * operation calls. Elements and canvases join a per-engine list when enabled and leave it when
 * disabled; layout and the pointer-over test walk these lists, while finding the topmost hit takes
 * a walk of the scene. `process` lays out first, then pairs a press with its release, then runs
 * the waiting calls. Clicks and calls queued from elsewhere share one queue, so both keep the same
 * order.
 */
#include "engine/ui/ui.h"

#include <algorithm>
#include <cmath>

#include "engine/frame/engine.h"
#include "engine/objects/scene.h"

namespace swell {

namespace {
// The running screen elements, so that the per-frame layout and the pointer test visit only them.
struct Running {
  // In order of enabling, not of drawing, so this list cannot tell which element is on top.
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
// Sets the scale at once because `placeAnchored` reads it through the parent: a child enabled
// later in this frame needs it before the next layout.
void CanvasScaler::onEnable() {
  running(engine()).canvases.push_back(this);
  Input& in = engine().input();
  float k = scaleFor({float(in.screenWidth()), float(in.screenHeight())});
  object().setLocalScale({k, k, 1.0f});
}
void CanvasScaler::onDisable() {
  eraseFrom(running(engine()).canvases, this);
}

// The rectangle ignores rotation, and its edges count as inside. Absolute scales keep a mirrored
// element hittable. Size 100 at scale 0.5 reaches 25 pixels each side of the centre.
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

// A reference side of zero or less gives 1 instead of a division by it. For a 1080x2340 reference
// on a 540x2340 screen the ratios are 0.5 and 1, so the result is 0.5.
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
  // Takes the first live component of the named type or one derived from it, without asking
  // whether it is enabled. An unknown type name leaves `c` null and ends in the log line below.
  if (type)
    for (auto& comp : target->components())
      if (comp->alive() && type->isInstance(*comp)) {
        c = comp.get();
        break;
      }
  // Looked up on the component's own type, whereas `run` uses the named type for calls without a
  // target.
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
// Searches only the hit element's own object, not its parents, so a label that catches the pointer
// hides a button beneath it. A button that is inactive or not interactable gives null, both at the
// press and at the release.
Button* buttonOn(UIElement* e) {
  if (!e) return nullptr;
  Button* b = e->object().getComponent<Button>();
  return b && b->isActiveAndEnabled() && b->interactable ? b : nullptr;
}
}  // namespace

namespace {
// Sets the world position, so of the parent only its scale matters; its x scale serves both axes.
// With anchor.x 0.5, offset.x 100, k 0.5 and a screen 1080 wide, x is 540 + 50 = 590.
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
  // Canvases go first: `placeAnchored` reads the scale they set here.
  for (CanvasScaler* canvas : r.canvases)
    canvas->object().setLocalScale({canvas->scaleFor(screen), canvas->scaleFor(screen), 1.0f});
  for (UIElement* e : r.elements)
    if (e->anchored) placeAnchored(*e);
}
}  // namespace

namespace {
struct PendingCalls {
  std::vector<ControlCall> calls;
};

void run(Engine& engine, const ControlCall& call) {
  if (!call.anyObject) {
    call.binding.invoke(engine);
    return;
  }
  const UIBinding& b = call.binding;
  std::string what = b.component + "." + b.operation;
  const TypeInfo* type = TypeRegistry::global().find(b.component);
  Component* c = type ? engine.scene().findComponentOfType(*type) : nullptr;
  if (!c) {
    engine.log("call " + what + ": no active " + b.component);
    return;
  }
  // Through the named type's operation: the component found may be of a type derived from it.
  const Operation* op = type->operation(b.operation);
  if (!op) {
    engine.log("call " + what + ": " + b.component + " has no such operation");
    return;
  }
  op->call(*c, b.arg);
}
}  // namespace

Json ControlCall::describe() const {
  Json out = Json::object();
  out["call"] = binding.component + "." + binding.operation;
  if (!anyObject) out["target"] = binding.target ? Json(binding.target->path()) : Json();
  if (!binding.arg.is_null()) out["arg"] = binding.arg;
  return out;
}

void UIEvents::queueCall(Engine& engine, ControlCall call) {
  engine.globals<PendingCalls>().calls.push_back(std::move(call));
}

void UIEvents::queueCall(Engine& engine, std::string component, std::string operation, Json arg) {
  ControlCall call;
  call.binding.component = std::move(component);
  call.binding.operation = std::move(operation);
  call.binding.arg = std::move(arg);
  call.anyObject = true;
  queueCall(engine, std::move(call));
}

Json UIEvents::pendingCalls(Engine& engine) {
  Json out = Json::array();
  for (const ControlCall& c : engine.globals<PendingCalls>().calls) out.push_back(c.describe());
  return out;
}

void UIEvents::process(Engine& engine) {
  layout(engine);
  Input& in = engine.input();
  auto& state = engine.globals<PressState>();
  // Down is handled before up, so a tap that begins and ends within one frame still counts.
  if (in.pointerWentDown()) state.pressed = buttonOn(elementAt(engine, in.pointerPosition()));
  if (in.pointerWentUp()) {
    Button* under = buttonOn(elementAt(engine, in.pointerPosition()));
    Ref<Button> pressed = state.pressed;
    state.pressed.reset();
    // `under` may be null, so `pressed` is tested first: two nulls must not match. The click is
    // queued before the queue is taken below, so it runs in this frame.
    if (pressed && under == pressed.get()) queueCall(engine, ControlCall{pressed->onClick});
  }
  // Taken whole first: what these calls queue waits for the next frame, so no chain of calls
  // can hold a frame up.
  std::vector<ControlCall> calls = std::move(engine.globals<PendingCalls>().calls);
  // A moved-from vector has no promised content, so it is emptied before the calls can queue new
  // ones.
  engine.globals<PendingCalls>().calls.clear();
  for (const ControlCall& call : calls) run(engine, call);
}

}  // namespace swell
