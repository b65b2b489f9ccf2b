// Which engine is current when several live at once, made and ended in any order: a live reload
// makes the new level's engine before it lets the old one go.
#include <gtest/gtest.h>

#include <memory>

#include "support/test_engine.h"

namespace swell {
namespace {

Engine* g_seenAtDestroy = nullptr;

class EngineWitness : public Component {
 public:
  void onDestroy() override { g_seenAtDestroy = &Engine::current(); }
  static void reflect(TypeBuilder<EngineWitness>&) {}
};

TEST(CurrentEngine, AnOlderEngineEndsAsItselfAndLeavesTheNewerOneCurrent) {
  TypeRegistry::global().add<EngineWitness>("TestEngineWitness");
  auto older = std::make_unique<test::TestEngine>();
  ASSERT_TRUE(test::loadSceneText(**older, R"({"objects": [
    {"name": "Witness", "components": [{"type": "TestEngineWitness"}]}]})"));
  Engine* olderEngine = &older->engine;
  auto newer = std::make_unique<test::TestEngine>();
  EXPECT_EQ(&Engine::current(), &newer->engine);

  older.reset();
  // Its objects' hooks read class-wide state from their own engine, not the newer one's.
  EXPECT_EQ(g_seenAtDestroy, olderEngine);
  EXPECT_EQ(&Engine::current(), &newer->engine);

  // With the last one gone, none is current: not the one that ended first.
  newer.reset();
  EXPECT_DEATH(Engine::current(), "none is running");
}

}  // namespace
}  // namespace swell
