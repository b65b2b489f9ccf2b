// A lose rule: the level is lost when it is still unwon `delay` seconds after the last thing in
// it moved. Something moves while a body of the level (the rule's object and everything below
// it, bullets and debris the level gains included) is awake and dynamic and goes faster than
// `minSpeed` (or turns faster than `minAngularSpeed`), or while the finger is held, since a hold
// may yet grow something. Bodies that scripts or animations move (kinematic ones) do not count:
// a figure breathing on the spot has not moved anything. The clock runs in game time while the
// level is in play, so a pause or the level's start keeps it where it is.
#pragma once

#include <string>
#include <vector>

#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class LoseWhenStill : public Component {
 public:
  // Settings.
  /// Seconds of stillness that lose the level.
  float delay = 3.0f;
  /// The speeds below which a body is still, in the level's units per second and radians per
  /// second.
  float minSpeed = 0.05f;
  float minAngularSpeed = 0.2f;
  /// Bodies with these tags never count as moving: a cannon's endless shots, say, so that only
  /// the player's holds keep such a level going.
  std::vector<std::string> ignoredTags;

  // Run-time state.
  /// Seconds since something last moved.
  float stillFor = 0.0f;
  /// What moved last: a body's object, or "hold" for the finger.
  std::string lastMover;
  bool fired = false;

  void onLateUpdate() override;
  static void reflect(TypeBuilder<LoseWhenStill>& t);

 private:
  /// What moves this frame, or empty when all is still.
  std::string mover() const;
};

}  // namespace swell
