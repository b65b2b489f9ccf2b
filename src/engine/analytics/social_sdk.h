// The social SDK: an app-event log. Initialisation completes asynchronously, in a later frame,
// once the outbox is open; every event (activation included) is in the outbox before the call
// returns.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/frame/routine.h"
#include "engine/util/noncopyable.h"

namespace swell {

class AnalyticsHub;

class SocialSdk : NonCopyable {
 public:
  using InitCallback = std::function<void()>;
  using HideCallback = std::function<void(bool isGameShown)>;

  /// The name of the event activateApp writes.
  static constexpr const char* kActivateAppEvent = "fb_mobile_activate_app";

  explicit SocialSdk(AnalyticsHub& hub) : hub_(hub) {}

  /// Opens the outbox and calls `onInit` on the main thread in a later frame, whether or not it
  /// opened; `onHide` is called from then on when the window is hidden (false) or shown (true).
  void init(InitCallback onInit, HideCallback onHide);
  /// True from the frame in which a successful init called back; false before, and for good
  /// when the outbox could not be opened.
  bool isInitialized() const { return initialized_; }
  /// A condition that holds while isInitialized() does, for routines that wait for the SDK
  /// (`co_await until(sdk.initializedCondition())`): the frame loop tests it once a frame for
  /// all of them, so that a frame costs the same however many wait.
  ConditionHandle initializedCondition();
  /// Records the app's activation: the app event "fb_mobile_activate_app" without parameters.
  void activateApp();
  /// Records an app event; `params` is a JSON object (null counts as empty). Written even before
  /// init has completed, since it is data; the game itself waits for isInitialized. Throws
  /// std::invalid_argument for parameters that are not an object, which no collector takes.
  void logAppEvent(const std::string& name, const nlohmann::json& params);

  /// The window was shown or restored (true), or hidden or minimised (false). Calls the hide
  /// callback once per change; the window starts shown.
  void setGameShown(bool shown);

 private:
  Routine completeInit(bool opened, InitCallback onInit);

  AnalyticsHub& hub_;
  HideCallback onHide_;
  ConditionHandle initializedCondition_;
  bool initialized_ = false;
  bool shown_ = true;
};

}  // namespace swell
