/*
 * Picks out the events that count toward the level funnel and writes finished counts as JSON;
 * neither function keeps state, so the counting is the caller's.
 */
#include "summary.h"

#include <nlohmann/json.hpp>

namespace swell::collector {

std::optional<LevelStep> levelStepOf(const Event& e) {
  if (e.sdk != "social") return std::nullopt;
  FunnelStep step;
  if (e.name == "level_started")
    step = FunnelStep::Started;
  else if (e.name == "fb_mobile_level_achieved")
    step = FunnelStep::Achieved;
  else
    return std::nullopt;
  // The parser wrote the parameters out itself, so they parse; a damaged text counts nowhere.
  auto params = nlohmann::json::parse(e.params, nullptr, false);
  // With exceptions off, a failed parse yields a discarded value, which is not an object, so it
  // ends here too.
  if (!params.is_object()) return std::nullopt;
  auto level = params.find("fb_level");
  if (level == params.end() || !level->is_number_integer()) return std::nullopt;
  // Non-negative integers parse as unsigned, so 9223372036854775808 passes the integer check above
  // but would turn negative as int64_t.
  if (level->is_number_unsigned() && level->get<uint64_t>() > uint64_t(INT64_MAX))
    return std::nullopt;
  return LevelStep{level->get<int64_t>(), step};
}

std::string summaryJson(const Summary& summary) {
  // Made an array up front so that a summary without levels gives [] and not null.
  nlohmann::json levels = nlohmann::json::array();
  for (auto& l : summary.levels)
    levels.push_back({{"level", l.level},
                      {"started", l.started},
                      {"achieved", l.achieved},
                      {"startedDevices", l.startedDevices},
                      {"achievedDevices", l.achievedDevices}});
  return nlohmann::json{{"events", summary.events},
                        {"devices", summary.devices},
                        {"anonymousEvents", summary.anonymousEvents},
                        {"levels", levels}}
      .dump();
}

}  // namespace swell::collector
