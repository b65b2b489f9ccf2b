// Goal zones filled by real overlaps and contacts, and only by the wanted tag.
#include <gtest/gtest.h>

#include "game/check_box.h"
#include "support/test_engine.h"

namespace swell {
namespace {

// One zone and crate set-up; fills is the answer expected from IsTrigger() once the crate has come
// down.
struct Case {
  const char* name;
  bool usingTrigger, usingCollision;
  bool zoneIsTrigger;
  const char* fallingTag;
  bool fills;
};

TEST(GoalZone, FillsOnlyByItsOwnWayAndTheWantedTag) {
  // The zone fills when exactly one way is on, its collider is of the matching kind and the crate
  // has the wanted tag. With both ways on, even a tagged crate entering a volume leaves it
  // unfilled.
  const Case cases[] = {
      {"trigger, tagged", true, false, true, "Goal", true},
      {"trigger, wrong tag", true, false, true, "Other", false},
      {"trigger zone touched as a solid", true, false, false, "Goal", false},
      {"collision, tagged", false, true, false, "Goal", true},
      {"collision, wrong tag", false, true, false, "Other", false},
      {"collision zone entered as a volume", false, true, true, "Goal", false},
      {"both ways on", true, true, true, "Goal", false},
      {"neither way on", false, false, true, "Goal", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestEngine e;
    // The flags are spliced in as bare JSON literals, so the cases differ only in these three
    // values and the crate's tag.
    std::string scene = std::string(R"({"objects": [
      {"name": "Zone", "scale": [4, 1, 4], "components": [{"type": "BoxCollider", "isTrigger": )") +
                        (c.zoneIsTrigger ? "true" : "false") + R"(},
        {"type": "CheckBox", "usingTrigger": )" +
                        (c.usingTrigger ? "true" : "false") + R"(, "usingCollision": )" +
                        (c.usingCollision ? "true" : "false") +
                        R"(, "objectWithTag": "Goal"}]},
      {"name": "Crate", "tag": ")" +
                        c.fallingTag + R"(", "position": [0, 3, 0],
        "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}]})";
    std::string error;
    ASSERT_TRUE(test::loadSceneText(*e, scene, error)) << error;
    // Time for the crate to fall from y = 3 and reach the zone; too short a run would let the
    // cases expecting false pass with nothing having touched.
    e.frames(90);
    auto* zone = e->scene().findObjectOfType<CheckBox>();
    // IsTrigger() reports whether the zone has been filled, not the collider's isTrigger setting:
    // a solid zone gives true in the "collision, tagged" case.
    EXPECT_EQ(zone->IsTrigger(), c.fills);
  }
}

// The Rigidbody sits on Vehicle and its collider on the child Shell. Exactly one of the two
// carries the wanted tag each time, so reading the wrong one would flip both results.
TEST(GoalZone, ACollisionZoneReadsTheTagOfTheBodyNotOfTheColliderOnItsChild) {
  for (bool tagOnBody : {true, false}) {
    SCOPED_TRACE(tagOnBody ? "tagged body, untagged collider" : "untagged body, tagged collider");
    test::TestEngine e;
    std::string bodyTag = tagOnBody ? "Goal" : "Untagged",
                shellTag = tagOnBody ? "Untagged" : "Goal";
    ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [
      {"name": "Zone", "scale": [4, 1, 4], "components": [{"type": "BoxCollider"},
        {"type": "CheckBox", "usingCollision": true, "objectWithTag": "Goal"}]},
      {"name": "Vehicle", "tag": ")" + bodyTag +
                                            R"(", "position": [0, 3, 0],
        "components": [{"type": "Rigidbody"}],
        "children": [{"name": "Shell", "tag": ")" +
                                            shellTag + R"(",
          "components": [{"type": "BoxCollider"}]}]}]})"));
    e.frames(90);
    EXPECT_EQ(e->scene().findObjectOfType<CheckBox>()->IsTrigger(), tagOnBody);
  }
}

TEST(GoalZone, StaysFilledAfterTheObjectLeaves) {
  test::TestEngine e;
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [
    {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true},
      {"type": "CheckBox", "usingTrigger": true, "objectWithTag": "Goal"}]},
    {"name": "Crate", "tag": "Goal", "position": [0, 3, 0], "components": [{"type": "Rigidbody"}, {"type": "BoxCollider"}]}
  ]})"));
  e.frames(120);  // falls through the volume and on, there being no floor
  // Shows that the crate, dropped from y = 3, is by now well below the zone at the origin, so the
  // next check is about a fill that lasted.
  EXPECT_LT(e->scene().findByPath("Crate")->position().y, -5.0f);
  EXPECT_TRUE(e->scene().findObjectOfType<CheckBox>()->IsTrigger());
}

}  // namespace
}  // namespace swell
