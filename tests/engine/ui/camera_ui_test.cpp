// The camera's ray through a screen point, and the screen UI's pointer handling.
#include <gtest/gtest.h>

#include <utility>

#include "engine/objects/scene.h"
#include "engine/reflection/snapshot.h"
#include "engine/render/camera.h"
#include "engine/render/screen_fit.h"
#include "engine/ui/ui.h"
#include "support/test_engine.h"

namespace swell {
namespace {

TEST(CameraRay, PassesThroughThePixelItWasCastFrom) {
  // With and without a width kept on narrow screens: 1080x2340 is narrower than 0.5625.
  for (float minAspect : {0.0f, 0.5625f}) {
    SCOPED_TRACE(minAspect);
    test::TestEngine e;
    auto& o = e->scene().createObject("cam");
    o.setPosition({1, 6, -9});
    o.setRotation(fromEulerDegrees({25, 10, 0}));
    auto& cam = o.addComponent<Camera>();
    cam.fieldOfView = 55;
    cam.minAspect = minAspect;
    Vec2 screen(1080, 2340);
    for (Vec2 p : {Vec2(540, 1170), Vec2(0, 0), Vec2(1080, 2340), Vec2(200, 1900)}) {
      CameraRay ray = cam.screenPointToRay(p, screen);
      EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5);
      Vec3 back = cam.worldToScreenPoint(ray.origin + ray.direction * 17.0f, screen);
      EXPECT_NEAR(back.x, p.x, 0.05f);
      EXPECT_NEAR(back.y, p.y, 0.05f);
      // The renderer's matrices put the same world point on the same pixel.
      Vec4 clip = cam.projectionMatrix(screen.x / screen.y) * cam.viewMatrix() *
                  Vec4(ray.origin + ray.direction * 17.0f, 1.0f);
      EXPECT_NEAR((clip.x / clip.w + 1) * 0.5f * screen.x, p.x, 0.05f);
      EXPECT_NEAR((clip.y / clip.w + 1) * 0.5f * screen.y, p.y, 0.05f);
    }
    // The centre of the screen looks straight along the camera's forward axis.
    CameraRay centre = cam.screenPointToRay({540, 1170}, screen);
    EXPECT_NEAR(glm::dot(centre.direction, o.forward()), 1.0f, 1e-5);
  }
}

// A camera that keeps its width below an aspect shows on a taller phone what it shows on the
// reference one at the sides, and more above and below; on a wider screen it keeps its height.
// A script's press moved between two such screens lands on the same thing.
TEST(CameraRay, KeepsItsWidthOnScreensNarrowerThanItsMinAspect) {
  test::TestEngine e;
  auto& o = e->scene().createObject("cam");
  o.setTag("MainCamera");
  o.setPosition({0, 8, -8});
  o.setRotation(fromEulerDegrees({40, 0, 0}));
  auto& cam = o.addComponent<Camera>();
  cam.fieldOfView = 55;
  cam.minAspect = 9.0f / 16.0f;
  Vec2 reference(1080, 1920), tall(1080, 2340), wide(1920, 1080);
  // A point at the reference screen's right edge stays at the edge of the tall one.
  Vec3 edge = cam.screenPointToRay({1080, 960}, reference).origin +
              cam.screenPointToRay({1080, 960}, reference).direction * 12.0f;
  EXPECT_NEAR(cam.worldToScreenPoint(edge, tall).x, 1080.0f, 0.1f);
  EXPECT_GT(cam.verticalFieldOfView(tall.x / tall.y), 55.0f);
  EXPECT_FLOAT_EQ(cam.verticalFieldOfView(reference.x / reference.y), 55.0f);
  EXPECT_FLOAT_EQ(cam.verticalFieldOfView(wide.x / wide.y), 55.0f);
  for (auto [from, to] : {std::pair{reference, tall}, std::pair{tall, Vec2(540, 1170)},
                          std::pair{tall, wide}, std::pair{wide, reference}}) {
    SCOPED_TRACE(testing::Message() << from.x << "x" << from.y << " to " << to.x << "x" << to.y);
    for (Vec2 p : {Vec2(from.x * 0.2f, from.y * 0.3f), Vec2(from.x * 0.9f, from.y * 0.75f)}) {
      CameraRay ray = cam.screenPointToRay(p, from);
      Vec3 shown = cam.worldToScreenPoint(ray.origin + ray.direction * 12.0f, to);
      Vec2 moved = fitScreenPoint(e->scene(), p, from, to);
      EXPECT_NEAR(moved.x, shown.x, 0.1f);
      EXPECT_NEAR(moved.y, shown.y, 0.1f);
    }
  }
}

struct Counter : Component {
  int presses = 0;
  float last = 0;
  void Press(float v) {
    ++presses;
    last = v;
  }
  static void reflect(TypeBuilder<Counter>& t) { t.op("Press", &Counter::Press); }
};

TEST(ScreenUI, ButtonsPressOnReleaseOverThemAndBlockThePointer) {
  TypeRegistry::global().add<Counter>("TestCounter");
  test::TestEngine e;
  std::string error;
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [
    {"id": "t", "name": "Target", "components": [{"type": "TestCounter"}]},
    {"name": "Next", "position": [540, 400, 0], "components": [
      {"type": "Image", "size": [300, 120]},
      {"type": "Button", "onClick": {"target": {"ref": "t"}, "component": "TestCounter",
        "operation": "Press", "arg": 2.5}}]},
    {"name": "Crosshair", "position": [540, 1170, 0], "components": [{"type": "Image", "raycastTarget": false}]}
  ]})",
                                  error))
      << error;
  auto* counter = e->scene().findObjectOfType<Counter>();
  auto press = [&](Vec2 down, Vec2 up) {
    e->onInput = [&] { e->input().pointerPress(down); };
    e.frames(1);
    e->onInput = [&] {
      e->input().pointerMove(up);
      e->input().pointerRelease();
    };
    e.frames(1);
    e->onInput = nullptr;
  };
  press({540, 400}, {600, 430});
  EXPECT_EQ(counter->presses, 1);
  EXPECT_FLOAT_EQ(counter->last, 2.5f);
  press({540, 400}, {540, 900});  // slid off before release
  press({540, 900}, {540, 400});  // went down elsewhere
  EXPECT_EQ(counter->presses, 1);

  e->input().pointerMove({540, 430});
  EXPECT_TRUE(UIEvents::isPointerOverUI(*e));
  e->input().pointerMove({540, 1170});  // the crosshair does not catch the pointer
  EXPECT_FALSE(UIEvents::isPointerOverUI(*e));
}

// Notes, for each call, how far the frame had got: its physics steps done, its every-frame hooks
// not yet. It can ask for a call itself from its every-frame hook.
struct FrameWitness : Component {
  int steps = 0, updates = 0;
  bool callFromUpdate = false;
  std::vector<std::pair<int, int>> clicks;  // (steps, updates) of this frame at each call
  void onPhysicsStep() override { ++steps; }
  void onUpdate() override {
    ++updates;
    if (std::exchange(callFromUpdate, false))
      UIEvents::queueCall(engine(), "TestFrameWitness", "Clicked");
  }
  void Clicked() { clicks.push_back({steps, updates}); }
  static void reflect(TypeBuilder<FrameWitness>& t) { t.op("Clicked", &FrameWitness::Clicked); }
};

// A call that replaces the level acts after the frame's physics, as every-frame code does, so the
// level it leaves is never stepped together with the one it loads: a click, a call asked for at
// the input step (as an input script does) and one asked for later in a frame (which waits for
// the next frame's turn) all run at that one place.
TEST(ScreenUI, EveryControlCallRunsAfterTheFramesPhysicsAndBeforeItsEveryFrameHooks) {
  TypeRegistry::global().add<FrameWitness>("TestFrameWitness");
  enum class Ask { Click, AtInput, FromUpdate };
  struct Case {
    const char* what;
    Ask ask;
    int frames;  // from the frame it is asked in to the one it runs in, inclusive
  };
  const Case cases[] = {{"a click", Ask::Click, 1},
                        {"a call at the input step", Ask::AtInput, 1},
                        {"a call from an every-frame hook", Ask::FromUpdate, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TestEngine e;
    ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [
      {"id": "w", "name": "Witness", "components": [{"type": "TestFrameWitness"}]},
      {"name": "Next", "position": [540, 400, 0], "components": [
        {"type": "Image", "size": [300, 120]},
        {"type": "Button", "onClick": {"target": {"ref": "w"}, "component": "TestFrameWitness",
          "operation": "Clicked"}}]}]})"));
    auto* w = e->scene().findObjectOfType<FrameWitness>();
    e.frames(3, 50.0);  // one physics step a frame
    if (c.ask == Ask::Click) {
      e->onInput = [&] { e->input().pointerPress({540, 400}); };
      e.frames(1, 50.0);
      e->onInput = [&] { e->input().pointerRelease(); };
    } else if (c.ask == Ask::AtInput) {
      e->onInput = [&, asked = false]() mutable {
        if (!std::exchange(asked, true)) UIEvents::queueCall(*e, "TestFrameWitness", "Clicked");
      };
    } else {
      w->callFromUpdate = true;
    }
    int steps = w->steps, updates = w->updates;
    e.frames(1, 50.0);
    if (c.ask == Ask::FromUpdate) {
      // Asked for after this frame's turn: it waits, and the dumps show it waiting.
      EXPECT_TRUE(w->clicks.empty());
      EXPECT_EQ(snapshot(*e)["calls"], Json::parse(R"([{"call": "TestFrameWitness.Clicked"}])"));
      e.frames(1, 50.0);
    }
    ASSERT_EQ(w->clicks.size(), 1u);
    EXPECT_EQ(w->clicks[0], std::make_pair(steps + c.frames, updates + c.frames - 1));
    EXPECT_EQ(snapshot(*e)["calls"], Json::array());
  }
}

TEST(ScreenUI, ACallWithNothingToCallSaysSoAndTheNextOneStillRuns) {
  TypeRegistry::global().add<FrameWitness>("TestFrameWitness");
  test::TestEngine e;
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [
    {"name": "Witness", "active": false, "components": [{"type": "TestFrameWitness"}]},
    {"name": "Canvas", "components": [{"type": "CanvasScaler"}]}]})"));
  UIEvents::queueCall(*e, "TestFrameWitness", "Clicked");  // its only object is inactive
  UIEvents::queueCall(*e, "CanvasScaler", "Grow");
  UIEvents::queueCall(*e, "Nothing", "Grow");
  e.frames(1);
  const std::vector<std::string> expected = {
      "call TestFrameWitness.Clicked: no active TestFrameWitness",
      "call CanvasScaler.Grow: CanvasScaler has no such operation",
      "call Nothing.Grow: no active Nothing"};
  EXPECT_EQ(std::vector<std::string>(e.log().begin(), e.log().end()), expected);
}

}  // namespace
}  // namespace swell
