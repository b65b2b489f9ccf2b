/*
 * Turns each progression call into one hub record, giving the fields twice: as the event's
 * parameters, and again beside the SDK's name.
 */
#include "engine/analytics/progression_sdk.h"

#include "engine/analytics/analytics_hub.h"

namespace swell {

void ProgressionSdk::initialize() {
  hub_.openOutbox();
  initialized_ = true;
}

void ProgressionSdk::addProgressionEvent(Status status, const std::string& level, int score) {
  int s = static_cast<int>(status);
  hub_.record("progression", kEventName, {{"status", s}, {"level", level}, {"score", score}},
              {{"sdk", "progression"}, {"status", s}, {"level", level}, {"score", score}});
}

}  // namespace swell
