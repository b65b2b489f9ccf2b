// What GET /v1/summary answers and the funnel page draws: how many events and devices arrived,
// and per level how many times, and by how many devices, it was started and achieved.
//
// Every store keeps these counts up to date as events arrive (never by scanning what it holds),
// and every store counts the same way: the rules are here, so a second backend cannot drift.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "batch_parser.h"

namespace swell::collector {

/// One level's counts of the social SDK's "level_started" and "fb_mobile_level_achieved": as
/// events, and as devices (distinct install ids). An event that came without an install id
/// cannot be told apart from any other, so it counts as a device of its own: a game from before
/// install ids is counted as it always was, one player an event.
struct LevelCount {
  int64_t level = 0;
  int64_t started = 0;
  int64_t achieved = 0;
  int64_t startedDevices = 0;
  int64_t achievedDevices = 0;
  bool operator==(const LevelCount&) const = default;
};

/// Every distinct event held, the distinct install ids seen, the events that came without one,
/// and the level counts in ascending level order.
struct Summary {
  int64_t events = 0;
  int64_t devices = 0;
  int64_t anonymousEvents = 0;
  std::vector<LevelCount> levels;
  bool operator==(const Summary&) const = default;
};

/// The funnel step an event counts for.
enum class FunnelStep { Started, Achieved };

/// Where an event counts in the funnel.
struct LevelStep {
  int64_t level = 0;
  FunnelStep step = FunnelStep::Started;
};

/// The level and step `e` counts for: the social SDK's "level_started" or
/// "fb_mobile_level_achieved" with an integer "fb_level" that fits in 64 bits; nothing for any
/// other event (anything else in "fb_level" is not a level the chart can place).
std::optional<LevelStep> levelStepOf(const Event& e);

/// The summary as the JSON text of GET /v1/summary.
std::string summaryJson(const Summary& summary);

}  // namespace swell::collector
