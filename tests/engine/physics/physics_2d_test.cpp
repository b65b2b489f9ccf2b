// The 2D world: bodies fall on the x-y plane, keep their z, and a contact's begin reaches both
// sides' objects and their bodies' objects.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/box_collider_2d.h"
#include "engine/physics/circle_collider_2d.h"
#include "engine/physics/collider_2d.h"
#include "engine/physics/collision_2d.h"
#include "engine/physics/rigidbody_2d.h"
#include "support/sink.h"
#include "support/test_engine.h"

namespace swell::test {
namespace {

// One record per begin heard. The whole Collision2D is kept by value, so the test can compare
// normals, velocities and handles after the frames have run.
struct Begin2D {
  std::string receiver;
  std::string other;
  Collision2D collision;
};
// The level loader creates the listeners by type name, so they can't be handed the test's vector.
// They push here, and the Scope in the test ties this sink to its local vector.
test::Sink<Begin2D> g_begins;

// Notes the name of the other collider's own object, which may be a child of the body's object.
// That is how the test tells Rim from Coin.
class Listener2D : public Component {
 public:
  void onContactBegin2D(const Collision2D& c) override {
    g_begins.push({object().name(), c.collider->object().name(), c});
  }
};

TEST(Physics2DTest, CoinDroppedOnAFloorLandsAndBothSidesHearTheBegin) {
  // Must come before the load, since the level data names this type.
  TypeRegistry::global().add<Listener2D>("TestListener2D");
  std::vector<Begin2D> begins;
  TestEngine e;
  test::Sink<Begin2D>::Scope listening{g_begins, begins};
  std::string error;
  ASSERT_TRUE(loadSceneText(*e, R"({"objects": [
    {"name": "Floor", "position": [0, -0.5, 3],
     "components": [{"type": "BoxCollider2D", "size": [20, 1]}, {"type": "TestListener2D"}]},
    {"name": "Coin", "position": [0, 3, 3],
     "components": [{"type": "Rigidbody2D", "mass": 0.1}, {"type": "TestListener2D"}],
     "children": [{"name": "Rim", "components": [
       {"type": "CircleCollider2D", "radius": 0.5}, {"type": "TestListener2D"}]}]}]})",
                            error))
      << error;
  // Two seconds in all. The 2.5 m fall takes about 0.71 s, which leaves the rest for settling.
  for (int i = 0; i < 100; ++i) e->frame(0.02);

  SceneObject& coin = *e->scene().findByPath("Coin");
  // The floor's centre is at -0.5 and it is 1 high, so its top is at 0 and a rim of radius 0.5
  // rests with its centre at 0.5.
  EXPECT_NEAR(coin.position().y, 0.5f, 0.02f);
  EXPECT_FLOAT_EQ(coin.position().z, 3.0f);
  auto heardBy = [&](const std::string& receiver) -> const Begin2D* {
    for (auto& b : begins)
      if (b.receiver == receiver) return &b;
    return nullptr;
  };
  ASSERT_EQ(begins.size(), 3u);  // the rim, the coin's body object, the floor: once each
  // Stops the test here if a side heard nothing, because the lines below dereference these
  // pointers.
  ASSERT_TRUE(heardBy("Floor") && heardBy("Rim") && heardBy("Coin"));
  const Collision2D& floorSide = heardBy("Floor")->collision;
  EXPECT_EQ(heardBy("Floor")->other, "Rim");
  // The collider is the rim's, but the object reported is the one that holds the body.
  EXPECT_EQ(floorSide.object.get(), &coin);
  EXPECT_EQ(floorSide.rigidbody.get(), coin.getComponent<Rigidbody2D>());
  // The normal points from the other collider towards the receiver: down for the floor, up for the
  // rim.
  EXPECT_NEAR(floorSide.normal.y, -1.0f, 1e-3f);
  const Collision2D& rim = heardBy("Rim")->collision;
  EXPECT_EQ(heardBy("Coin")->other, "Floor");
  // The floor has no Rigidbody2D, so the handle is empty.
  EXPECT_FALSE(rim.rigidbody);
  EXPECT_NEAR(rim.normal.y, 1.0f, 1e-3f);
  // Fell 2.5 m before touching: the floor came up at sqrt(2 g h).
  EXPECT_NEAR(rim.relativeVelocity.y, std::sqrt(2.0f * 9.81f * 2.5f), 0.3f);
}

TEST(Physics2DTest, BodyMovedByCodeAsItsShapeChangesGoesWhereItWasPut) {
  struct Case {
    const char* name;
    void (*change)(SceneObject&);
  };
  const Case cases[] = {
      {"scaled", [](SceneObject& o) { o.setLocalScale(Vec3(2.0f)); }},
      {"given a collider", [](SceneObject& o) { o.addComponent<BoxCollider2D>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEngine e;
    SceneObject& coin = e->scene().createObject("Coin");
    coin.setLocalPosition(Vec3(0, 5, 3));
    // Without gravity, only the moves made by code can change the pose.
    coin.addComponent<Rigidbody2D>().setGravityScale(0.0f);
    coin.addComponent<CircleCollider2D>();
    // Lets the body run at its first place, so there is an old pose it could wrongly return to.
    e->frame(0.02);
    coin.setPosition(Vec3(7, 4, 3));
    coin.setRotation(angleAxis(30, Vec3(0, 0, 1)));
    // Changes the shape while the new pose has not yet been through a frame; the next frame has to
    // take up both.
    c.change(coin);
    e->frame(0.02);
    EXPECT_NEAR(coin.position().x, 7.0f, 1e-4f);
    EXPECT_NEAR(coin.position().y, 4.0f, 1e-4f);
    // A quaternion and its negative are the same rotation, hence the absolute value.
    EXPECT_NEAR(std::fabs(glm::dot(coin.rotation(), angleAxis(30, Vec3(0, 0, 1)))), 1.0f, 1e-5f);
  }
}

}  // namespace
}  // namespace swell::test
