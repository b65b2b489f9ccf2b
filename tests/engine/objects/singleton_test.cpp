// The one live component of a type: what a second one claiming the place does under each policy.
#include <gtest/gtest.h>

#include "engine/objects/scene.h"
#include "engine/objects/scene_object.h"
#include "engine/objects/singleton.h"
#include "support/test_engine.h"

namespace swell {
namespace {

template <SingletonPolicy P>
class Claimant : public Component, public Singleton<Claimant<P>> {
 public:
  void onCreate() override { this->claimInstance(P); }
};

struct Outcome {
  bool firstAlive;
  bool secondAlive;
  int instance;  // 1: the first, 2: the second
};

template <SingletonPolicy P>
Outcome claimTwice() {
  test::TestEngine e;
  EXPECT_FALSE(Claimant<P>::Instance());  // each engine starts without one
  Scene& scene = e->scene();
  auto& first = scene.createObject("First").template addComponent<Claimant<P>>();
  EXPECT_EQ(Claimant<P>::Instance().get(), &first);
  Ref<SceneObject> firstObject(&first.object());
  Ref<SceneObject> secondObject(&scene.createObject("Second"));
  auto* second = &secondObject->template addComponent<Claimant<P>>();
  // Whichever object went, it went at once, not at the end of the frame.
  Outcome out{bool(firstObject), bool(secondObject), 0};
  Claimant<P>* holder = Claimant<P>::Instance().get();
  if (firstObject && holder == &first) out.instance = 1;
  if (secondObject && holder == second) out.instance = 2;
  // The place reads empty once its holder is gone.
  if (holder) scene.destroyImmediate(holder->object());
  EXPECT_FALSE(Claimant<P>::Instance());
  return out;
}

TEST(Singleton, ASecondClaimantFollowsThePolicy) {
  struct Case {
    const char* policy;
    Outcome got;
    Outcome want;
  };
  const Case cases[] = {
      {"TakeOver", claimTwice<SingletonPolicy::TakeOver>(), {true, true, 2}},
      {"DestroyOlderObject", claimTwice<SingletonPolicy::DestroyOlderObject>(), {false, true, 2}},
      {"DestroyOwnObject", claimTwice<SingletonPolicy::DestroyOwnObject>(), {true, false, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    EXPECT_EQ(c.got.firstAlive, c.want.firstAlive);
    EXPECT_EQ(c.got.secondAlive, c.want.secondAlive);
    EXPECT_EQ(c.got.instance, c.want.instance);
  }
}

}  // namespace
}  // namespace swell
