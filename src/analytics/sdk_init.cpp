/*
 * Starts the two analytics SDKs through the engine's analytics hub. The social SDK also gets two
 * callbacks, which share their static helpers with the component's own methods.
 */
#include "analytics/sdk_init.h"

#include "engine/analytics/analytics_hub.h"
#include "engine/frame/engine.h"

namespace swell {

void FBInit::onCreate() {
  SocialSdk& sdk = engine().analytics().social();
  // An SDK that is already running is only activated again; init is not repeated.
  if (sdk.isInitialized()) {
    sdk.activateApp();
    return;
  }
  Engine* e = &engine();
  sdk.init([e] { initDone(*e); }, [e](bool shown) { gameShown(*e, shown); });
}

void FBInit::InitCallback() {
  initDone(engine());
}

void FBInit::OnHideGame(bool isGameShown) {
  gameShown(engine(), isGameShown);
}

void FBInit::initDone(Engine& engine) {
  SocialSdk& sdk = engine.analytics().social();
  // The callback also comes after a failed start, so the SDK's state decides between activating
  // and logging.
  if (sdk.isInitialized())
    sdk.activateApp();
  else
    engine.log("Failed to Initialize the Facebook SDK");
}

void FBInit::gameShown(Engine& engine, bool isGameShown) {
  engine.setTimeScale(isGameShown ? 1.0f : 0.0f);
}

void FBInit::reflect(TypeBuilder<FBInit>& t) {
  t.op("InitCallback", &FBInit::InitCallback).op("OnHideGame", &FBInit::OnHideGame);
}

void GAInit::onCreate() {
  engine().analytics().progression().initialize();
}

}  // namespace swell
