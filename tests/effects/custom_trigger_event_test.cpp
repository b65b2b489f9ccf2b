// Win effects: what TriggerEvent does for each effect type, the timed routines in game time, and
// how deactivation stops an object's effects.
#include "effects/custom_trigger_event.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/animation/animator.h"
#include "engine/audio/test_wav.h"
#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/render/renderers.h"
#include "support/test_engine.h"

namespace swell {
namespace {

using E = CustomTriggerEvent::EventTypes;

// Fixture that builds a fresh engine for a small JSON scene on each load() and reads back what the
// effects did. References from obj() and effect() belong to the current engine, so they must be
// fetched again after another load().
class EffectTest : public ::testing::Test {
 protected:
  // Runs once per test, before the engine exists, so the clip is on disk when the first scene
  // naming it is loaded.
  EffectTest() { test::writeWav(dir.path, "sounds/win.wav", 0.1); }

  /// Loads a scene of the sound manager and `objects`.
  void load(const std::string& objects) {
    // emplace() destroys the engine of the previous load() before building the next, which lets
    // one test run through many scenes without carrying objects or routines over.
    engine.emplace(test::TestEngineOptions{.assets = {dir.path}});
    // `objects` is pasted behind the sound manager and a comma, so it must hold one or more JSON
    // objects, separated by commas and without enclosing brackets. Gravity is zero so that it adds
    // nothing to the positions measured.
    std::string scene = std::string(R"({"physics": {"gravity": [0, 0, 0]}, "objects": [)") +
                        test::kSoundManagerObject + ", " + objects + "]}";
    std::string error;
    // A fatal assertion needs a function returning void, so load() reports a bad scene here
    // instead of handing back a result.
    ASSERT_TRUE(test::loadSceneText(**engine, scene, error)) << error;
    engine->frames(1);  // the first frame: start hooks find the sprite displays
  }
  // Dereferences the lookup at once, so `path` must exist. A test that expects an object to be
  // gone calls findByPath() itself and compares with null. Inactive objects are found too, which
  // the deactivation tests rely on.
  SceneObject& obj(const char* path) { return *(*engine)->scene().findByPath(path); }
  // `index` counts only the effects of the object, not its other components: on an object with a
  // sprite display and four effects, index 0 is the first effect.
  CustomTriggerEvent& effect(const char* path, size_t index = 0) {
    return *obj(path).getComponents<CustomTriggerEvent>().at(index);
  }
  // Counts in the engine's sound trace, so a sound still waiting for its delay is not included. An
  // entry without a clip reads as an empty name and is skipped.
  int plays() {
    int n = 0;
    for (auto& e : (*engine)->trace("sounds"))
      if (e.value("clip", "") == "sounds/win.wav") ++n;
    return n;
  }
  // Counts the routines of the whole engine, not of one object. Tests therefore take the count
  // before the trigger and compare against that.
  size_t routines() { return (*engine)->routines().runningCount(); }

  // Declared before the engine so that it is destroyed after it: the asset files outlast the
  // engine that reads them.
  test::TempDir dir;
  std::optional<test::TestEngine> engine;
};

/// An object named `name` at `position` with a sprite display and one effect of `settings`.
std::string effectObject(const char* name, const std::string& settings,
                         const char* extra = R"({"type": "SpriteRenderer", "sprite": "s.png"})",
                         const char* position = "[0, 0, 0]") {
  // `settings` lands inside the effect's braces after its type, so it is a bare list of members
  // without a trailing comma. `extra` is one or more whole component objects, and passing another
  // one replaces the default sprite display.
  return std::string(R"({"name": ")") + name + R"(", "position": )" + position +
         R"(, "components": [)" + extra + R"(, {"type": "CustomTriggerEvent", )" + settings + "}]}";
}

// The type right after the call separates two kinds of effect: a float or a destruction is spent
// by the trigger itself, while a fade, turn, scaling or move keeps its type while its routine
// runs.
TEST_F(EffectTest, EachTypeDoesWhatItsEntryDoesAtOnce) {
  struct Case {
    const char* name;
    std::string settings;
    bool active;
    E typeAfter;           // eventTypes right after the call
    size_t routinesAfter;  // routines running right after the call
  };
  // An inactive object starts no routine, yet the outcomes differ: the float is spent all the
  // same, while the fade and the sound keep their type and could be triggered again.
  const Case cases[] = {
      {"a float on an active object", R"("eventTypes": "Floating", "floatingTime": 1)", true,
       E::None, 1},
      {"a float on an inactive object", R"("eventTypes": "Floating", "floatingTime": 1)", false,
       E::None, 0},
      {"an animation", R"("eventTypes": "Animation", "AnimDelay": 0.1)", true, E::Animation, 0},
      {"none", R"("eventTypes": "None", "floatingTime": 1)", true, E::None, 0},
      {"a value outside the enumeration", R"("eventTypes": 42, "floatingTime": 1)", true, E(42), 0},
      {"a fade on an inactive object", R"("eventTypes": "Fading", "fadeSpeed": 1)", false,
       E::Fading, 0},
      {"a fade", R"("eventTypes": "Fading", "fadeSpeed": 1)", true, E::Fading, 1},
      {"a destruction", R"("eventTypes": "Destroy", "destroyTime": 0.5)", true, E::None, 0},
      {"a sound on an inactive object", R"("eventTypes": "SFX", "sfx": {"clip": "sounds/win.wav"})",
       false, E::SFX, 0},
      {"a turn", R"("eventTypes": "Rotating", "rotateTime": 1)", true, E::Rotating, 1},
      {"a scaling", R"("eventTypes": "Scaling", "timeScale": 1)", true, E::Scaling, 1},
      {"a move", R"("eventTypes": "Moving", "selectMethod": "byVector3",
                    "targetPosition": [5, 0, 0], "movingSpeed": 1)",
       true, E::Moving, 1},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(effectObject("Thing", c.settings));
    // Switched off only after load() has run the first frame, so the case is an object that was
    // active and then deactivated, not one that began inactive.
    if (!c.active) obj("Thing").setActive(false);
    size_t before = routines();
    effect("Thing").TriggerEvent();
    EXPECT_EQ(effect("Thing").eventTypes, c.typeAfter);
    EXPECT_EQ(routines() - before, c.routinesAfter);
    // Pending delayed calls are checked apart from routines. The destruction shows up as neither,
    // although it still has its 0.5 s to wait.
    EXPECT_FALSE(effect("Thing").isInvoking());
    // 120 frames are 2 s, longer than the delays and durations in the table, so a late side effect
    // would have shown by now.
    engine->frames(120);
    // Nothing moved, turned or scaled for the effects that do nothing.
    if (c.routinesAfter == 0 && c.typeAfter != E::None) {
      // The condition above also keeps out the destruction, whose type is None: its object is gone
      // by now and obj() would dereference null.
      EXPECT_EQ(obj("Thing").position(), Vec3(0.0f));
      EXPECT_EQ(obj("Thing").localScale(), Vec3(1.0f));
    }
  }
  EXPECT_EQ(plays(), 0);
}

TEST_F(EffectTest, ASpentEffectDoesNothingAndADestructionWaitsItsTime) {
  load(effectObject("Crate", R"("eventTypes": "Destroy", "destroyTime": 0.5)"));
  auto& e = effect("Crate");
  e.TriggerEvent();
  EXPECT_EQ(e.eventTypes, E::None);
  // 25 frames are about 0.42 s, short of the 0.5 s; the 10 more below make about 0.58 s and pass
  // it.
  engine->frames(25);
  EXPECT_NE((*engine)->scene().findByPath("Crate"), nullptr);
  engine->frames(10);
  EXPECT_EQ((*engine)->scene().findByPath("Crate"), nullptr);

  load(effectObject("Crate", R"("eventTypes": "Floating", "floatingSpeed": 1, "floatingTime": 1)"));
  effect("Crate").TriggerEvent();
  effect("Crate").TriggerEvent();  // spent by the first: one float only
  engine->frames(90);
  // One float at speed 1 for 1 s rises 1; a second one running beside it would have made 2.
  EXPECT_NEAR(obj("Crate").position().y, 1.0f, 0.02f);
}

TEST_F(EffectTest, AFloatMovesForItsTimeAfterItsDelayReadingItsSpeedAsItGoes) {
  struct Case {
    const char* name;
    const char* settings;
    int framesRunning;  // frames from the trigger until the routine has ended
    Vec3 end;
  };
  // The frame counts are delay plus time at 60 frames a second, with one or two frames added: 0.5
  // s and 1 s make 90, listed as 92. A float with no time still waits out its delay, and one with
  // no direction still runs its full time.
  const Case cases[] = {
      {"up for a second",
       R"("floatingSpeed": 2, "floatingTime": 1, "floatingDelay": 0.5)",
       92,
       {0, 2, 0}},
      {"left",
       R"("floatingDirection": "Left", "floatingSpeed": 1, "floatingTime": 0.5)",
       32,
       {-0.5f, 0, 0}},
      {"no time", R"("floatingSpeed": 2, "floatingTime": 0, "floatingDelay": 0.5)", 31, {0, 0, 0}},
      {"no direction",
       R"("floatingDirection": "None", "floatingSpeed": 2, "floatingTime": 1)",
       62,
       {0, 0, 0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(effectObject("Sign", std::string(R"("eventTypes": "Floating", )") + c.settings));
    size_t before = routines();
    effect("Sign").TriggerEvent();
    // Stops two frames short of the end, so the two checks pin the end of the routine to a window
    // of two frames.
    engine->frames(c.framesRunning - 2);
    EXPECT_EQ(routines(), before + 1);  // still running
    engine->frames(2);
    EXPECT_EQ(routines(), before);
    Vec3 p = obj("Sign").position();
    // At speed 2 one frame moves 2/60, about 0.033, so the tolerance allows one step more or less.
    EXPECT_NEAR(p.x, c.end.x, 0.04f);
    EXPECT_NEAR(p.y, c.end.y, 0.04f);
    EXPECT_EQ(p.z, 0.0f);
  }

  // A speed changed half way counts from the next step on.
  load(effectObject("Sign", R"("eventTypes": "Floating", "floatingSpeed": 1, "floatingTime": 1)"));
  // About 0.5 s at speed 1 gives 0.5, and the remaining half second at speed 3 gives 1.5. A speed
  // read only once at the start would end at 1.
  effect("Sign").TriggerEvent();
  engine->frames(31);
  effect("Sign").floatingSpeed = 3.0f;
  engine->frames(40);
  EXPECT_NEAR(obj("Sign").position().y, 0.5f + 1.5f, 0.06f);
}

TEST_F(EffectTest, AFadeTakesTenOverItsSpeedAndEndsAtOnceOnAnInvisibleSprite) {
  // The colour channels differ from each other and from the opacity, so a fade that touched more
  // than the opacity would show in the green value.
  load(
      effectObject("Sign", R"("eventTypes": "Fading", "fadeSpeed": 5, "fadeDelay": 0.25)",
                   R"({"type": "SpriteRenderer", "sprite": "s.png", "color": [1, 0.5, 0.25, 1]})"));
  auto& e = effect("Sign");
  auto& sprite = *obj("Sign").getComponent<SpriteRenderer>();
  e.TriggerEvent();
  // 14 frames are about 0.23 s, just inside the 0.25 s delay.
  engine->frames(14);
  EXPECT_FLOAT_EQ(sprite.color.a, 1.0f);  // still waiting
  engine->frames(61);                     // one second of fading: half of 10 / 5
  EXPECT_NEAR(sprite.color.a, 0.5f, 0.02f);
  EXPECT_EQ(sprite.color.g, 0.5f);
  EXPECT_EQ(e.eventTypes, E::Fading);
  // 137 frames in all: 0.25 s of delay and a little over the 2 s that a fade at speed 5 takes.
  engine->frames(62);
  EXPECT_LE(sprite.color.a, 0.0f);
  EXPECT_GT(sprite.color.a, -0.02f);  // the last step may end just below 0
  EXPECT_EQ(e.eventTypes, E::None);
  EXPECT_TRUE(obj("Sign").activeSelf());

  load(effectObject("Sign", R"("eventTypes": "Fading", "fadeSpeed": 5, "fadeDelay": 0.25)",
                    R"({"type": "SpriteRenderer", "sprite": "s.png", "color": [1, 1, 1, 0]})"));
  // The 16 frames cover only the 0.25 s delay and about one frame more. A full fade would need 2
  // s, so having ended by then shows that no fading took place, and the opacity stays exactly 0.
  size_t before = routines();
  effect("Sign").TriggerEvent();
  engine->frames(16);
  EXPECT_EQ(effect("Sign").eventTypes, E::None);
  EXPECT_EQ(routines(), before);
  EXPECT_EQ(obj("Sign").getComponent<SpriteRenderer>()->color.a, 0.0f);

  // No sprite display: the line, and the effect stays a fade.
  load(effectObject("Crate", R"("eventTypes": "Fading", "fadeSpeed": 5)",
                    R"({"type": "MeshRenderer"})"));
  // No frame runs after the trigger, so the message must be in the log by the time the call
  // returns.
  effect("Crate").TriggerEvent();
  EXPECT_TRUE(engine->logged(
      "This gameobject doesn't have sprite component!!! Please change the EventTypes!!!"));
  EXPECT_EQ(effect("Crate").eventTypes, E::Fading);
}

TEST_F(EffectTest, AFadeInStartedByNameRaisesTheOpacityToFull) {
  load(effectObject("Sign", R"("eventTypes": "Fading", "fadeSpeed": 10)",
                    R"({"type": "SpriteRenderer", "sprite": "s.png", "color": [1, 1, 1, 0]})"));
  // The routine is looked up by a string, so renaming it has to be matched here; the compiler will
  // not point it out.
  effect("Sign").startRoutine("CRFadeIn");
  engine->frames(30);
  // Speed 10 makes the fade last 10 / 10 = 1 s, so 30 frames reach half opacity.
  EXPECT_NEAR(obj("Sign").getComponent<SpriteRenderer>()->color.a, 0.5f, 0.02f);
  engine->frames(32);
  // At least 1 rather than exactly 1, since the last step may go past full opacity.
  EXPECT_GE(obj("Sign").getComponent<SpriteRenderer>()->color.a, 1.0f);
  EXPECT_EQ(effect("Sign").eventTypes, E::None);
}

TEST_F(EffectTest, ASpriteChangeWaitsItsDelayAndCanRepeat) {
  load(effectObject("Sign", R"("eventTypes": "ChangeSprite", "newSprite": "check.png",
                                "changeSpriteDelay": 0.5)"));
  auto& sprite = *obj("Sign").getComponent<SpriteRenderer>();
  effect("Sign").TriggerEvent();
  // 29 frames fall just short of the 0.5 s delay, and the two after them pass it.
  engine->frames(29);
  EXPECT_EQ(sprite.sprite.path, "s.png");
  engine->frames(2);
  EXPECT_EQ(sprite.sprite.path, "check.png");
  EXPECT_EQ(effect("Sign").eventTypes, E::ChangeSprite);  // never spent

  // With no new sprite given, the old picture stays and the log gets the same line as for a
  // missing sprite display, although this object has one.
  load(effectObject("Sign", R"("eventTypes": "ChangeSprite", "changeSpriteDelay": 0.5)"));
  effect("Sign").TriggerEvent();
  engine->frames(40);
  EXPECT_EQ(obj("Sign").getComponent<SpriteRenderer>()->sprite.path, "s.png");
  EXPECT_TRUE(engine->logged(
      "This gameobject doesn't have sprite component!!! Please change the EventTypes!!!"));
}

TEST_F(EffectTest, ATurnGoesAboutTheWorldZAxisAndAZeroTimeStillTurnsOneFrame) {
  load(effectObject("Star", R"("eventTypes": "Rotating", "rotateSpeed": 90, "rotateTime": 0)",
                    R"({"type": "SpriteRenderer", "sprite": "s.png"})", "[1, 2, 3]"));
  effect("Star").TriggerEvent();
  engine->frames(30);
  // One frame at 90 degrees a second is 90 / 60 = 1.5 degrees; the other 29 frames add nothing.
  EXPECT_NEAR(obj("Star").eulerAngles().z, 1.5f, 1e-3f);
  // The object stands away from the origin, so a turn about the world's own Z line instead of the
  // object's centre would have moved it.
  EXPECT_EQ(obj("Star").position(), Vec3(1, 2, 3));
  EXPECT_EQ(effect("Star").eventTypes, E::None);

  // Triggered twice, two turns run side by side. Frames of 1/64 s add up to the turning time
  // exactly, and a turn whose time has reached rotateTime still turns once more.
  load(effectObject("Star", R"("eventTypes": "Rotating", "rotateSpeed": 32, "rotateTime": 0.5)"));
  effect("Star").TriggerEvent();
  effect("Star").TriggerEvent();
  // The second argument is the frame rate. Each turn adds 32 / 64 = 0.5 degrees a frame, so two
  // turns make 8 degrees in 8 frames.
  engine->frames(8, 64.0);
  EXPECT_NEAR(obj("Star").eulerAngles().z, 2 * 32.0f * 8 / 64, 1e-3f);
  engine->frames(40, 64.0);
  EXPECT_EQ(effect("Star").eventTypes, E::None);
  // 0.5 s is 32 frames, and the extra one makes 33: two turns of 0.5 degrees a frame give 33
  // degrees, where ending right at rotateTime would give 32.
  EXPECT_NEAR(obj("Star").eulerAngles().z, 2 * 32.0f * 33 / 64, 1e-2f);
}

TEST_F(EffectTest, AScalingLandsExactlyOnItsTarget) {
  load(effectObject("Box", R"("eventTypes": "Scaling", "targetScale": [2, 0.3, 4],
                               "timeScale": 0.7, "delayScale": 0.2)"));
  obj("Box").setLocalScale(Vec3(1, 2, 3));
  effect("Box").TriggerEvent();
  // 12 frames of delay and 21 of the 42 that 0.7 s takes: half way, so x stands midway between 1
  // and 2.
  engine->frames(12 + 21);
  EXPECT_NEAR(obj("Box").localScale().x, 1.5f, 0.03f);
  engine->frames(30);
  // Compared exactly, on an axis that shrinks as well as on two that grow: the end has to be the
  // target itself, not a sum of steps with its rounding.
  EXPECT_EQ(obj("Box").localScale(), Vec3(2, 0.3f, 4));
  EXPECT_EQ(effect("Box").eventTypes, E::None);
}

TEST_F(EffectTest, AMoveGoesToItsDestinationFixedBeforeTheWait) {
  const std::string target =
      R"({"id": "flag", "name": "Flag", "position": [3, 4, 0], "components": []})";
  load(target + ", " +
       effectObject("Banner", R"("eventTypes": "Moving", "targetGameObject": {"ref": "flag"},
                                  "movingSpeed": 5, "movingDelay": 0.5)"));
  effect("Banner").TriggerEvent();
  obj("Flag").setPosition(Vec3(-10, 0, 0));  // moved during the wait: not followed
  // After the 0.5 s wait, 0.5 s at speed 5 covers 2.5 of the 5 units to (3, 4, 0), which puts x at
  // 1.5. Following the flag would have taken x below zero.
  engine->frames(30 + 30);
  EXPECT_NEAR(obj("Banner").position().x, 3.0f * 2.5f / 5.0f, 0.05f);
  engine->frames(45);
  // A move ends once within 0.1 of its destination.
  EXPECT_LE(glm::length(obj("Banner").position() - Vec3(3, 4, 0)), 0.1f);
  // The banner must not be put exactly on its destination: unlike a scaling, a move simply ends
  // where its last step left it.
  EXPECT_GT(glm::length(obj("Banner").position() - Vec3(3, 4, 0)), 0.0f);
  EXPECT_EQ(effect("Banner").eventTypes, E::None);

  struct Case {
    const char* name;
    const char* settings;
    const char* start;
    Vec3 end;
    bool logged;
  };
  // The first case starts 0.05 away, already close enough, so it must not move at all. The second
  // covers 0.4 at speed 1 and ends 0.1 from the origin, on the side it came from.
  const Case cases[] = {
      {"within 0.1 of a fixed place",
       R"("selectMethod": "byVector3", "targetPosition": [1, 1, 1])",
       "[1.05, 1, 1]",
       {1.05f, 1, 1},
       false},
      {"a missing destination object: towards the origin",
       R"("selectMethod": "byGameObject")",
       "[0.5, 0, 0]",
       {0.1f, 0, 0},
       true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(effectObject("Banner",
                      std::string(R"("eventTypes": "Moving", "movingSpeed": 1, )") + c.settings,
                      R"({"type": "SpriteRenderer", "sprite": "s.png"})", c.start));
    effect("Banner").TriggerEvent();
    engine->frames(60);
    EXPECT_NEAR(obj("Banner").position().x, c.end.x, 1e-4f);
    EXPECT_EQ(obj("Banner").position().y, c.end.y);
    EXPECT_EQ(effect("Banner").eventTypes, E::None);
    // Compared with the flag in both directions, so the message must also be absent when the
    // destination is a fixed place.
    EXPECT_EQ(engine->logged("Could not find target gameobject position"), c.logged);
  }
}

TEST_F(EffectTest, A2DContactEndsAMoveForGood) {
  // A banner sliding right into a wall; with stopOnCollision the contact ends the move.
  for (bool stop : {true, false}) {
    SCOPED_TRACE(stop);
    load(std::string(R"({"name": "Wall", "position": [2, 0, 0],
                         "components": [{"type": "BoxCollider2D", "size": [0.2, 4]}]}, )") +
         effectObject("Banner",
                      std::string(R"("eventTypes": "Moving", "selectMethod": "byVector3",
                                     "targetPosition": [5, 0, 0], "movingSpeed": 2,
                                     "stopOnCollision": )") +
                          (stop ? "true" : "false"),
                      R"({"type": "Rigidbody2D", "gravityScale": 0},
                         {"type": "BoxCollider2D", "size": [1, 1]})"));
    effect("Banner").TriggerEvent();
    // The wall's near face is at 1.9 and the banner is 0.5 from centre to edge, so they touch at x
    // = 1.4, after about 0.7 s of the 2 s run here.
    engine->frames(120);
    EXPECT_EQ(effect("Banner").moveable, !stop);
    // Without the flag the move goes on pressing against the wall.
    EXPECT_EQ(effect("Banner").eventTypes, stop ? E::None : E::Moving);
    if (stop) {
      float x = obj("Banner").position().x;
      EXPECT_GT(x, 1.2f);  // it got to the wall...
      EXPECT_LT(x, 1.6f);  // ...and stopped there
      // A new move after the contact ends at once.
      effect("Banner").eventTypes = E::Moving;
      // Only the type has been set back. `moveable` is still false from the contact, so rearming
      // the effect alone does not make it move again.
      effect("Banner").TriggerEvent();
      engine->frames(30);
      EXPECT_EQ(obj("Banner").position().x, x);
    }
  }
}

TEST_F(EffectTest, ASoundPlaysOncePerTriggerUntilItsCountIsSpent) {
  struct Case {
    int playCount;
    int plays;  // after three triggers
    E typeAfter;
  };
  for (auto c :
       {Case{1, 1, E::None}, Case{2, 2, E::None}, Case{0, 3, E::SFX}, Case{-2, 3, E::SFX}}) {
    SCOPED_TRACE(c.playCount);
    load(effectObject("Chime", R"("eventTypes": "SFX", "sfx": {"clip": "sounds/win.wav"},
                                   "sfxDelay": 0.1, "playCount": )" +
                                   std::to_string(c.playCount)));
    for (int i = 0; i < 3; ++i) {
      // The 10 frames after each trigger are longer than the 0.1 s delay, so one sound has started
      // before the next trigger comes.
      effect("Chime").TriggerEvent();
      engine->frames(10);
    }
    EXPECT_EQ(plays(), c.plays);
    EXPECT_EQ(effect("Chime").eventTypes, c.typeAfter);
    // A count that starts at 0 or below sets no limit but is still counted down: 0 becomes -3 and
    // -2 becomes -5. The effect is spent by a play that brings the count to 0, not by a count
    // already there.
    if (c.playCount <= 0) {
      EXPECT_EQ(effect("Chime").playCount, c.playCount - 3);
    }
  }
}

TEST_F(EffectTest, NothingWaitsMovesFadesTurnsOrGrowsWhileTimeStandsStill) {
  // In the scaling's settings `timeScale` is its duration in seconds, unrelated to the engine's
  // time scale set below. Its 0 checks that even an instant scaling waits for a frame in which
  // time passes.
  load(effectObject("A", R"("eventTypes": "Floating", "floatingSpeed": 1, "floatingTime": 5)") +
       ", " + effectObject("B", R"("eventTypes": "Fading", "fadeSpeed": 1)") + ", " +
       effectObject("C", R"("eventTypes": "Rotating", "rotateSpeed": 90, "rotateTime": 5)") + ", " +
       effectObject("D", R"("eventTypes": "Scaling", "targetScale": [3, 3, 3], "timeScale": 0)") +
       ", " + effectObject("E", R"("eventTypes": "Moving", "selectMethod": "byVector3",
                             "targetPosition": [0, 9, 0], "movingSpeed": 1)") +
       ", " +
       effectObject("F", R"("eventTypes": "SFX", "sfx": {"clip": "sounds/win.wav"}, "sfxDelay": 0.5,
                             "playCount": 1)") +
       ", " + effectObject("G", R"("eventTypes": "Disappear", "disappearDelay": 0.5)"));
  (*engine)->setTimeScale(0.0f);
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G"}) effect(name).TriggerEvent();
  // 120 frames would be 2 s of running time, past both 0.5 s delays, but here they add no game
  // time.
  engine->frames(120);
  for (const char* name : {"A", "C", "D", "E"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(obj(name).position(), Vec3(0.0f));
    EXPECT_EQ(obj(name).rotation(), kIdentity);
    EXPECT_EQ(obj(name).localScale(), Vec3(1.0f));
  }
  EXPECT_EQ(obj("B").getComponent<SpriteRenderer>()->color.a, 1.0f);
  EXPECT_EQ(plays(), 0);
  EXPECT_TRUE(obj("G").activeSelf());

  (*engine)->setTimeScale(1.0f);
  // One second of game time: the fade at speed 1 loses only a tenth of its opacity, the turn nears
  // 90 degrees, and both 0.5 s delays run out.
  engine->frames(60);
  EXPECT_GT(obj("A").position().y, 0.9f);
  EXPECT_LT(obj("B").getComponent<SpriteRenderer>()->color.a, 0.95f);
  EXPECT_GT(obj("C").eulerAngles().z, 80.0f);
  EXPECT_EQ(obj("D").localScale(), Vec3(3.0f));  // no time: done in the first frame of time
  EXPECT_GT(obj("E").position().y, 0.9f);
  EXPECT_EQ(plays(), 1);
  EXPECT_FALSE(obj("G").activeSelf());
}

TEST_F(EffectTest, DeactivationStopsEveryEffectOfTheObjectAndAppearReachesAnInactiveOne) {
  // One object with a long turn, a sound waiting, a second disappearance pending and the
  // disappearance that deactivates it.
  load(R"({"name": "Sign", "components": [
            {"type": "SpriteRenderer", "sprite": "s.png"},
            {"type": "CustomTriggerEvent", "eventTypes": "Rotating", "rotateSpeed": 60, "rotateTime": 10},
            {"type": "CustomTriggerEvent", "eventTypes": "SFX", "sfx": {"clip": "sounds/win.wav"},
             "sfxDelay": 1, "playCount": 1},
            {"type": "CustomTriggerEvent", "eventTypes": "Disappear", "disappearDelay": 1.5},
            {"type": "CustomTriggerEvent", "eventTypes": "Disappear", "disappearDelay": 0.5}]},
          {"name": "Hidden", "active": false, "components": [
            {"type": "SpriteRenderer", "sprite": "s.png"},
            {"type": "CustomTriggerEvent", "eventTypes": "Appear", "appearDelay": 0.5}]},
          {"name": "Shown", "components": [
            {"type": "CustomTriggerEvent", "eventTypes": "Appear", "appearDelay": 0.1}]})");
  // Triggered in the order of the components: the turn, the sound due at 1 s, the disappearance
  // due at 1.5 s and the one due at 0.5 s, which comes first and cuts off the others.
  for (size_t i = 0; i < 4; ++i) effect("Sign", i).TriggerEvent();
  effect("Hidden").TriggerEvent();
  effect("Shown").TriggerEvent();
  engine->frames(32);
  EXPECT_FALSE(obj("Sign").activeSelf());
  EXPECT_TRUE(obj("Hidden").activeSelf());
  EXPECT_TRUE(obj("Shown").activeSelf());
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(effect("Sign", i).isInvoking()) << i;
  float turned = obj("Sign").eulerAngles().z;
  // The turn ran for about 0.5 s at 60 degrees a second before the object went inactive; the
  // tolerance is one and a half frames of turning.
  EXPECT_NEAR(turned, 30.0f, 1.5f);

  obj("Sign").setActive(true);  // back again: nothing resumes
  // 2 s pass the times at which the sound and the second disappearance were due, so a call that
  // had survived the deactivation would show now.
  engine->frames(120);
  EXPECT_TRUE(obj("Sign").activeSelf());  // the second disappearance was cancelled
  // Compared exactly: not a single further step of the old turn may happen after the object is
  // active again.
  EXPECT_EQ(obj("Sign").eulerAngles().z, turned);
  EXPECT_EQ(plays(), 0);
  // Appear on an active object, Disappear on an inactive one: nothing once the delay is over.
  obj("Sign").setActive(false);
  // Index 2 is the disappearance with the 1.5 s delay, triggered here on an inactive object; the
  // 120 frames outlast it.
  effect("Sign", 2).TriggerEvent();
  effect("Shown").TriggerEvent();
  engine->frames(120);
  EXPECT_FALSE(obj("Sign").activeSelf());
  EXPECT_TRUE(obj("Shown").activeSelf());
}

TEST_F(EffectTest, AnAnimationPlaysANamedStateOnlyWhenTheLevelAsksForOne) {
  test::writeFile(dir.path, "animations/a.json", R"({"length": 1, "loop": true})");
  // Both states use the same clip, so only the state's name tells whether the effect switched.
  test::writeFile(dir.path, "animators/c.json", R"({"layers": [{"default": "Idle",
      "states": {"Idle": {"clip": "animations/a.json"}, "Dance": {"clip": "animations/a.json"}}}]})");
  for (const char* state : {"", "Dance"}) {
    SCOPED_TRACE(state);
    load(std::string(R"({"id": "fig", "name": "Figure", "components": [
            {"type": "Animator", "controller": "animators/c.json"},
            {"type": "CustomTriggerEvent", "eventTypes": "Animation", "AnimDelay": 0.5,
             "Anim": {"ref": "fig"}, "animState": ")") +
         state + R"("}]})");
    // Fetched inside the loop because each load() builds a new engine, which leaves the previous
    // pointer dangling.
    auto* animator = obj("Figure").getComponent<Animator>();
    effect("Figure").TriggerEvent();
    // 25 frames end before the 0.5 s delay and 10 more pass it, so the state must still be the
    // default here and may change only afterwards.
    engine->frames(25);
    EXPECT_EQ(animator->stateName(), "Idle");
    engine->frames(10);
    EXPECT_EQ(animator->stateName(), *state ? "Dance" : "Idle");
    // An animation is not spent by playing, so the same effect can be triggered again.
    EXPECT_EQ(effect("Figure").eventTypes, E::Animation);
  }
}

}  // namespace
}  // namespace swell
