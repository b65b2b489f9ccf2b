// The progression SDK: progression events (a status, a level text and a score), written to the
// outbox as "progression" events with the parameters {"status", "level", "score"}.
#pragma once

#include <string>

#include "engine/util/noncopyable.h"

namespace swell {

class AnalyticsHub;

class ProgressionSdk : NonCopyable {
 public:
  /// The SDK's own status values.
  enum class Status : int { Start = 1, Complete = 2 };

  /// The event name every progression event is stored under.
  static constexpr const char* kEventName = "progression";

  explicit ProgressionSdk(AnalyticsHub& hub) : hub_(hub) {}

  /// Opens the outbox if it is not open yet.
  void initialize();
  /// Whether initialize has been called.
  bool isInitialized() const { return initialized_; }
  /// Records one progression event, whether or not initialize was called.
  void addProgressionEvent(Status status, const std::string& level, int score);

 private:
  AnalyticsHub& hub_;
  bool initialized_ = false;
};

}  // namespace swell
