// The start-up of the two analytics SDKs, on creation. The social SDK's callbacks do nothing that
// needs the component, so they keep working after a scene load has replaced it: the SDK holds on
// to the callbacks it was first given.
#pragma once

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class Engine;

class FBInit : public Component {
 public:
  void onCreate() override;
  static void reflect(TypeBuilder<FBInit>& t);

 private:
  /// The social SDK finished initialising, well or not.
  void InitCallback();
  /// The SDK hid the game (false) or showed it again (true): game time stops or runs.
  void OnHideGame(bool isGameShown);

  static void initDone(Engine& engine);
  static void gameShown(Engine& engine, bool isGameShown);
};

class GAInit : public Component {
 public:
  void onCreate() override;
};

}  // namespace swell
