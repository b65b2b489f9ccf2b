// The physics components in level data: every field read and shown in dumps (velocities from
// the live body), and bad values refused with the file and the JSON pointer.
#include <algorithm>
#include <map>
#include <set>

#include "engine/physics/capsule_collider.h"
#include "engine/physics/cone_twist_joint.h"
#include "engine/physics/sphere_collider.h"
#include "engine/reflection/snapshot.h"
#include "physics_test_support.h"

namespace swell::test {
namespace {

using PhysicsLevelDataTest = PhysicsTest;

// Loads one object set that uses all ten component types, spot-checks some values through getters,
// compares the field names in each dump with a table, and last checks that a dumped velocity
// follows the simulation.
TEST_F(PhysicsLevelDataTest, EveryComponentReadsAndDumpsItsFields) {
  std::string error;
  ASSERT_TRUE(loadSceneText(*e, R"({"objects": [
    {"id": 1, "name": "Cart", "position": [0, 10, 0], "components": [
      {"type": "Rigidbody", "mass": 2.5, "drag": 0.5, "angularDrag": 0.25, "useGravity": false,
       "isKinematic": false, "constraints": 112, "velocity": [1, 2, 3], "angularVelocity": [0, 1, 0]},
      {"type": "BoxCollider", "center": [0, 0.5, 0], "size": [2, 1, 3], "isTrigger": false},
      {"type": "SphereCollider", "radius": 0.75, "enabled": false},
      {"type": "CapsuleCollider", "radius": 0.3, "height": 1.5, "direction": 2, "isTrigger": true},
      {"type": "HingeJoint", "anchor": [0, 1, 0], "axis": [0, 0, 1], "useLimits": true,
       "minAngle": -30, "maxAngle": 45},
      {"type": "ConeTwistJoint", "connectedBody": {"ref": 1}, "swingAxis": [0, 0, 1],
       "swingSpan1": 20, "swingSpan2": 25, "twistSpan": 5},
      {"type": "FixedJoint", "enableCollision": true}]},
    {"name": "Free", "components": [
      {"type": "Rigidbody", "drag": 0.5, "useGravity": false, "velocity": [1, 2, 3]},
      {"type": "BoxCollider"}]},
    {"name": "Sprite", "components": [
      {"type": "Rigidbody2D", "mass": 3, "drag": 1, "angularDrag": 2, "gravityScale": 0.5,
       "isKinematic": true, "velocity": [1, 0], "angularVelocity": 2},
      {"type": "BoxCollider2D", "offset": [0.5, 0], "size": [2, 1], "isTrigger": true},
      {"type": "CircleCollider2D", "radius": 0.25}]}]})",
                            error))
      << error;
  SceneObject& cart = *scene().findByPath("Cart");
  Rigidbody& rb = body(cart);
  EXPECT_FLOAT_EQ(rb.mass(), 2.5f);
  // 112 is 16 + 32 + 64, and has to load as the same bits as kFreezeRotation.
  EXPECT_EQ(rb.constraints(), int(kFreezeRotation));
  EXPECT_FALSE(cart.getComponent<SphereCollider>()->enabled());
  EXPECT_EQ(cart.getComponent<CapsuleCollider>()->direction(), 2);
  // The joint's reference is the number 1, the id of the Cart itself, so it resolves to the body
  // beside it.
  EXPECT_EQ(cart.getComponent<ConeTwistJoint>()->connectedBody(), &rb);

  // The exact field names each type must dump, inherited ones included. A field added to or
  // dropped from a component fails the comparison until this table agrees. The "enabled" set on
  // the sphere in the level data is not among the dumped fields.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"Rigidbody",
       {"mass", "drag", "angularDrag", "useGravity", "isKinematic", "constraints", "velocity",
        "angularVelocity", "posedByAnimation"}},
      {"BoxCollider", {"center", "isTrigger", "size"}},
      {"SphereCollider", {"center", "isTrigger", "radius"}},
      {"CapsuleCollider", {"center", "isTrigger", "radius", "height", "direction"}},
      {"HingeJoint",
       {"connectedBody", "anchor", "axis", "enableCollision", "useLimits", "minAngle", "maxAngle"}},
      {"ConeTwistJoint",
       {"connectedBody", "anchor", "axis", "enableCollision", "swingAxis", "swingSpan1",
        "swingSpan2", "twistSpan"}},
      {"FixedJoint", {"connectedBody", "anchor", "axis", "enableCollision"}},
      {"Rigidbody2D",
       {"mass", "drag", "angularDrag", "gravityScale", "isKinematic", "velocity",
        "angularVelocity"}},
      {"BoxCollider2D", {"offset", "isTrigger", "size"}},
      {"CircleCollider2D", {"offset", "isTrigger", "radius"}},
  };
  // Collects the types really compared. Without it, a type that never turned up in the scene would
  // pass unnoticed.
  std::set<std::string> seen;
  scene().visit([&](SceneObject& o) {
    for (auto& c : o.components()) {
      Json dump = snapshotComponent(*c);
      auto it = expected.find(dump["type"].get<std::string>());
      // Component types outside the table are passed over, not failed.
      if (it == expected.end()) continue;
      seen.insert(it->first);
      std::vector<std::string> keys;
      for (auto& [k, v] : dump["fields"].items()) keys.push_back(k);
      std::vector<std::string> want = it->second;
      // Both lists are sorted, so only the set of names counts and not the order of the fields.
      std::sort(keys.begin(), keys.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(keys, want) << it->first;
    }
    // Keeps the visit going, so that the components on all three objects are reached.
    return true;
  });
  EXPECT_EQ(seen.size(), expected.size());

  // The dump reads the live body: the velocity it has now, not the one it was given.
  Rigidbody& free = body(*scene().findByPath("Free"));
  // Adds 10 m/s along z whatever the mass, on top of the authored 3, which makes 13 before drag.
  free.addForce(Vec3(0, 0, 10), ForceMode::VelocityChange);
  steps(1);
  Json fields = snapshotComponent(free)["fields"];
  // One step of 0.02 s with drag 0.5 divides the speed by 1 + 0.5 * 0.02 = 1.01, so 13 becomes
  // about 12.87. A dump of the authored value would show 3.
  EXPECT_NEAR(fields["velocity"][2].get<float>(), 13.0f / (1.0f + 0.5f * 0.02f), 1e-3f);
  EXPECT_NEAR(fields["velocity"][2].get<float>(), free.velocity().z, 1e-6f);
}

// Each case loads a scene of one object with one component and one bad field, then looks for the
// file, the place and the reason in the error text.
TEST_F(PhysicsLevelDataTest, BadValuesFailTheLoadNamingFileAndPointer) {
  struct Case {
    const char* component;
    const char* field;
    // Raw JSON text, pasted in unquoted. That lets a case give a number, an array, an object or a
    // boolean, but a string value would need its own quotes.
    const char* value;
    const char* message;
  };
  // Covers numbers out of range, an array of the wrong length, a value of the wrong type and a
  // reference to an id that no object has.
  const Case cases[] = {
      {"Rigidbody", "mass", "0", "must be above 0"},
      {"Rigidbody", "drag", "-1", "must not be negative"},
      {"Rigidbody", "constraints", "3", "freeze position"},
      {"Rigidbody", "velocity", "[1, 2]", "expected [x, y, z]"},
      {"BoxCollider", "size", "[1, -1, 1]", "must not be negative"},
      {"SphereCollider", "radius", "-0.5", "must not be negative"},
      {"CapsuleCollider", "direction", "3", "expected 0 (x), 1 (y) or 2 (z)"},
      {"HingeJoint", "connectedBody", R"({"ref": "nobody"})", "dangling reference"},
      {"ConeTwistJoint", "twistSpan", "-5", "must not be negative"},
      {"Rigidbody2D", "mass", "-2", "must be above 0"},
      {"CircleCollider2D", "radius", "true", "expected a number"},
  };
  for (const Case& c : cases) {
    // The first case becomes {"objects": [{"name": "Thing", "components": [{"type": "Rigidbody",
    // "mass": 0}]}]}.
    std::string text = std::string(R"({"objects": [{"name": "Thing", "components": [{"type": ")") +
                       c.component + R"(", ")" + c.field + "\": " + c.value + "}]}]}";
    std::string error;
    EXPECT_FALSE(loadSceneText(*e, text, error)) << c.component << "." << c.field;
    EXPECT_NE(error.find("scene.json"), std::string::npos) << error;
    // For that case the pointer is /objects/0/components/0/mass. It is searched for as a
    // substring, so an error that points deeper inside the field passes too.
    EXPECT_NE(error.find(std::string("/objects/0/components/0/") + c.field), std::string::npos)
        << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // All the cases load into the same engine, so a "Thing" left behind by any refused load would be
  // counted here.
  EXPECT_EQ(scene().objectCount(), 0u);
}

}  // namespace
}  // namespace swell::test
