/*
 * Passes app events to the hub and reports the start of the SDK and changes of the window's
 * visibility through the game's callbacks. init opens the outbox at once but leaves the answer to
 * a routine, so onInit does not run inside the init call.
 */
#include "engine/analytics/social_sdk.h"

#include <stdexcept>

#include "engine/analytics/analytics_hub.h"
#include "engine/frame/engine.h"

namespace swell {

void SocialSdk::init(InitCallback onInit, HideCallback onHide) {
  onHide_ = std::move(onHide);
  bool opened = hub_.openOutbox();
  // Unowned: the answer comes whatever happens to the scene meanwhile (a reload included).
  hub_.engine().routines().start(completeInit(opened, std::move(onInit)), nullptr,
                                 "SocialSdk.init");
}

Routine SocialSdk::completeInit(bool opened, InitCallback onInit) {
  co_await nextFrame();
  // Set before the callback, so onInit already sees isInitialized() as true after a successful
  // opening.
  if (opened) initialized_ = true;
  if (onInit) onInit();
}

ConditionHandle SocialSdk::initializedCondition() {
  // Made on first use and never removed: the scheduler goes before the SDK does.
  if (!initializedCondition_)
    initializedCondition_ = hub_.engine().routines().addCondition([this] { return initialized_; },
                                                                  "SocialSdk.isInitialized");
  return initializedCondition_;
}

void SocialSdk::activateApp() {
  logAppEvent(kActivateAppEvent, nlohmann::json::object());
}

void SocialSdk::logAppEvent(const std::string& name, const nlohmann::json& params) {
  if (!params.is_null() && !params.is_object())
    throw std::invalid_argument("app event \"" + name + "\": parameters must be a JSON object");
  // The conditional makes a temporary object in either case, which this reference keeps alive
  // until the function ends.
  const nlohmann::json& p = params.is_null() ? nlohmann::json::object() : params;
  hub_.record("social", name, p, {{"sdk", "social"}, {"name", name}, {"params", p}});
}

void SocialSdk::setGameShown(bool shown) {
  if (shown == shown_) return;
  // The state is kept even without a callback, so one set later hears only of later changes.
  shown_ = shown;
  if (onHide_) onHide_(shown);
}

}  // namespace swell
