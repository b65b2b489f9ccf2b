// The animator through the engine: transitions on parameters and exit times, cross-fades,
// normalised time, curves, events, the channels tracks write, and frozen time.
#include <cmath>

#include "animation_test_support.h"

namespace swell::test {
namespace {

/// A still pose of "Hips" at x, as a clip file.
std::string hipsAt(float x) {
  return R"({"length": 1, "loop": true, "tracks": [{"path": "Hips", "position": [[0, )" +
         std::to_string(x) + ", 0, 0]]}]}";
}

const char* kAnimatedFigure = R"([{"name": "Figure", "components": [
    {"type": "Animator", "controller": "animators/c.json"}, {"type": "TestAnimationEventSink"}],
    "children": [{"name": "Hips"}]}])";

TEST_F(AnimationTest, ABoolTakesATransitionThatCrossFadesAndBlocksOthersUntilItEnds) {
  write("animations/still.json", hipsAt(0));
  write("animations/away.json", hipsAt(2));
  write("animators/c.json", R"({"parameters": {"Running": false},
    "layers": [{"default": "Idle",
      "states": {"Idle": {"clip": "animations/still.json"}, "Run": {"clip": "animations/away.json"}},
      "transitions": [
        {"from": "Idle", "to": "Run", "when": [{"param": "Running", "is": true}], "duration": 0.5},
        {"from": "Run", "to": "Idle", "when": [{"param": "Running", "is": false}],
         "exitTime": null, "duration": 0.5}]}]})");
  load(kAnimatedFigure);
  SceneObject& hips = object("Figure/Hips");
  frames(1, 0.25);
  EXPECT_EQ(animator().stateName(), "Idle");

  animator().SetBool("Running", true);
  frames(1, 0.25);  // taken: the fade starts from the old pose
  EXPECT_EQ(animator().stateName(), "Run");
  EXPECT_FLOAT_EQ(hips.localPosition().x, 0.0f);
  EXPECT_FLOAT_EQ(animator().normalizedTime(), 0.0f);

  animator().SetBool("Running", false);  // the way back holds, but not while the fade runs
  frames(1, 0.25);
  EXPECT_EQ(animator().stateName(), "Run");
  EXPECT_FLOAT_EQ(hips.localPosition().x, 1.0f);  // half way

  frames(1, 0.25);  // the fade ends, and the way back is taken in the same advance
  EXPECT_EQ(animator().stateName(), "Idle");
  EXPECT_FLOAT_EQ(hips.localPosition().x, 2.0f);
  frames(1, 0.25);
  EXPECT_FLOAT_EQ(hips.localPosition().x, 1.0f);
}

TEST_F(AnimationTest, NormalizedTimeCountsLoopsAndExitTimesMayWaitForSeveral) {
  write("animations/loop.json", R"({"length": 1, "loop": true})");
  write(
      "animations/once.json",
      R"({"length": 0.5, "tracks": [{"path": "Hips", "position": [[0, 0, 0, 0], [0.5, 1, 0, 0]]}]})");
  write("animators/c.json", R"({"layers": [{"default": "Spin",
      "states": {"Spin": {"clip": "animations/loop.json", "speed": 2},
                 "End": {"clip": "animations/once.json"}},
      "transitions": [{"from": "Spin", "to": "End", "exitTime": 2.5}]}]})");
  load(kAnimatedFigure);
  frames(4, 0.25);
  EXPECT_EQ(animator().stateName(), "Spin");
  EXPECT_FLOAT_EQ(animator().normalizedTime(), 2.0f);  // two loops done
  frames(1, 0.25);
  EXPECT_EQ(animator().stateName(), "End");
  // A clip that does not loop goes on counting past its end and holds its last frame.
  frames(4, 0.25);
  EXPECT_FLOAT_EQ(animator().normalizedTime(), 2.0f);
  EXPECT_FLOAT_EQ(object("Figure/Hips").localPosition().x, 1.0f);
  EXPECT_FLOAT_EQ(animator().normalizedTime(1), 0.0f);  // no such layer
}

TEST_F(AnimationTest, ACurveDrivesItsParameterBlendsThroughAFadeAndIsZeroWithoutIt) {
  write("animations/kick.json",
        R"({"length": 1, "loop": true, "curves": {"KickSound": [[0, 0], [1, 4]]}})");
  write("animations/rest.json", R"({"length": 1, "loop": true})");
  write("animators/c.json", R"({"parameters": {"KickSound": 0.0, "Stop": false},
    "layers": [{"default": "Kick",
      "states": {"Kick": {"clip": "animations/kick.json"}, "Rest": {"clip": "animations/rest.json"}},
      "transitions": [{"from": "Kick", "to": "Rest", "when": [{"param": "Stop", "is": true}],
                       "duration": 0.5}]}]})");
  load(kAnimatedFigure);
  Animator& a = animator();
  frames(1, 0.25);
  EXPECT_FLOAT_EQ(a.GetFloat("KickSound"), 1.0f);
  a.SetFloat("KickSound", 9.0f);  // the curve writes over it
  a.SetBool("Stop", true);
  frames(1, 0.25);
  EXPECT_FLOAT_EQ(a.GetFloat("KickSound"), 2.0f);  // the fade starts at the old clip's value
  frames(1, 0.25);
  EXPECT_FLOAT_EQ(a.GetFloat("KickSound"), 0.5f * 3.0f);  // half of the old, half of nothing
  frames(1, 0.25);
  EXPECT_EQ(a.stateName(), "Rest");
  EXPECT_FLOAT_EQ(a.GetFloat("KickSound"), 0.0f);
}

TEST_F(AnimationTest, AnUnknownParameterOrOneOfTheWrongKindLogsOncePerName) {
  write("animations/rest.json", R"({"length": 1})");
  write("animators/c.json", R"({"parameters": {"Speed": 1.5, "Stop": true},
    "layers": [{"default": "Rest", "states": {"Rest": {"clip": "animations/rest.json"}}}]})");
  load(kAnimatedFigure);
  Animator& a = animator();
  for (int i = 0; i < 3; ++i) {
    a.SetBool("Jump", true);
    EXPECT_FALSE(a.GetBool("Jump"));
    a.SetBool("Speed", false);
    EXPECT_FLOAT_EQ(a.GetFloat("Stop"), 0.0f);
    frames(1, 0.25);
  }
  EXPECT_FLOAT_EQ(a.GetFloat("Speed"), 1.5f);
  EXPECT_TRUE(a.GetBool("Stop"));
  EXPECT_TRUE(a.hasParameter("Speed"));
  EXPECT_FALSE(a.hasParameter("Jump"));
  EXPECT_EQ(e.log(), (std::vector<std::string>{
                         "Figure: Animator has no parameter \"Jump\"",
                         "Figure: Animator parameter \"Speed\" is a float, not a bool",
                         "Figure: Animator parameter \"Stop\" is a bool, not a float",
                     }));
}

TEST_F(AnimationTest, EventsFireOncePerPassOfTheirTime) {
  // In the file the later event comes first: they fire in time order all the same.
  const char* events = R"("events": [{"time": 0.5, "call": "Half"}, {"time": 0, "call": "Start"}])";
  write("animations/loop.json", std::string(R"({"length": 1, "loop": true, )") + events + "}");
  write("animations/once.json", std::string(R"({"length": 1, )") + events + "}");
  struct Case {
    const char* clip;
    float speed;
    int frames;  // of 0.25 s
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // [0, 0.25] takes the start, (0.75, 1] the wrap back to it.
      {"loop", 1.0f, 4, {"Start", "Half", "Start"}},
      // One advance over two whole loops fires each pass in order.
      {"loop", 8.0f, 1, {"Start", "Half", "Start", "Half", "Start"}},
      {"once", 8.0f, 3, {"Start", "Half"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clip) + " at speed " + std::to_string(c.speed));
    std::string controller = "animators/c" + std::to_string(n++) + ".json";
    write(
        controller,
        std::string(R"({"layers": [{"default": "Beat", "states": {"Beat": {"clip": "animations/)") +
            c.clip + R"(.json", "speed": )" + std::to_string(c.speed) + "}}}]}");
    load(R"([{"name": "Figure", "components": [{"type": "Animator", "controller": ")" + controller +
         R"("}, {"type": "TestAnimationEventSink"}]}])");
    calls.clear();
    frames(c.frames, 0.25);
    std::vector<std::string> expected;
    for (auto& call : c.calls) expected.push_back("Figure." + call);
    EXPECT_EQ(calls, expected);
  }
}

TEST_F(AnimationTest, AnEventNeverCallsAComponentAnEarlierCallDestroyed) {
  write("animations/cut.json", R"({"length": 1, "events": [{"time": 0, "call": "Cut"}]})");
  write("animators/c.json",
        R"({"layers": [{"default": "Cut", "states": {"Cut": {"clip": "animations/cut.json"}}}]})");
  load(R"([{"name": "Figure", "components": [{"type": "Animator", "controller": "animators/c.json"},
    {"type": "TestAnimationEventSink"}, {"type": "TestAnimationEventSink"}]}])");
  frames(2, 0.25);
  EXPECT_EQ(calls, std::vector<std::string>{"Figure.Cut"});
}

TEST_F(AnimationTest, TracksWriteTheirOwnChannelsAndLaterLayersWriteOverEarlierOnes) {
  write("animations/arm.json", R"({"length": 1, "tracks": [
    {"path": "Arm", "euler": [[0, 0, 0, 0], [1, 0, 90, 0]]},
    {"path": "Arm", "position": [[0, 9, 9, 9]]},
    {"path": "Arm/Hand", "position": [[0.5, 1, 0, 0], [1, 3, 0, 0]]},
    {"path": "Leg", "euler": [[0, 0, 0, 0], [1, 0, 270, 0]]}]})");
  write("animations/lift.json",
        R"({"length": 1, "tracks": [{"path": "Arm", "position": [[0, 0, 5, 0]]}]})");
  write("animators/c.json", R"({"layers": [
    {"default": "Swing", "states": {"Swing": {"clip": "animations/arm.json"}}},
    {"default": "Lift", "states": {"Lift": {"clip": "animations/lift.json"}}}]})");
  load(
      R"([{"name": "Figure", "components": [{"type": "Animator", "controller": "animators/c.json"}],
    "children": [{"name": "Arm", "scale": [2, 2, 2], "children": [{"name": "Hand"}]},
                 {"name": "Leg"}]}])");
  SceneObject& arm = object("Figure/Arm");
  SceneObject& hand = object("Figure/Arm/Hand");
  frames(1, 0.25);
  // Slerp: a quarter of the way is 22.5 degrees (a normalised lerp would give 21.6).
  EXPECT_NEAR(arm.localEulerAngles().y, 22.5f, 0.01f);
  EXPECT_EQ(arm.localPosition(), Vec3(0, 5, 0));   // layer 1's
  EXPECT_EQ(arm.localScale(), Vec3(2.0f));         // no track has it
  EXPECT_EQ(hand.localPosition(), Vec3(1, 0, 0));  // before the first key, the first value
  EXPECT_EQ(hand.localRotation(), kIdentity);
  // 0 to 270 degrees goes the shorter way round, through -22.5.
  EXPECT_NEAR(object("Figure/Leg").localEulerAngles().y, -22.5f, 0.01f);
  frames(2, 0.25);
  EXPECT_NEAR(hand.localPosition().x, 2.0f, 1e-5f);
  frames(4, 0.25);  // past the end of a clip that does not loop: the last value
  EXPECT_EQ(hand.localPosition(), Vec3(3, 0, 0));
  EXPECT_NEAR(arm.localEulerAngles().y, 90.0f, 0.01f);

  e->scene().destroyImmediate(hand);  // a target that goes is passed over
  frames(2, 0.25);
  EXPECT_TRUE(e.log().empty());
}

TEST_F(AnimationTest, TimeScaleZeroFreezesTimeTransitionsEventsAndPose) {
  write("animations/beat.json", R"({"length": 1, "loop": true,
    "tracks": [{"path": "Hips", "position": [[0, 0, 0, 0], [1, 4, 0, 0]]}],
    "events": [{"time": 0.5, "call": "Half"}]})");
  write("animations/away.json", hipsAt(2));
  write("animators/c.json", R"({"parameters": {"Running": false},
    "layers": [{"default": "Idle",
      "states": {"Idle": {"clip": "animations/beat.json"}, "Run": {"clip": "animations/away.json"}},
      "transitions": [{"from": "*", "to": "Run", "when": [{"param": "Running", "is": true}]}]}]})");
  load(kAnimatedFigure);
  frames(1, 0.25);
  e->setTimeScale(0.0f);
  animator().SetBool("Running", true);
  object("Figure/Hips").setLocalPosition(Vec3(7, 0, 0));
  frames(10, 0.25);
  EXPECT_EQ(animator().stateName(), "Idle");
  EXPECT_FLOAT_EQ(animator().normalizedTime(), 0.25f);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(object("Figure/Hips").localPosition(), Vec3(7, 0, 0));
  e->setTimeScale(1.0f);
  frames(1, 0.25);
  EXPECT_EQ(animator().stateName(), "Run");
}

TEST_F(AnimationTest, TheFirstListedTransitionThatHoldsWinsAndFloatBoundsAreStrict) {
  write("animations/still.json", hipsAt(0));
  const char* toA = R"({"from": "Idle", "to": "A", "when": [{"param": "Speed", "above": 0.5}]})";
  const char* toB = R"({"from": "Idle", "to": "B", "when": [{"param": "Speed", "below": 1}]})";
  const char* bToA = R"({"from": "Idle", "to": "A", "when": [{"param": "Speed", "below": 0.5}]})";
  struct Case {
    std::string transitions;
    float speed;
    const char* state;  // after one advance
  } cases[] = {
      {std::string(toA) + "," + toB, 0.75f, "A"},  // both hold: the first listed is taken
      {std::string(toB) + "," + toA, 0.75f, "B"},
      {toA, 0.5f, "Idle"},   // exactly at the bound takes neither "above"...
      {bToA, 0.5f, "Idle"},  // ...nor "below"
      {toA, 0.5001f, "A"},
      {bToA, 0.4999f, "A"},
  };
  int n = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.transitions + " at " + std::to_string(c.speed));
    // A controller file of its own each time: the engine keeps the ones it has read.
    std::string controller = "animators/order" + std::to_string(n++) + ".json";
    write(controller, R"({"parameters": {"Speed": 0},
      "layers": [{"default": "Idle",
        "states": {"Idle": {"clip": "animations/still.json"}, "A": {"clip": "animations/still.json"},
                   "B": {"clip": "animations/still.json"}},
        "transitions": [)" +
                          c.transitions + "]}]}");
    load(R"([{"name": "Figure", "components": [{"type": "Animator", "controller": ")" + controller +
         R"("}], "children": [{"name": "Hips"}]}])");
    animator().SetFloat("Speed", c.speed);
    frames(1, 0.25);
    EXPECT_EQ(animator().stateName(), c.state);
  }
}

}  // namespace
}  // namespace swell::test
