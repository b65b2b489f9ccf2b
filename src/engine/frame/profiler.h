// The frame profiler: where each frame's time went, in scoped zones (a frame step, a pass of
// hooks over one component type, a routine's segment, an animator, an outbox write).
//
// Off by default, and then a zone costs one test of a flag. Switched on, every frame leaves its
// totals (physics, hooks, animation, render) in a ring of the last frames, which a debug overlay
// graphs; with events kept as well, every zone is recorded for a trace file (Chrome's trace-event
// JSON, which trace viewers load). Zones belong to the engine's own thread: one opened on another
// thread records nothing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/util/noncopyable.h"

namespace swell {

/// Which total of a frame a zone's time counts toward. Zones that carry one never nest in each
/// other, so the totals never count a moment twice.
enum class CostBucket : uint8_t { None, Physics, Hooks, Animation, Render };

/// One frame's totals, in milliseconds of real time.
struct FrameCost {
  uint64_t frame = 0;
  float total = 0.0f;
  /// The worlds' steps.
  float physics = 0.0f;
  /// Game code the frame runs: starts, every hook pass, control calls, routines and delayed calls.
  float hooks = 0.0f;
  /// Step 6, the animators.
  float animation = 0.0f;
  float render = 0.0f;
};

class FrameProfiler : NonCopyable {
 public:
  /// How many frames the ring of totals holds.
  static constexpr size_t kHistory = 120;

  /// One recorded zone: names are ids of names(); times in nanoseconds since the profiler began.
  struct Event {
    uint32_t name = 0;
    uint32_t category = 0;
    uint32_t detail = kNone;  // a name id shown beside it (the object, the hook), or kNone
    int32_t calls = -1;       // how many calls a pass over one type made; -1 for other zones
    uint64_t frame = 0;
    int64_t start = 0;
    int64_t duration = 0;
  };
  static constexpr uint32_t kNone = 0xffffffffu;

  FrameProfiler();

  /// Frame totals into the ring from the next frame on; off also stops keeping events.
  void setEnabled(bool on);
  bool enabled() const { return enabled_; }
  /// Records every zone, for a trace; turns the profiler on. Events grow with the run.
  void setKeepEvents(bool keep);
  /// Whether zones are recorded one by one (the hook passes split by component type then).
  bool detailed() const { return enabled_ && keepEvents_; }

  /// Opens a zone; the token closes it. A name or category given as `const char*` must live as
  /// long as the profiler (a literal); others are copied. Costs one test while off.
  using Token = uint32_t;
  static constexpr Token kClosed = 0xffffffffu;
  Token open(const char* name, const char* category, CostBucket bucket = CostBucket::None) {
    return enabled_ ? openZone(literalId(name), literalId(category), bucket) : kClosed;
  }
  Token open(std::string_view name, const char* category, CostBucket bucket = CostBucket::None) {
    return enabled_ ? openZone(textId(name), literalId(category), bucket) : kClosed;
  }
  /// Closes the zone and any left open inside it (a hook's exception skips their ends).
  void close(Token token) {
    if (token != kClosed) closeZone(token);
  }
  /// Shows a name beside an open zone (the object an animator moves, the hook of a pass).
  void setDetail(Token token, std::string_view text);
  /// How many calls an open zone made.
  void setCalls(Token token, int32_t calls);

  /// The frame's own zone, which every other zone of the frame lies within.
  Token beginFrame(uint64_t frame);
  void endFrame(Token token);

  /// The last frames' totals: age 0 is the latest; age < recentCount().
  size_t recentCount() const { return ringCount_; }
  const FrameCost& recent(size_t age) const;

  const std::vector<Event>& events() const { return events_; }
  const std::string& name(uint32_t id) const { return names_[id]; }
  /// Writes the kept events as {"traceEvents": [...]}: complete ("X") events, times in
  /// microseconds, args naming the frame (and the detail and calls where there are some).
  void writeTrace(std::ostream& out) const;

  /// Ids for names a caller keeps: the same pointer or text gives the same id.
  uint32_t literalId(const char* literal);
  uint32_t textId(std::string_view text);

 private:
  struct Open {
    uint32_t event;  // index in events_, or kNone when events are not kept
    CostBucket bucket;
    int64_t start;
  };

  Token openZone(uint32_t name, uint32_t category, CostBucket bucket, bool frame = false);
  void closeZone(Token token);
  int64_t now() const;

  bool enabled_ = false;
  bool keepEvents_ = false;
  std::thread::id owner_;
  std::chrono::steady_clock::time_point origin_;
  uint64_t frame_ = 0;
  std::array<int64_t, 5> frameTotals_{};  // by CostBucket, in nanoseconds
  std::vector<Open> stack_;
  std::vector<Event> events_;
  std::vector<std::string> names_;
  std::unordered_map<const char*, uint32_t> literals_;
  std::unordered_map<std::string, uint32_t> texts_;
  std::array<FrameCost, kHistory> ring_{};
  size_t ringNext_ = 0;
  size_t ringCount_ = 0;
};

/// A zone for the rest of the scope.
class ProfileZone : NonCopyable {
 public:
  template <class Name>
  ProfileZone(FrameProfiler& profiler, Name name, const char* category,
              CostBucket bucket = CostBucket::None)
      : profiler_(profiler), token_(profiler.open(name, category, bucket)) {}
  ~ProfileZone() { profiler_.close(token_); }

 private:
  FrameProfiler& profiler_;
  FrameProfiler::Token token_;
};

}  // namespace swell
