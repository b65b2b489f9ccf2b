// The base of every analytics service the manager reports to, and the two logger interfaces a
// service provides to take a level report in its own form. A service without one of them gets
// that report as a generic named event instead.
#pragma once

#include <map>
#include <string>

#include "analytics/internal_logger.h"
#include "engine/objects/component.h"
#include "engine/reflection/json.h"
#include "engine/reflection/registry.h"

namespace swell {

/// A generic event's parameters: text keys, values of any kind (the game sends integers).
using EventParameters = std::map<std::string, Json>;

class AnalyticsService : public Component {
 public:
  InternalLogger logger;

  /// Sends a generic named event.
  virtual void SendEventLog(const std::string& eventKey, const EventParameters& additionData) = 0;

  static void reflect(TypeBuilder<AnalyticsService>& t);

 protected:
  /// Only its kinds are made: level data cannot place a bare service.
  AnalyticsService() = default;
};

class ILevelStartedEventLogger {
 public:
  virtual ~ILevelStartedEventLogger() = default;
  /// Level `levelIndex` (from 1) has started.
  virtual void LevelStarted(int levelIndex) = 0;
};

class ILevelAchievedEventLogger {
 public:
  virtual ~ILevelAchievedEventLogger() = default;
  /// Level `levelIndex` (from 1) has ended, won or lost.
  virtual void LevelAchieved(int levelIndex) = 0;
};

}  // namespace swell
