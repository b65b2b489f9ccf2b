#include "summary.h"

#include <nlohmann/json.hpp>

namespace swell::collector {

std::string summaryJson(const Summary& summary) {
  nlohmann::json levels = nlohmann::json::array();
  for (auto& l : summary.levels)
    levels.push_back({{"level", l.level}, {"started", l.started}, {"achieved", l.achieved}});
  return nlohmann::json{{"events", summary.events}, {"levels", levels}}.dump();
}

}  // namespace swell::collector
