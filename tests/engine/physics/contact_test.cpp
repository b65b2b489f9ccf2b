// Contact reports: begin, lasts and end, to whom they go, what they say, and what happens when
// hooks or code take colliders away while they touch.
#include <cmath>
#include <stdexcept>

#include "engine/physics/sphere_collider.h"
#include "physics_test_support.h"

namespace swell::test {
namespace {

using ContactTest = PhysicsTest;

TEST_F(ContactTest, BoxDroppedOnFloorBeginsLastsWhileRestingAndEndsWhenLifted) {
  SceneObject& ground = floor();
  SceneObject& crate = box("Box", Vec3(0, 2, 0));
  listen(ground);
  listen(crate);
  steps(200);  // lands after half a second, then rests (and falls asleep) for the rest

  EXPECT_NEAR(crate.position().y, 0.5f, 0.02f);
  ASSERT_EQ(count("Box", "begin"), 1);
  const Report& begin = *first("Box", "begin");
  // Fell 1.5 m: the impact speed is sqrt(2 g h), the floor coming up at it.
  float fall = std::sqrt(2.0f * 9.81f * 1.5f);
  EXPECT_NEAR(begin.collision.relativeVelocity.y, fall, 0.3f);
  EXPECT_NEAR(std::hypot(begin.collision.relativeVelocity.x, begin.collision.relativeVelocity.z), 0,
              1e-3);
  EXPECT_EQ(begin.collision.object.get(), &ground);
  EXPECT_FALSE(begin.collision.rigidbody);
  EXPECT_EQ(begin.collision.thisCollider.get(), crate.getComponent<BoxCollider>());
  ASSERT_FALSE(begin.collision.contacts.empty());
  for (auto& p : begin.collision.contacts) {
    EXPECT_NEAR(p.normal.y, 1.0f, 1e-3f);  // from the floor towards the box
    EXPECT_NEAR(p.point.y, 0.0f, 0.15f);
  }
  // Every step after the begin reports that it lasts, asleep or not.
  EXPECT_EQ(count("Box", "stay"), int(200 - begin.frame));

  // The floor hears the same contact from its side.
  const Report& heard = *first("Floor", "begin");
  EXPECT_EQ(heard.frame, begin.frame);
  EXPECT_EQ(heard.collision.rigidbody.get(), &body(crate));
  EXPECT_EQ(heard.collision.object.get(), &crate);
  EXPECT_NEAR(heard.collision.relativeVelocity.y, -fall, 0.3f);
  EXPECT_NEAR(heard.collision.contacts.front().normal.y, -1.0f, 1e-3f);

  crate.setPosition(Vec3(0, 5, 0));  // lifted away by code
  steps(3);
  EXPECT_EQ(story("Box"), (Lines{"begin Floor", "stay Floor", "end Floor"}));
  EXPECT_EQ(story("Floor"), (Lines{"begin Box", "stay Box", "end Box"}));
}

TEST_F(ContactTest, ReportsReachTheColliderObjectAndItsBodyObject) {
  listen(floor());
  SceneObject& figure = scene().createObject("Figure");
  figure.setLocalPosition(Vec3(0, 1, 0));
  figure.addComponent<Rigidbody>();
  SceneObject& foot = box("Foot", Vec3(0, -0.25f, 0), Vec3(0.5f), 0.0f, &figure);
  listen(figure);
  listen(foot);
  steps(60);

  ASSERT_EQ(count("Figure", "begin"), 1);
  ASSERT_EQ(count("Foot", "begin"), 1);
  // The floor sees the part that touched it, and reports the body's object for it.
  const Report& heard = *first("Floor", "begin");
  EXPECT_EQ(heard.other, "Foot");
  EXPECT_EQ(heard.collision.object.get(), &figure);
  EXPECT_EQ(heard.collision.rigidbody.get(), &body(figure));
  EXPECT_EQ(first("Figure", "begin")->collision.thisCollider.get(),
            foot.getComponent<BoxCollider>());
}

TEST_F(ContactTest, ColliderDisabledWhileTouchingEnds) {
  SceneObject& ground = floor();
  SceneObject& crate = box("Box", Vec3(0, 0.5f, 0));
  listen(ground);
  listen(crate);
  steps(5);
  crate.getComponent<BoxCollider>()->setEnabled(false);
  steps(20);
  EXPECT_EQ(story("Box"), (Lines{"begin Floor", "stay Floor", "end Floor"}));
  EXPECT_EQ(story("Floor"), (Lines{"begin Box", "stay Box", "end Box"}));
  EXPECT_LT(crate.position().y, 0.0f);  // nothing holds it up any more
}

TEST_F(ContactTest, DestroyedWhileTouchingEndsWithTheOtherSideGone) {
  SceneObject& ground = floor();
  SceneObject& crate = box("Box", Vec3(0, 0.5f, 0));
  listen(ground);
  listen(crate);
  steps(5);
  scene().destroy(crate);  // at the end of the next frame
  steps(3);
  EXPECT_EQ(story("Floor"), (Lines{"begin Box", "stay Box", "end "}));
  EXPECT_FALSE(reports.back().collision.collider);
  EXPECT_EQ(count("Box", "end"), 0);  // its own listener went with it
}

TEST_F(ContactTest, TheBodyObjectHearsTheEndWhenAPartOrTheBodyLeaves) {
  listen(floor());
  enum Leave { PartDisabled, BodyDestroyed, SensorPartDisabled };
  struct Case {
    std::string name;
    Leave leave;
    Lines story;
  };
  const Case cases[] = {
      {"PartOff", PartDisabled, {"begin Floor", "stay Floor", "end Floor"}},
      {"BodyGone", BodyDestroyed, {"begin Floor", "stay Floor", "end Floor"}},
      {"SensorOff", SensorPartDisabled, {"enter Floor", "inside Floor", "exit Floor"}},
  };
  float x = -10.0f;
  for (const Case& c : cases) {
    // A body on one object, the part that touches on a child: reports reach both.
    SceneObject& figure = scene().createObject(c.name);
    figure.setLocalPosition(Vec3(x += 5.0f, 0.5f, 0));
    figure.addComponent<Rigidbody>();
    listen(figure);
    SceneObject& part = box(c.name + "Part", Vec3(0, -0.25f, 0), Vec3(0.5f), 0.0f, &figure);
    if (c.leave == SensorPartDisabled) {
      part.getComponent<BoxCollider>()->setIsTrigger(true);
      part.setLocalPosition(Vec3(0, -0.5f, 0));  // in the floor
      body(figure).setUseGravity(false);
    }
  }
  steps(5);
  for (const Case& c : cases) {
    SceneObject& figure = *scene().findByPath(c.name);
    if (c.leave == BodyDestroyed)
      scene().destroyImmediate(body(figure));
    else
      scene()
          .findByPath(c.name + "/" + c.name + "Part")
          ->getComponent<BoxCollider>()
          ->setEnabled(false);
  }
  steps(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(story(c.name), c.story);
    if (c.leave == SensorPartDisabled) continue;
    // The floor's end names the body's object, as its begin did, and the body while it lives.
    const Report* end = nullptr;
    for (auto& r : reports)
      if (r.receiver == "Floor" && r.kind == "end" && r.other == c.name + "Part") end = &r;
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->collision.object.get(), scene().findByPath(c.name));
    EXPECT_EQ(bool(end->collision.rigidbody), c.leave == PartDisabled);
  }
}

/// Destroys whatever it starts touching, at once.
class Crusher : public Component {
 public:
  void onContactBegin(const Collision& c) override { scene().destroyImmediate(*c.object); }
};

TEST_F(ContactTest, HookDestroyingTheOtherSideMidDeliveryIsSafe) {
  TypeRegistry::global().add<Crusher>("TestCrusher");
  SceneObject& ground = floor();
  listen(ground);
  ground.addComponent<Crusher>();
  SceneObject& a = box("A", Vec3(-2, 0.5f, 0));
  SceneObject& b = box("B", Vec3(2, 0.5f, 0));
  listen(a);
  listen(b);
  steps(3);
  // Both begins were in one delivery; the floor's side is told first and destroys each box
  // before its own side hears anything. Each then owes the floor an end.
  EXPECT_EQ(story("Floor"), (Lines{"begin A", "begin B", "end ", "end "}));
  EXPECT_EQ(story("A"), Lines{});
  EXPECT_EQ(story("B"), Lines{});
}

/// Destroys whatever it starts touching and frees its memory there and then, instead of at the
/// end of the frame.
class Shredder : public Component {
 public:
  void onContactBegin(const Collision& c) override {
    scene().destroyImmediate(*c.object);
    scene().reclaim();
  }
};

TEST_F(ContactTest, ColliderWhoseMemoryIsGoneBeforeItsEndIsToldIsNeverFollowed) {
  TypeRegistry::global().add<Shredder>("TestShredder");
  struct Case {
    std::string name;
    bool byHook;  // else destroyed and freed by code between two steps
    Lines floorStory;
    Lines boxStory;
  };
  const Case cases[] = {
      // The box's own object lives on and hears the end through its body.
      {"Between",
       false,
       {"begin BetweenBox", "stay BetweenBox", "end "},
       {"begin BetweenFloor", "stay BetweenFloor", "end BetweenFloor"}},
      // The floor's side is told first; the box's side of the same begin is never told.
      {"ByHook", true, {"begin ByHookBox", "end "}, {}},
  };
  float x = -20.0f;
  for (const Case& c : cases) {
    listen(box(c.name + "Floor", Vec3(x += 15.0f, -0.5f, 0), Vec3(10, 1, 10), 0.0f));
    if (c.byHook) scene().findByPath(c.name + "Floor")->addComponent<Shredder>();
    listen(box(c.name + "Box", Vec3(x, 0.5f, 0)));
  }
  steps(3);
  SceneObject& between = *scene().findByPath("BetweenBox");
  scene().destroyImmediate(*between.getComponent<BoxCollider>());
  scene().reclaim();
  steps(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(story(c.name + "Floor"), c.floorStory);
    EXPECT_EQ(story(c.name + "Box"), c.boxStory);
    const Report* end = first(c.name + "Floor", "end");
    ASSERT_NE(end, nullptr);
    EXPECT_FALSE(end->collision.collider);
  }
}

/// Throws from the next lasting contact it hears once armed, as a faulty hook of the game might.
class Thrower : public Component {
 public:
  bool armed = false;
  void onContactStay(const Collision&) override {
    if (!armed) return;
    armed = false;
    throw std::runtime_error("hook failed");
  }
};

TEST_F(ContactTest, HookThatThrowsReachesTheCallerAndLaterReportsStillFlow) {
  TypeRegistry::global().add<Thrower>("TestThrower");
  SceneObject& ground = floor();
  Thrower& thrower = ground.addComponent<Thrower>();
  listen(ground);
  SceneObject& a = box("A", Vec3(-2, 0.5f, 0));
  SceneObject& b = box("B", Vec3(2, 0.5f, 0));
  listen(a);
  listen(b);
  steps(3);
  // In the next step's reports the floor's lasting contact with A (which joined first) comes
  // before its end with B, lifted away; the floor's hook throws on A's.
  thrower.armed = true;
  b.setPosition(Vec3(2, 5, 0));
  EXPECT_THROW(e->frame(0.02), std::runtime_error);
  EXPECT_FALSE(e->time().inPhysicsStep);  // and the frame's clock is its own again
  // A frame too short for a physics step: what ends in it is told by the frame's end, and B's
  // end that the throw cut off with it.
  scene().destroyImmediate(a);
  e->frame(0.001);
  EXPECT_EQ(story("B"), (Lines{"begin Floor", "stay Floor", "end Floor"}));
  EXPECT_EQ(count("Floor", "end"), 2);
  // B falls back onto the floor: a new begin, heard by both sides.
  steps(100);
  EXPECT_EQ(story("B"),
            (Lines{"begin Floor", "stay Floor", "end Floor", "begin Floor", "stay Floor"}));
  EXPECT_EQ(count("Floor", "begin"), 3);
}

TEST_F(ContactTest, IgnoredPairsPassThroughEachOtherBothWays) {
  SceneObject& ground = floor();
  SceneObject& ghost = box("Ghost", Vec3(0, 2, 0));
  listen(ghost);
  auto& floorShape = *ground.getComponent<BoxCollider>();
  auto& ghostShape = *ghost.getComponent<BoxCollider>();
  physics().ignoreCollision(floorShape, ghostShape);
  EXPECT_TRUE(physics().isIgnoringCollision(ghostShape, floorShape));
  steps(60);
  EXPECT_LT(ghost.position().y, -1.0f);
  EXPECT_EQ(count("Ghost", "begin"), 0);
}

TEST_F(ContactTest, IgnoringOnePartOfACompoundBodyLetsTheOtherPartsCollide) {
  SceneObject& ground = floor();
  auto drop = [&](const std::string& name, float x, bool ignoreLow) {
    SceneObject& stack = scene().createObject(name);
    stack.setLocalPosition(Vec3(x, 3, 0));
    stack.addComponent<Rigidbody>().setConstraints(kFreezeRotation);
    SceneObject& low = box("Low", Vec3(0, -0.5f, 0), Vec3(1.0f), 0.0f, &stack);
    box("High", Vec3(0, 0.5f, 0), Vec3(1.0f), 0.0f, &stack);
    if (ignoreLow)
      physics().ignoreCollision(*low.getComponent<BoxCollider>(),
                                *ground.getComponent<BoxCollider>());
    return &stack;
  };
  SceneObject* plain = drop("Plain", -3, false);
  SceneObject* halfGhost = drop("HalfGhost", 3, true);
  steps(150);
  EXPECT_NEAR(plain->position().y, 1.0f, 0.03f);      // rests on its low part
  EXPECT_NEAR(halfGhost->position().y, 0.0f, 0.03f);  // low part sunk, high part on the floor
}

TEST_F(ContactTest, BoxThatGrowsStartsTouchingAWallBecauseItGrew) {
  SceneObject& wall = box("Wall", Vec3(2, 0, 0), Vec3(1.0f), 0.0f);  // its face at x = 1.5
  SceneObject& grower = box("Grower", Vec3(0, 0, 0));
  body(grower).setUseGravity(false);
  listen(grower);
  (void)wall;
  int touchedAt = -1;
  for (int i = 1; i <= 30 && touchedAt < 0; ++i) {
    grower.setLocalScale(
        Vec3(1.0f + 0.1f * float(i), 1.0f, 1.0f));  // the face reaches x = 1.5 at i = 20
    steps(1);
    if (count("Grower", "begin")) touchedAt = i;
  }
  EXPECT_GE(touchedAt, 20);
  EXPECT_LE(touchedAt, 21);
  EXPECT_EQ(first("Grower", "begin")->other, "Wall");
}

TEST_F(ContactTest, SameSceneGivesTheSameReportsAndPosesEveryRun) {
  auto run = [](std::vector<std::string>& trace) {
    TestEngine engine;
    std::vector<Report> heard;
    Sink<Report>::Scope listening{g_reports, heard};
    Scene& s = engine->scene();
    SceneObject& ground = s.createObject("Floor");
    ground.setLocalPosition(Vec3(0, -0.5f, 0));
    ground.addComponent<BoxCollider>().setSize(Vec3(20, 1, 20));
    for (int i = 0; i < 12; ++i) {
      SceneObject& o = s.createObject("B" + std::to_string(i));
      o.setLocalPosition(Vec3(0.13f * float(i % 3), 1.0f + 1.1f * float(i), 0.07f * float(i % 2)));
      o.setLocalEulerAngles(Vec3(0, 17.0f * float(i), 0));
      o.addComponent<Rigidbody>();
      if (i % 2)
        o.addComponent<BoxCollider>();
      else
        o.addComponent<SphereCollider>();
      o.addComponent<Listener>();
    }
    for (int f = 0; f < 150; ++f) engine->frame(0.02);
    for (auto& r : heard) trace.push_back(std::to_string(r.frame) + r.receiver + r.kind + r.other);
    s.visit([&](SceneObject& o) {
      Vec3 p = o.position();
      char buf[96];
      std::snprintf(buf, sizeof buf, "%s %a %a %a", o.name().c_str(), p.x, p.y, p.z);
      trace.push_back(buf);
      return true;
    });
  };
  std::vector<std::string> first, second;
  run(first);
  run(second);
  EXPECT_GT(first.size(), 100u);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace swell::test
