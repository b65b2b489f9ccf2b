/*
 * Times nested zones on a stack and turns them into per-frame totals and, when events are kept, a
 * trace. Opening a zone pushes its start time and returns its stack index as the token; closing it
 * adds the elapsed time to its bucket. beginFrame() resets the totals and opens the outermost
 * zone, and endFrame() closes that zone and stores the totals in the ring. Names are stored once
 * and referred to by their index in names_.
 */
#include "engine/frame/profiler.h"

#include <cstdio>
#include <ostream>

namespace swell {

FrameProfiler::FrameProfiler()
    : owner_(std::this_thread::get_id()), origin_(std::chrono::steady_clock::now()) {}

void FrameProfiler::setEnabled(bool on) {
  enabled_ = on;
  if (!on) keepEvents_ = false;
  // The thread that switches it on is the one whose zones count.
  if (on) owner_ = std::this_thread::get_id();
}

void FrameProfiler::setKeepEvents(bool keep) {
  keepEvents_ = keep;
  // keepEvents_ survives this call because setEnabled() clears it only when switching off. Passing
  // false leaves the profiler enabled and the recorded events in place.
  if (keep) setEnabled(true);
}

int64_t FrameProfiler::now() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              origin_)
      .count();
}

// Looks up by address, so a repeated literal costs no string copy or text hash. Equal texts at
// different addresses still share one id through textId().
uint32_t FrameProfiler::literalId(const char* literal) {
  auto it = literals_.find(literal);
  if (it != literals_.end()) return it->second;
  uint32_t id = textId(literal);
  literals_.emplace(literal, id);
  return id;
}

uint32_t FrameProfiler::textId(std::string_view text) {
  std::string key(text);
  auto it = texts_.find(key);
  if (it != texts_.end()) return it->second;
  auto id = uint32_t(names_.size());
  names_.push_back(key);
  texts_.emplace(std::move(key), id);
  return id;
}

FrameProfiler::Token FrameProfiler::openZone(uint32_t name, uint32_t category, CostBucket bucket,
                                             bool frame) {
  // Work between frames (a scene loaded by the host) belongs to no frame and is not counted.
  if ((stack_.empty() && !frame) || std::this_thread::get_id() != owner_) return kClosed;
  Open o{kNone, bucket, now()};
  if (keepEvents_) {
    // An index rather than a pointer, since events_ may reallocate while the zone is open.
    o.event = uint32_t(events_.size());
    Event e;
    e.name = name;
    e.category = category;
    e.frame = frame_;
    e.start = o.start;
    events_.push_back(e);
  }
  stack_.push_back(o);
  return Token(stack_.size() - 1);
}

void FrameProfiler::closeZone(Token token) {
  if (stack_.size() <= token) return;  // switched off and on again meanwhile
  // Read once, so inner zones left open end at the same moment as the zone being closed. With four
  // zones open, closing token 1 pops indices 3, 2 and 1 and leaves the frame zone at 0.
  int64_t end = now();
  while (stack_.size() > token) {
    const Open& o = stack_.back();
    if (o.bucket != CostBucket::None) frameTotals_[size_t(o.bucket)] += end - o.start;
    if (o.event != kNone && o.event < events_.size()) events_[o.event].duration = end - o.start;
    stack_.pop_back();
  }
}

void FrameProfiler::setDetail(Token token, std::string_view text) {
  // kClosed exceeds the stack size and fails the first test; a zone opened without event keeping
  // fails the second.
  if (token < stack_.size() && stack_[token].event != kNone)
    events_[stack_[token].event].detail = textId(text);
}

void FrameProfiler::setCalls(Token token, int32_t calls) {
  if (token < stack_.size() && stack_[token].event != kNone)
    events_[stack_[token].event].calls = calls;
}

FrameProfiler::Token FrameProfiler::beginFrame(uint64_t frame) {
  if (!enabled_) return kClosed;
  // A zone left open by a frame that ended in an exception has no frame to lie within.
  stack_.clear();
  // Set before openZone(), which stamps the frame number into the event.
  frame_ = frame;
  frameTotals_.fill(0);
  return openZone(literalId("frame"), literalId("frame"), CostBucket::None, true);
}

void FrameProfiler::endFrame(Token token) {
  if (token == kClosed || stack_.size() <= token) return;
  // Saved now because closeZone() pops this entry. Closing must also come before the totals are
  // read, as it adds the time of zones still open inside the frame.
  int64_t start = stack_[token].start;
  closeZone(token);
  FrameCost& c = ring_[ringNext_];
  auto ms = [](int64_t ns) { return float(double(ns) / 1e6); };
  c.frame = frame_;
  c.total = ms(now() - start);
  c.physics = ms(frameTotals_[size_t(CostBucket::Physics)]);
  c.hooks = ms(frameTotals_[size_t(CostBucket::Hooks)]);
  c.animation = ms(frameTotals_[size_t(CostBucket::Animation)]);
  c.render = ms(frameTotals_[size_t(CostBucket::Render)]);
  ringNext_ = (ringNext_ + 1) % kHistory;
  if (ringCount_ < kHistory) ++ringCount_;
}

const FrameCost& FrameProfiler::recent(size_t age) const {
  // ringNext_ is the slot to be written next, so the latest entry lies one before it. With
  // ringNext_ at 3, age 5 gives (3 + 119 - 5) % 120 = 117; adding kHistory first keeps the
  // unsigned subtraction from wrapping.
  return ring_[(ringNext_ + kHistory - 1 - age % kHistory) % kHistory];
}

namespace {

void writeJsonString(std::ostream& out, const std::string& s) {
  out << '"';
  for (char ch : s) {
    // Where char is signed, bytes from 0x80 up would be negative and be taken for control
    // characters; as unsigned they pass through unchanged, which keeps UTF-8 text intact.
    auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out << '\\' << ch;
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out << buf;
    } else {
      out << ch;
    }
  }
  out << '"';
}

// Microseconds with the nanoseconds kept: "12.345".
void writeMicros(std::ostream& out, int64_t ns) {
  char buf[32];
  // The padding keeps the fraction's place value: 12045 ns becomes "12.045", not "12.45".
  std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(ns / 1000),
                static_cast<long long>(ns % 1000));
  out << buf;
}

}  // namespace

void FrameProfiler::writeTrace(std::ostream& out) const {
  out << "{\"displayTimeUnit\":\"ms\",\"traceEvents\":[";
  for (size_t i = 0; i < events_.size(); ++i) {
    const Event& e = events_[i];
    out << (i ? ",\n" : "\n") << "{\"name\":";
    writeJsonString(out, names_[e.name]);
    out << ",\"cat\":";
    writeJsonString(out, names_[e.category]);
    out << ",\"ph\":\"X\",\"ts\":";
    writeMicros(out, e.start);
    out << ",\"dur\":";
    // A zone still open when the trace is written has a duration of 0.
    writeMicros(out, e.duration);
    out << ",\"pid\":1,\"tid\":1,\"args\":{\"frame\":" << e.frame;
    if (e.detail != kNone) {
      out << ",\"detail\":";
      writeJsonString(out, names_[e.detail]);
    }
    if (e.calls >= 0) out << ",\"calls\":" << e.calls;
    out << "}}";
  }
  out << "\n]}\n";
}

}  // namespace swell
