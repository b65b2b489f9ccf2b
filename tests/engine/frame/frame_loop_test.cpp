// The frame loop's order, time scale, routines and delayed calls, across disable and destroy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/scene.h"
#include "engine/reflection/registry.h"
#include "support/sink.h"
#include "support/test_engine.h"

namespace swell {
namespace {

test::Sink<std::string> g_trace;
void note(const std::string& s) {
  g_trace.push(s);
}

/// Records every hook it gets, prefixed with its name.
class Recorder : public Component {
 public:
  std::string tag = "r";
  void onCreate() override { note(tag + ".create"); }
  void onEnable() override { note(tag + ".enable"); }
  void onDisable() override { note(tag + ".disable"); }
  void onStart() override { note(tag + ".start"); }
  void onUpdate() override { note(tag + ".update"); }
  void onLateUpdate() override { note(tag + ".late"); }
  void onPhysicsStep() override { note(tag + ".physics"); }
  void onDestroy() override { note(tag + ".destroy"); }
  void Ping() { note(tag + ".ping"); }
  Routine CRWaits() {
    note(tag + ".routine.begin");
    co_await nextFrame();
    note(tag + ".routine.nextFrame");
    co_await endOfFrame();
    note(tag + ".routine.endOfFrame");
    co_await seconds(0.05);
    note(tag + ".routine.seconds");
  }
  static void reflect(TypeBuilder<Recorder>& t) {
    t.op("Ping", &Recorder::Ping);
    t.routine("CRWaits", &Recorder::CRWaits);
  }
};

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { TypeRegistry::global().add<Recorder>("TestRecorder"); }
  Recorder& make(const std::string& tag, SceneObject* parent = nullptr) {
    auto& o = e->scene().createObject(tag, parent);
    auto& r = o.addComponent<Recorder>();
    r.tag = tag;  // set after creation hooks ran; the first hooks carry the default tag
    return r;
  }
  std::vector<std::string> take() {
    auto t = trace;
    trace.clear();
    return t;
  }
  std::vector<std::string> trace;
  test::TestEngine e;
  test::Sink<std::string>::Scope listening{g_trace, trace};
};

using Lines = std::vector<std::string>;

TEST_F(FrameLoopTest, OneFrameRunsItsStepsInOrder) {
  Recorder& a = make("a");
  take();
  e->frame(0.02);  // exactly one physics step
  EXPECT_EQ(take(), (Lines{"a.start", "a.physics", "a.update", "a.late"}));

  a.startRoutine("CRWaits");
  a.invoke("Ping", 0.0f);
  EXPECT_EQ(take(), (Lines{"a.routine.begin"}));  // the first segment runs inside the start call
  e->frame(0.02);
  EXPECT_EQ(take(), (Lines{"a.physics", "a.update", "a.routine.nextFrame", "a.ping", "a.late",
                           "a.routine.endOfFrame"}));
  e->frame(0.02);
  EXPECT_EQ(take(), (Lines{"a.physics", "a.update", "a.late"}));
  e->frame(0.02);  // 0.04 s after the wait began: not yet
  EXPECT_EQ(take(), (Lines{"a.physics", "a.update", "a.late"}));
  e->frame(0.02);
  EXPECT_EQ(take(), (Lines{"a.physics", "a.update", "a.routine.seconds", "a.late"}));
}

TEST_F(FrameLoopTest, PhysicsStepsFollowAccumulatedGameTime) {
  make("a");
  e->frame(1.0 / 60);
  take();
  int steps = 0;
  for (int i = 0; i < 60; ++i) {
    e->frame(1.0 / 60);
    for (auto& s : take()) steps += s == "a.physics";
  }
  EXPECT_EQ(steps, 50);  // one second of game time at 0.02 s a step
  e->setTimeScale(0.0f);
  e->frame(1.0 / 60);
  EXPECT_EQ(take(), (Lines{"a.update", "a.late"}));  // hooks still run, no step
  EXPECT_EQ(e->time().deltaTime, 0.0f);
}

TEST_F(FrameLoopTest, AStalledFrameSimulatesAThirdOfASecondAndDropsTheRest) {
  make("a");
  e->frame(1.0 / 60);
  take();
  auto stepsOf = [&](double seconds) {
    e->frame(seconds);
    auto t = take();
    return std::count(t.begin(), t.end(), "a.physics");
  };
  double before = e->time().time;
  // What the first frame left (1/60 s) and a third of a second: 17 steps, not 250.
  EXPECT_EQ(stepsOf(5.0), 17);
  EXPECT_NEAR(e->time().time - before, 1.0 / 3.0, 1e-6);
  EXPECT_NEAR(e->time().deltaTime, 1.0f / 3.0f, 1e-6f);
  EXPECT_FLOAT_EQ(e->time().unscaledDeltaTime, 5.0f);
  // The next ordinary frame runs at most its own steps: nothing of the stall was kept.
  EXPECT_LE(stepsOf(1.0 / 60), 1);
  e->setTimeScale(4.0f);  // the cap is on game time, after the time scale
  e->frame(0.1);
  EXPECT_NEAR(e->time().deltaTime, 1.0f / 3.0f, 1e-6f);
}

TEST_F(FrameLoopTest, TimeScaleZeroHoldsTimedWaitsButNotFrameWaits) {
  Recorder& a = make("a");
  e->frame(0.02);
  take();
  e->setTimeScale(0.0f);
  a.startRoutine(a.CRWaits());
  a.invoke("Ping", 0.01f);
  for (int i = 0; i < 30; ++i) e->frame(0.02);
  auto t = take();
  EXPECT_NE(std::find(t.begin(), t.end(), "a.routine.endOfFrame"), t.end());
  EXPECT_EQ(std::find(t.begin(), t.end(), "a.routine.seconds"), t.end());
  EXPECT_EQ(std::find(t.begin(), t.end(), "a.ping"), t.end());
  e->setTimeScale(1.0f);
  for (int i = 0; i < 3; ++i) e->frame(0.02);
  t = take();
  EXPECT_NE(std::find(t.begin(), t.end(), "a.routine.seconds"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "a.ping"), t.end());
}

TEST_F(FrameLoopTest, ShortWaitsEndOnTheFrameTheirTimeIsReached) {
  // Six frames of 1/60 s must satisfy a wait of 0.1 s despite rounding.
  Recorder& a = make("a");
  e->frame(1.0 / 60);
  int resumedAt = 0;
  auto r = [&]() -> Routine {
    co_await seconds(0.1);
    resumedAt = int(e->time().frameCount);
  };
  a.startRoutine(r());
  for (int i = 0; i < 10; ++i) e->frame(1.0 / 60);
  EXPECT_EQ(resumedAt, 1 + 6);
}

// Schedules from its start hook, which runs before the frame's clock moves on.
class EarlyScheduler : public Recorder {
 public:
  void onStart() override {
    invoke("Ping", 0.5f);
    startRoutine([]() -> Routine {
      co_await seconds(0.5);
      note("waited");
    }());
  }
};

TEST_F(FrameLoopTest, WaitsAndCallsFromAStartHookCountFromTheFramesOwnTime) {
  TypeRegistry::global().add<EarlyScheduler, Recorder>("TestEarlyScheduler");
  e->scene().createObject("a").addComponent<EarlyScheduler>().tag = "a";
  std::vector<std::pair<std::string, uint64_t>> fired;
  for (int i = 0; i < 40; ++i) {
    e->frame(1.0 / 60);
    for (auto& s : take())
      if (s == "a.ping" || s == "waited") fired.push_back({s, e->time().frameCount});
  }
  // Started in frame 1, at its time of 1/60 s: half a second later is frame 31, not 30.
  using Fired = std::vector<std::pair<std::string, uint64_t>>;
  EXPECT_EQ(fired, (Fired{{"waited", 31}, {"a.ping", 31}}));
}

struct Guard {
  int* count;
  ~Guard() { ++*count; }
};

TEST_F(FrameLoopTest, DisablingOrDestroyingStopsRoutinesAndCancelsCalls) {
  struct Case {
    const char* name;
    std::function<void(Recorder&, Engine&)> act;
  };
  const Case cases[] = {
      {"disable component", [](Recorder& r, Engine&) { r.setEnabled(false); }},
      {"deactivate parent", [](Recorder& r, Engine&) { r.object().parent()->setActive(false); }},
      {"destroy at once", [](Recorder& r, Engine& en) { en.scene().destroyImmediate(r.object()); }},
      {"destroy at end of frame", [](Recorder& r, Engine& en) { en.scene().destroy(r.object()); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& parent = e->scene().createObject("parent");
    Recorder& a = make("a", &parent);
    e->frame(0.02);
    int released = 0;
    int resumed = 0;
    auto r = [&]() -> Routine {
      Guard g{&released};
      co_await seconds(0.05);
      ++resumed;
    };
    RoutineHandle h = a.startRoutine(r());
    a.invoke("Ping", 0.03f);
    a.invokeRepeating("Ping", 0.0f, 0.02f);
    EXPECT_TRUE(a.isRunning(h));
    c.act(a, *e);
    e->frame(0.02);  // an object destroyed at the end of the frame still lives through it
    take();
    for (int i = 0; i < 10; ++i) e->frame(0.02);
    EXPECT_EQ(resumed, 0);
    EXPECT_EQ(released, 1);  // the routine's locals were released when it stopped
    auto t = take();
    EXPECT_EQ(std::count(t.begin(), t.end(), "a.ping"), 0);
    EXPECT_FALSE(e->routines().isRunning(h));
    e->scene().destroyImmediate(parent);
    e->frame(0.02);
  }
}

TEST_F(FrameLoopTest, RoutineThatDestroysItsOwnObjectEndsSafely) {
  Recorder& a = make("a");
  e->frame(0.02);
  int after = 0;
  auto r = [&](Recorder& self) -> Routine {
    co_await nextFrame();
    self.scene().destroyImmediate(self.object());
    ++after;  // still runs: memory lives until the end of the frame
    co_await nextFrame();
    ++after;  // never: the routine was stopped with its owner
  };
  a.startRoutine(r(a));
  for (int i = 0; i < 4; ++i) e->frame(0.02);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(e->routines().runningCount(), 0u);
}

TEST_F(FrameLoopTest, DelayedCallScheduledWhileInactiveIsDelivered) {
  auto& o = e->scene().createObject("holder");
  o.setActive(false);
  auto& r = o.addComponent<Recorder>();
  r.tag = "x";
  r.invoke("Ping", 0.05f);  // like a delayed "appear" effect on a hidden object
  take();
  for (int i = 0; i < 4; ++i) e->frame(0.02);
  auto t = take();
  EXPECT_EQ(std::count(t.begin(), t.end(), "x.ping"), 1);
  // Once it ran and was deactivated again, pending calls are cancelled as usual.
  o.setActive(true);
  r.invoke("Ping", 0.05f);
  o.setActive(false);
  for (int i = 0; i < 4; ++i) e->frame(0.02);
  t = take();
  EXPECT_EQ(std::count(t.begin(), t.end(), "x.ping"), 0);
}

TEST_F(FrameLoopTest, RepeatingCallKeepsItsPeriod) {
  Recorder& a = make("a");
  e->frame(0.1);
  take();
  a.invokeRepeating("Ping", 0.5f, 0.25f);
  std::vector<uint64_t> frames;
  for (int i = 0; i < 20; ++i) {
    e->frame(0.1);
    for (auto& s : take())
      if (s == "a.ping") frames.push_back(e->time().frameCount);
  }
  EXPECT_EQ(frames, (std::vector<uint64_t>{6, 9, 11, 14, 16, 19, 21}));
}

TEST_F(FrameLoopTest, RoutinesByNameAndUnknownNames) {
  Recorder& a = make("a");
  e->frame(0.02);
  take();
  EXPECT_TRUE(a.startRoutine("CRWaits"));
  EXPECT_FALSE(a.startRoutine("NoSuchRoutine"));
  a.invoke("NoSuchOperation", 0.0f);
  EXPECT_EQ(e.log().size(), 2u);
  a.setEnabled(false);
  EXPECT_FALSE(a.startRoutine("CRWaits"));  // a disabled component cannot start one
}

TEST_F(FrameLoopTest, UnownedRoutinesSurviveSceneReloads) {
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [{"name": "Thing"}]})"));
  int ticks = 0;
  auto r = [&]() -> Routine {
    for (;;) {
      ++ticks;
      co_await nextFrame();
    }
  };
  e->routines().start(r(), nullptr, "poll");
  e->requestSceneReload();
  for (int i = 0; i < 5; ++i) e->frame(0.02);
  EXPECT_EQ(ticks, 6);
}

TEST_F(FrameLoopTest, WaitersOfAConditionResumeTogetherInOrderAtItsOneCheckAFrame) {
  e->frame(0.02);
  bool open = false;
  int tests = 0;
  ConditionHandle gate = e->routines().addCondition(
      [&] {
        ++tests;
        return open;
      },
      "gate");
  auto waiter = [&](std::string name) -> Routine {
    note(name + ".begin");
    co_await until(gate);
    note(name + ".resumed@" + std::to_string(e->time().frameCount));
  };
  for (const char* name : {"a", "b", "c"}) e->routines().start(waiter(name), nullptr, name);
  // An owned waiter whose component goes stops with it.
  Recorder& owner = make("owner");
  int released = 0;
  auto guarded = [&]() -> Routine {
    Guard g{&released};
    co_await until(gate);
    note("never");
  };
  owner.startRoutine(guarded());
  owner.setEnabled(false);
  EXPECT_EQ(released, 1);
  // A routine waiting on the next frame opens the gate, then starts a waiter of its own.
  auto opener = [&]() -> Routine {
    for (int i = 0; i < 5; ++i) co_await nextFrame();
    open = true;
    note("opener@" + std::to_string(e->time().frameCount));
    e->routines().start(waiter("late"), nullptr, "late");
  };
  e->routines().start(opener(), nullptr, "opener");
  take();
  for (int i = 0; i < 4; ++i) e->frame(0.02);
  EXPECT_EQ(tests, 4);  // once a frame, however many wait
  EXPECT_EQ(e->routines().waitingOn(gate), 3u);
  EXPECT_TRUE(take().empty());
  e->frame(0.02);  // frame 6: the gate opens in step 5, before this frame's test
  EXPECT_EQ(take(), (Lines{"opener@6", "late.begin", "a.resumed@6", "b.resumed@6", "c.resumed@6"}));
  e->frame(0.02);  // a wait that began in the frame of a test waits for the next one
  EXPECT_EQ(take(), Lines{"late.resumed@7"});
  EXPECT_EQ(e->routines().waitingOn(gate), 0u);

  // A removed condition can never hold: its waiters stop, and so does one that waits on it later.
  released = 0;
  e->routines().start(guarded(), nullptr, "orphan");
  e->routines().removeCondition(gate);
  EXPECT_EQ(released, 1);
  e->routines().start(waiter("after"), nullptr, "after");
  EXPECT_TRUE(e.logged("Routine after stopped: it waits on a condition that does not exist"));
  for (int i = 0; i < 3; ++i) e->frame(0.02);
  EXPECT_EQ(take(), Lines{"after.begin"});
  EXPECT_EQ(e->routines().runningCount(), 0u);
}

TEST_F(FrameLoopTest, StartsRunOnceAndOnlyForRunningComponents) {
  auto& o = e->scene().createObject("o");
  o.setActive(false);
  auto& r = o.addComponent<Recorder>();
  e->frame(0.02);
  EXPECT_TRUE(take().empty());  // inactive: not even created
  o.setActive(true);
  EXPECT_EQ(take(), (Lines{"r.create", "r.enable"}));
  e->frame(0.02);
  EXPECT_EQ(take(), (Lines{"r.start", "r.physics", "r.update", "r.late"}));
  r.setEnabled(false);
  r.setEnabled(true);
  e->frame(0.02);
  EXPECT_EQ(take(), (Lines{"r.disable", "r.enable", "r.physics", "r.update", "r.late"}));
}

/// Runs a test's code in its every-frame hook.
class UpdateHook : public Component {
 public:
  std::function<void()> run;
  void onUpdate() override {
    if (run) std::exchange(run, nullptr)();
  }
};

TEST_F(FrameLoopTest, AComponentDestroyedBeforeItsFirstFrameNeverStarts) {
  // Made and destroyed at once inside a frame: its start was queued for the next frame, and its
  // memory is reclaimed at the end of this one. The queue must not follow it there.
  auto& hook = e->scene().createObject("hook").addComponent<UpdateHook>();
  e->frame(0.02);
  hook.run = [&] {
    Recorder& r = make("gone");
    e->scene().destroyImmediate(r.object());
  };
  e->frame(0.02);
  e->frame(0.02);
  auto t = take();
  EXPECT_EQ(std::count(t.begin(), t.end(), "gone.start"), 0);
  EXPECT_EQ(std::count(t.begin(), t.end(), "gone.destroy"), 1);
}

}  // namespace
}  // namespace swell
