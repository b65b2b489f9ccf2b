// The frame profiler: off unless asked, zones that nest within their frame in the frame's order,
// hook passes split by component type, and the ring of frame totals a debug view reads.
#include "engine/frame/profiler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/objects/scene.h"
#include "engine/reflection/registry.h"
#include "support/test_engine.h"

namespace swell {
namespace {

class ProfiledA : public Component {
 public:
  bool throwOnce = false;
  void onUpdate() override {
    if (throwOnce) {
      throwOnce = false;
      throw std::runtime_error("a hook that fails");
    }
  }
  void Ping() {}
  Routine CRTick() {
    while (true) co_await nextFrame();
  }
  static void reflect(TypeBuilder<ProfiledA>& t) {
    t.op("Ping", &ProfiledA::Ping);
    t.routine("CRTick", &ProfiledA::CRTick);
  }
};

// Spends a known time in its hook, which the frame totals must account for.
class ProfiledB : public Component {
 public:
  std::vector<std::chrono::nanoseconds> spent;  // what each frame's call measured of itself
  void onUpdate() override {
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(200)) {
    }
    spent.push_back(std::chrono::steady_clock::now() - start);
  }
};

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TypeRegistry::global().add<ProfiledA>("ProfiledA");
    TypeRegistry::global().add<ProfiledB>("ProfiledB");
  }
  FrameProfiler& profiler() { return e->profiler(); }
  std::string name(const FrameProfiler::Event& ev) { return profiler().name(ev.name); }
  std::string category(const FrameProfiler::Event& ev) { return profiler().name(ev.category); }

  /// Every event lies within the one frame event of its frame; returns those frames by number.
  std::map<uint64_t, FrameProfiler::Event> checkNesting() {
    std::map<uint64_t, FrameProfiler::Event> frames;
    for (auto& ev : profiler().events())
      if (category(ev) == "frame") {
        EXPECT_TRUE(frames.emplace(ev.frame, ev).second) << ev.frame;
      }
    for (auto& ev : profiler().events()) {
      SCOPED_TRACE(name(ev) + " of frame " + std::to_string(ev.frame));
      EXPECT_GE(ev.duration, 0);
      auto f = frames.find(ev.frame);
      if (f == frames.end()) {
        ADD_FAILURE() << "no frame event";
        continue;
      }
      EXPECT_GE(ev.start, f->second.start);
      EXPECT_LE(ev.start + ev.duration, f->second.start + f->second.duration);
    }
    return frames;
  }

  test::TestEngine e;
};

TEST_F(ProfilerTest, OffByDefaultItRecordsNothing) {
  auto& o = e->scene().createObject("o");
  o.addComponent<ProfiledA>().startRoutine("CRTick");
  e.frames(5);
  EXPECT_FALSE(profiler().enabled());
  EXPECT_TRUE(profiler().events().empty());
  EXPECT_EQ(profiler().recentCount(), 0u);
}

TEST_F(ProfilerTest, ZonesFollowTheFrameAndSplitHookPassesByType) {
  auto& first = e->scene().createObject("first");
  first.addComponent<ProfiledA>();
  first.addComponent<ProfiledA>();
  first.addComponent<ProfiledA>();
  first.addComponent<ProfiledB>();
  auto& a = e->scene().createObject("second").addComponent<ProfiledA>();
  profiler().setKeepEvents(true);
  e->frame(0.02);  // starts, one physics step
  a.startRoutine("CRTick");
  a.invoke("Ping", 0.0f);
  e->frame(0.02);

  auto frames = checkNesting();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames.begin()->first, 1u);

  // The steps of frame 2 in the frame's order; the hooks of a step lie within it.
  std::vector<std::string> steps;
  std::vector<std::pair<std::string, int>> updates;
  FrameProfiler::Event onUpdate;
  for (auto& ev : profiler().events()) {
    if (ev.frame != 2) continue;
    if (category(ev) == "step") steps.push_back(name(ev));
    if (category(ev) == "step" && name(ev) == "onUpdate") onUpdate = ev;
    if (category(ev) == "hook" && profiler().name(ev.detail) == "onUpdate") {
      updates.emplace_back(name(ev), ev.calls);
      EXPECT_GE(ev.start, onUpdate.start);
      EXPECT_LE(ev.start + ev.duration, onUpdate.start + onUpdate.duration);
    }
  }
  EXPECT_EQ(steps,
            (std::vector<std::string>{"input", "starts", "physics", "onPhysicsStep",
                                      "control calls", "onUpdate", "routines", "animators",
                                      "onLateUpdate", "render", "end of frame", "destruction"}));
  // Neighbours of one type make one zone that counts their calls.
  EXPECT_EQ(updates, (std::vector<std::pair<std::string, int>>{
                         {"ProfiledA", 3}, {"ProfiledB", 1}, {"ProfiledA", 1}}));

  auto has = [&](const std::string& cat, const std::string& n, uint64_t frame) {
    for (auto& ev : profiler().events())
      if (ev.frame == frame && category(ev) == cat && name(ev) == n) return true;
    return false;
  };
  EXPECT_TRUE(has("hook", "ProfiledA", 1));  // onStart
  EXPECT_TRUE(has("physics", "world step", 2));
  EXPECT_TRUE(has("routine", "CRTick", 2));
  EXPECT_TRUE(has("call", "Ping", 2));
  // The routine's first segment ran between frames, where no frame can hold it.
  EXPECT_FALSE(has("routine", "CRTick", 1));
}

TEST_F(ProfilerTest, AHookThatThrowsLeavesEveryZoneClosedWithinItsFrame) {
  auto& a = e->scene().createObject("o").addComponent<ProfiledA>();
  profiler().setKeepEvents(true);
  e->frame(0.02);
  a.throwOnce = true;
  EXPECT_THROW(e->frame(0.02), std::runtime_error);
  e->frame(0.02);
  EXPECT_EQ(checkNesting().size(), 3u);
  EXPECT_EQ(profiler().recentCount(), 3u);
  EXPECT_EQ(profiler().recent(0).frame, 3u);
}

TEST_F(ProfilerTest, TheRingKeepsTheLastFramesTotalsWithoutKeepingEvents) {
  auto& b = e->scene().createObject("o").addComponent<ProfiledB>();
  e->frame(0.02);
  b.spent = {};
  profiler().setEnabled(true);
  const int frames = int(FrameProfiler::kHistory) + 10;
  for (int i = 0; i < frames; ++i) e->frame(0.02);
  EXPECT_TRUE(profiler().events().empty());
  ASSERT_EQ(profiler().recentCount(), FrameProfiler::kHistory);
  EXPECT_EQ(profiler().recent(0).frame, uint64_t(frames + 1));
  EXPECT_EQ(profiler().recent(FrameProfiler::kHistory - 1).frame, uint64_t(frames + 2) - 120);
  // The ring's frames' hooks took at least what the hook itself measured in those same frames.
  double hookMs = 0.0;
  for (size_t age = 0; age < profiler().recentCount(); ++age) {
    const FrameCost& c = profiler().recent(age);
    hookMs += c.hooks;
    EXPECT_LE(c.physics + c.hooks + c.animation + c.render, c.total * 1.0001f);
  }
  ASSERT_EQ(b.spent.size(), size_t(frames));
  std::chrono::nanoseconds inRing{0};
  for (size_t i = b.spent.size() - FrameProfiler::kHistory; i < b.spent.size(); ++i)
    inRing += b.spent[i];
  const double inRingMs = std::chrono::duration<double, std::milli>(inRing).count();
  EXPECT_GE(hookMs, 0.999 * inRingMs);
}

}  // namespace
}  // namespace swell
