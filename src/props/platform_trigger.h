// A platform held in place until something large enough, with the right tag, enters this
// object's trigger volume. It then lets the platform go, may kill the runner a moment later, and
// tells every listener, whatever level it belongs to, the scale of what set it off. There is no
// latch: every qualifying entry does it all again.
#pragma once

#include <string>

#include "engine/objects/component.h"
#include "engine/objects/event.h"
#include "engine/reflection/registry.h"
#include "props/runner.h"

namespace swell {

class Rigidbody;

class PlatformTrigger : public Component {
 public:
  enum class type : int32_t { kinematic = 0, unconstraint = 1 };

  // Settings.
  Ref<Rigidbody> platform;
  /// How the platform is held: kinematic from the first frame, or by the level data's
  /// constraints; and so how it is let go.
  type rigidType = type::kinematic;
  /// Compared by length with the entering object's local scale.
  Vec3 sizeToTrigger{0.0f};
  std::string triggerTag;
  /// Kill `player` shortly after each release.
  bool forPlayer = false;
  Ref<Runner> player;

  /// Raised after every release by any platform trigger, with the local scale of the object
  /// that entered. Class-wide: it outlives levels, so its subscribers leave it when destroyed.
  static Event<Vec3>& triggered();

  /// Gives the platform time to drop away from under the runner before it dies.
  Routine PlayerDead();

  void onStart() override;
  void onTriggerEnter(Collider& other) override;
  /// Its threshold by its volume, and by each object it would take (the tag, a solid shape):
  /// that object's size against it and how much more sets it off.
  void debugDraw(DebugDraw& draw) const override;
  static void reflect(TypeBuilder<PlatformTrigger>& t);
};

template <>
struct EnumNames<PlatformTrigger::type> {
  static constexpr std::pair<PlatformTrigger::type, const char*> values[] = {
      {PlatformTrigger::type::kinematic, "kinematic"},
      {PlatformTrigger::type::unconstraint, "unconstraint"}};
};

}  // namespace swell
