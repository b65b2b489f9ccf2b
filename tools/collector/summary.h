// What GET /v1/summary answers and the funnel page draws: how many events arrived, and per level
// how many times it was started and achieved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swell::collector {

/// One level's counts of the social SDK's "level_started" and "fb_mobile_level_achieved".
struct LevelCount {
  int64_t level = 0;
  int64_t started = 0;
  int64_t achieved = 0;
};

/// Every distinct event held, and the level counts in ascending level order.
struct Summary {
  int64_t events = 0;
  std::vector<LevelCount> levels;
};

/// The summary as the JSON text of GET /v1/summary.
std::string summaryJson(const Summary& summary);

}  // namespace swell::collector
