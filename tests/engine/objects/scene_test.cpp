// Scene objects: destruction at once and at the end of the frame, weak references, cloning,
// searches, reloads and the objects that survive them.
#include <gtest/gtest.h>

#include "engine/data/level_loader.h"
#include "engine/objects/event.h"
#include "engine/objects/scene.h"
#include "engine/reflection/registry.h"
#include "support/sink.h"
#include "support/test_engine.h"

namespace swell {
namespace {

test::Sink<std::string> g_log;

class Probe : public Component {
 public:
  int value = 0;
  Ref<SceneObject> other;
  Ref<Probe> peer;
  void onCreate() override { note("create"); }
  void onEnable() override { note("enable"); }
  void onStart() override { note("start"); }
  void onDisable() override { note("disable"); }
  void onDestroy() override { note("destroy"); }
  void note(const char* what) {
    g_log.push(object().name() + "." + what + "(" + std::to_string(value) + ")");
  }
  static void reflect(TypeBuilder<Probe>& t) {
    t.field("value", &Probe::value);
    t.field("other", &Probe::other);
    t.field("peer", &Probe::peer);
  }
};

/// Marks its object to survive reloads on creation, as the sound manager does.
class Keeper : public Component {
 public:
  void onCreate() override { scene().keepOnLoad(object()); }
};

/// Asks for another object's end-of-frame destruction from its own dying hooks.
class Chain : public Component {
 public:
  Ref<SceneObject> next;
  bool fromDestroy = false;  // from onDestroy; otherwise from onDisable
  void onDisable() override {
    if (!fromDestroy && next) scene().destroy(*next);
  }
  void onDestroy() override {
    if (fromDestroy && next) scene().destroy(*next);
  }
};

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TypeRegistry::global().add<Probe>("TestProbe");
    TypeRegistry::global().add<Keeper>("TestKeeper");
  }
  std::vector<std::string> take() {
    auto l = log;
    log.clear();
    return l;
  }
  std::vector<std::string> log;
  test::TestEngine e;
  test::Sink<std::string>::Scope listening{g_log, log};
};

using Lines = std::vector<std::string>;

TEST_F(SceneTest, DestroyAtEndOfFrameKeepsTheObjectUntilThen) {
  auto& o = e->scene().createObject("o");
  auto& p = o.addComponent<Probe>();
  Ref<Probe> ref(&p);
  e->frame(0.02);
  take();
  e->scene().destroy(o);
  EXPECT_TRUE(ref);  // still there in this frame
  EXPECT_EQ(e->scene().findObjectOfType<Probe>(), &p);
  e->frame(0.02);
  EXPECT_FALSE(ref);
  EXPECT_EQ(e->scene().findObjectOfType<Probe>(), nullptr);
  EXPECT_EQ(take(), (Lines{"o.disable(0)", "o.destroy(0)"}));
  EXPECT_TRUE(e->scene().roots().empty());
}

TEST_F(SceneTest, ADestroyAskedForByADyingObjectsHooksHappensInTheSamePass) {
  for (bool fromDestroy : {false, true}) {
    SCOPED_TRACE(fromDestroy ? "onDestroy" : "onDisable");
    auto& first = e->scene().createObject("first");
    auto& second = e->scene().createObject("second");
    auto& third = e->scene().createObject("third");
    auto& a = first.addComponent<Chain>();
    auto& b = second.addComponent<Chain>();
    a.next = &second;
    b.next = &third;
    a.fromDestroy = b.fromDestroy = fromDestroy;
    Ref<SceneObject> secondRef(&second), thirdRef(&third);
    e->frame(0.02);
    e->scene().destroy(first);
    e->frame(0.02);  // first, then second as first dies, then third as second dies
    EXPECT_FALSE(secondRef);
    EXPECT_FALSE(thirdRef);
    e->frame(0.02);
    EXPECT_TRUE(e->scene().roots().empty());
  }
}

TEST(Ref, UsingAnEmptyOneStopsTheGameNamingTheTypeAsWritten) {
  Ref<SceneObject> empty;
  EXPECT_DEATH(empty->name(), "^fatal: an empty reference to swell::SceneObject was used\n$");
}

TEST_F(SceneTest, DestroyAtOnceEmptiesReferencesAndRunsHooksTopDown) {
  auto& parent = e->scene().createObject("parent");
  parent.addComponent<Probe>();
  auto& child = e->scene().createObject("child", &parent);
  auto& cp = child.addComponent<Probe>();
  Ref<SceneObject> childRef(&child);
  Ref<Probe> probeRef(&cp);
  take();
  e->scene().destroyImmediate(parent);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(probeRef);
  EXPECT_EQ(probeRef.get(), nullptr);
  EXPECT_EQ(take(), (Lines{"parent.disable(0)", "child.disable(0)", "parent.destroy(0)",
                           "child.destroy(0)"}));
  e->frame(0.02);  // memory is reclaimed safely
  EXPECT_EQ(e->scene().objectCount(), 0u);
}

TEST_F(SceneTest, DelayedDestroyWaitsGameTime) {
  auto& o = e->scene().createObject("o");
  Ref<SceneObject> ref(&o);
  e->scene().destroy(o, 0.1);
  for (int i = 0; i < 4; ++i) e->frame(0.02);
  EXPECT_TRUE(ref);
  e->frame(0.02);
  EXPECT_FALSE(ref);
}

TEST_F(SceneTest, InactiveObjectsAreNotCreatedAndNotDestroyedWithHooks) {
  auto& o = e->scene().createObject("o");
  o.setActive(false);
  o.addComponent<Probe>();
  e->scene().destroyImmediate(o);
  EXPECT_TRUE(take().empty());  // never created, so no destroy hook either
}

TEST_F(SceneTest, DeactivationGivesOnlyTheDisableHook) {
  auto& o = e->scene().createObject("o");
  auto& child = e->scene().createObject("c", &o);
  child.addComponent<Probe>();
  e->frame(0.02);
  take();
  o.setActive(false);
  EXPECT_FALSE(child.activeInHierarchy());
  EXPECT_TRUE(child.activeSelf());
  for (int i = 0; i < 3; ++i) e->frame(0.02);
  EXPECT_EQ(take(), (Lines{"c.disable(0)"}));
  o.setActive(true);
  EXPECT_EQ(take(), (Lines{"c.enable(0)"}));
}

const char* kTemplate = R"({
  "name": "Crate",
  "position": [1, 2, 3],
  "components": [{"type": "TestProbe", "value": 7, "other": {"ref": "lid"}, "peer": {"ref": "lid"}}],
  "children": [{"id": "lid", "name": "Lid", "components": [{"type": "TestProbe", "value": 8}]}]
})";

TEST_F(SceneTest, CloneRunsCreationAndEnableHooksAtOnceAndStartsNextFrame) {
  test::TempDir dir;
  test::writeFile(dir.path, "prefabs/crate.json", kTemplate);
  test::TestEngine en({.assets = {dir.path}});
  std::string error;
  TemplateRef tpl = loadTemplate(*en, "prefabs/crate.json", error);
  ASSERT_TRUE(tpl) << error;
  take();
  SceneObject* a = instantiate(*en, *tpl);
  ASSERT_TRUE(a);
  // Every field and reference is in place before the first hook runs.
  EXPECT_EQ(take(),
            (Lines{"Crate.create(7)", "Crate.enable(7)", "Lid.create(8)", "Lid.enable(8)"}));
  SceneObject* b = instantiate(*en, *tpl, Vec3(0, 10, 0), angleAxis(90, {0, 1, 0}));
  take();
  auto* pa = a->getComponent<Probe>();
  auto* pb = b->getComponent<Probe>();
  // Each clone's references point into that clone.
  EXPECT_EQ(pa->other.get(), a->children()[0]);
  EXPECT_EQ(pb->other.get(), b->children()[0]);
  EXPECT_EQ(pb->peer.get(), b->children()[0]->getComponent<Probe>());
  EXPECT_EQ(a->position(), Vec3(1, 2, 3));
  EXPECT_EQ(b->position(), Vec3(0, 10, 0));
  en->frame(0.02);
  EXPECT_EQ(take().size(), 4u);  // four starts
}

TEST_F(SceneTest, ReloadRebuildsTheSceneButKeepsSurvivors) {
  const char* scene = R"({"objects": [
    {"name": "Manager", "components": [{"type": "TestKeeper"}, {"type": "TestProbe", "value": 1}]},
    {"name": "Level", "components": [{"type": "TestProbe", "value": 2}]}
  ]})";
  ASSERT_TRUE(test::loadSceneText(*e, scene));
  SceneObject* manager = e->scene().findByPath("Manager");
  SceneObject* level = e->scene().findByPath("Level");
  Ref<SceneObject> managerRef(manager), levelRef(level);
  level->getComponent<Probe>()->value = 99;
  e->frame(0.02);
  take();
  e->requestSceneReload();
  EXPECT_TRUE(levelRef);  // the reload happens at the end of the frame
  e->frame(0.02);
  EXPECT_TRUE(managerRef);
  EXPECT_FALSE(levelRef);
  // The survivor plus a fresh copy of everything from the stored definition.
  ASSERT_EQ(e->scene().roots().size(), 3u);
  auto probes = e->scene().findObjectsOfType<Probe>();
  ASSERT_EQ(probes.size(), 3u);
  EXPECT_EQ(probes[2]->value, 2);  // not the 99 written at run time
  auto l = take();
  EXPECT_EQ(l.front(), "Level.disable(99)");
}

TEST_F(SceneTest, SearchesFollowHierarchyOrderAndActivity) {
  auto& root = e->scene().createObject("root");
  auto& a = e->scene().createObject("a", &root);
  auto& b = e->scene().createObject("b", &root);
  auto& a1 = e->scene().createObject("a1", &a);
  auto& pb = b.addComponent<Probe>();
  auto& pa1 = a1.addComponent<Probe>();
  EXPECT_EQ(root.getComponentInChildren<Probe>(), &pa1);  // depth-first: a's subtree first
  a.setActive(false);
  EXPECT_EQ(root.getComponentInChildren<Probe>(), &pb);
  EXPECT_EQ(root.getComponentsInChildren<Probe>(true).size(), 2u);
  EXPECT_EQ(e->scene().findObjectsOfType<Probe>().size(), 1u);
  EXPECT_EQ(a1.getComponentInParent<Probe>(true), &pa1);
  EXPECT_EQ(e->scene().findByPath("root/a/a1"), &a1);
  EXPECT_EQ(a1.path(), "root/a/a1");
}

/// Destroys a component at once from its enable or disable hook, as a hook may.
class SelfDestroyer : public Component {
 public:
  bool onEnabling = true;
  Ref<Component> victim;  // empty: itself
  void onEnable() override {
    if (onEnabling) kill();
  }
  void onDisable() override {
    if (!onEnabling) kill();
  }
  void kill() {
    Component* c = victim ? victim.get() : this;
    scene().destroyImmediate(*c);
  }
};

TEST_F(SceneTest, ADestroyAtOnceDuringActivationSkipsNoSibling) {
  // Activation and deactivation walk the object's components in order while hooks run; a
  // component that one of them destroys must not shift the rest under the walk.
  for (bool enabling : {true, false}) {
    for (bool self : {true, false}) {
      SCOPED_TRACE(testing::Message() << "enabling " << enabling << ", self " << self);
      auto& o = e->scene().createObject("o");
      o.setActive(false);
      auto& first = o.addComponent<Probe>();
      auto& killer = o.addComponent<SelfDestroyer>();
      killer.onEnabling = enabling;
      if (!self) killer.victim = &first;
      auto& next = o.addComponent<Probe>();
      auto& last = o.addComponent<Probe>();
      if (!enabling) o.setActive(true);
      o.setActive(enabling);
      EXPECT_EQ(next.isActiveAndEnabled(), enabling);
      EXPECT_EQ(last.isActiveAndEnabled(), enabling);
      e->frame(0.02);
      EXPECT_EQ(o.getComponents<Probe>().size(), self ? 3u : 2u);
      e->scene().destroyImmediate(o);
    }
  }
}

TEST(Transform, WorldConventions) {
  test::TestEngine e;
  auto& o = e->scene().createObject("o");
  o.setRotation(angleAxis(90, {0, 1, 0}));
  EXPECT_NEAR(o.forward().x, 1.0f, 1e-6);  // +90 about y turns forward (z) to x
  o.setRotation(angleAxis(90, {0, 0, 1}));
  EXPECT_NEAR(o.right().y, 1.0f, 1e-6);  // +90 about z turns x to y

  o.setRotation(kIdentity);
  o.setPosition({0, 0, 0});
  o.lookAt({3, 0, 3});
  EXPECT_NEAR(o.forward().x, std::sqrt(0.5f), 1e-5);
  EXPECT_NEAR(o.up().y, 1.0f, 1e-5);
  EXPECT_NEAR(glm::dot(o.right(), glm::cross(Vec3(0, 1, 0), o.forward())), 1.0f, 1e-5);

  auto& p = e->scene().createObject("p");
  p.setPosition({1, 0, 0});
  p.rotateAround({0, 0, 0}, {0, 0, 1}, 90);
  EXPECT_NEAR(p.position().y, 1.0f, 1e-5);
  EXPECT_NEAR(p.position().x, 0.0f, 1e-5);

  Vec3 e1 = toEulerDegrees(fromEulerDegrees({30, -45, 10}));
  EXPECT_NEAR(e1.x, 30, 1e-3);
  EXPECT_NEAR(e1.y, -45, 1e-3);
  EXPECT_NEAR(e1.z, 10, 1e-3);
}

TEST(Transform, ReparentingKeepsOrDropsTheWorldPose) {
  test::TestEngine e;
  auto& parent = e->scene().createObject("parent");
  parent.setPosition({10, 0, 0});
  parent.setRotation(angleAxis(90, {0, 1, 0}));
  parent.setLocalScale({2, 2, 2});
  auto& child = e->scene().createObject("child");
  child.setPosition({10, 0, 5});
  child.setLocalScale({4, 4, 4});

  child.setParent(&parent, true);
  EXPECT_NEAR(glm::distance(child.position(), Vec3(10, 0, 5)), 0.0f, 1e-5);
  EXPECT_NEAR(child.lossyScale().x, 4.0f, 1e-5);
  EXPECT_NEAR(child.localScale().x, 2.0f, 1e-5);

  child.setParent(nullptr, true);
  EXPECT_NEAR(glm::distance(child.position(), Vec3(10, 0, 5)), 0.0f, 1e-5);

  child.setLocalPosition({0, 0, 1});
  child.setParent(&parent, false);  // local pose kept: now 2 units along the parent's forward
  EXPECT_NEAR(glm::distance(child.position(), Vec3(12, 0, 0)), 0.0f, 1e-5);
  EXPECT_EQ(parent.children().back(), &child);
  EXPECT_EQ(e->scene().roots().size(), 1u);

  // A zero-scaled parent must not poison positions set through it.
  parent.setLocalScale({0, 1, 1});
  child.setPosition({3, 4, 5});
  EXPECT_TRUE(isFinite(child.localPosition()));
}

struct Listener : Component {
  int calls = 0;
  void Heard(int) { ++calls; }
};

TEST(Event, RaiseWalksTheListAsItStoodAndIdentityUnsubscribes) {
  test::TestEngine e;
  Event<int> ev;
  std::vector<std::string> order;
  Listener& l = e->scene().createObject("l").addComponent<Listener>();
  ev.subscribe(&l, &Listener::Heard);
  int tokenA = 0, tokenB = 0;
  ev.subscribe(&tokenA, [&](int) {
    order.push_back("a");
    ev.subscribe(&tokenB, [&](int) { order.push_back("b"); });  // not heard in this raise
    ev.unsubscribe(&l, &Listener::Heard);  // it was already heard: it came first
  });
  ev.raise(1);
  EXPECT_EQ(order, (std::vector<std::string>{"a"}));
  EXPECT_EQ(l.calls, 1);
  order.clear();
  ev.raise(2);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(l.calls, 1);  // unsubscribed by identity
}

TEST(Event, ASubscriberDestroyedWithoutUnsubscribingIsNeverCalledAgain) {
  // Both ways a component subscribes: its own member, or a callable it owns.
  test::TestEngine e;
  Event<int> ev;
  int heardAfterDeath = 0;
  Listener& a = e->scene().createObject("a").addComponent<Listener>();
  Listener& b = e->scene().createObject("b").addComponent<Listener>();
  Listener& stays = e->scene().createObject("stays").addComponent<Listener>();
  ev.subscribe(&a, &Listener::Heard);
  ev.subscribe(&b, [&heardAfterDeath, &b](int) { heardAfterDeath += !b.alive(); });
  ev.subscribe(&stays, &Listener::Heard);
  e->scene().destroyImmediate(a.object());
  e->scene().destroy(b.object());
  e->frame(0.02);  // memory reclaimed: a call now would read freed memory
  ev.raise(3);
  EXPECT_EQ(heardAfterDeath, 0);
  EXPECT_EQ(stays.calls, 1);
  EXPECT_EQ(ev.size(), 1u);
  int token = 0;
  ev.subscribe(&token, [](int) {});  // and the dead are dropped from the list
  ev.unsubscribe(&token);
  EXPECT_EQ(ev.size(), 1u);
}

}  // namespace
}  // namespace swell
