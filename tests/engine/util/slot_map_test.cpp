#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/util/slot_map.h"

namespace swell {
namespace {

using Names = SlotMap<std::string>;

std::vector<std::string> walk(const Names& map) {
  std::vector<std::string> out;
  for (auto [h, v] : map) out.push_back(std::to_string(h.slot) + ":" + v);
  return out;
}

TEST(SlotMap, AHandleGoesStaleWithItsValueAndNeverNamesTheValueThatTakesTheSlot) {
  Names map;
  Names::HandleType a = map.insert("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(*map.get(a), "a");
  EXPECT_EQ(map.get(Names::HandleType{}), nullptr);

  EXPECT_TRUE(map.erase(a));
  Names::HandleType b = map.insert("b");
  EXPECT_EQ(b.slot, a.slot);  // the slot is reused...
  EXPECT_NE(b, a);            // ...under a new name
  EXPECT_EQ(map.get(a), nullptr);
  EXPECT_FALSE(map.erase(a));  // a stale erase leaves the new value alone
  EXPECT_EQ(*map.get(b), "b");
  EXPECT_EQ(map.size(), 1u);

  map.clear();
  EXPECT_EQ(map.get(b), nullptr);
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.insert("c").slot, b.slot);
}

TEST(SlotMap, ErasingReleasesWhatTheValueHeldAtOnce) {
  SlotMap<std::shared_ptr<int>> map;
  auto held = std::make_shared<int>(1);
  auto h = map.insert(held);
  EXPECT_EQ(held.use_count(), 2);
  map.erase(h);
  EXPECT_EQ(held.use_count(), 1);
}

// The users' orders: the slot freed last is taken first, a new slot only when none is free, and
// a walk in slot order that the body may change as it goes.
TEST(SlotMap, ReusesTheSlotFreedLastAndWalksInSlotOrderThroughChanges) {
  Names map;
  std::vector<Names::HandleType> h;
  for (const char* v : {"a", "b", "c", "d"}) h.push_back(map.insert(v));
  map.erase(h[1]);
  map.erase(h[3]);
  EXPECT_EQ(map.insert("e").slot, 3u);
  EXPECT_EQ(map.insert("f").slot, 1u);
  EXPECT_EQ(map.insert("g").slot, 4u);
  EXPECT_EQ(walk(map), (std::vector<std::string>{"0:a", "1:f", "2:c", "3:e", "4:g"}));

  // Erasing the value in hand and one ahead of it; inserting into freed slots ahead of the walk
  // and behind it, and at the end.
  std::vector<std::string> seen;
  for (auto [hh, v] : map) {
    seen.push_back(v);
    if (v == "f") {
      map.erase(hh);
      map.erase(map.handleAt(3));
    }
    if (v == "c") {
      EXPECT_EQ(map.insert("ahead").slot, 3u);  // the slot freed last
      EXPECT_EQ(map.insert("behind").slot, 1u);
      EXPECT_EQ(map.insert("end").slot, 5u);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "f", "c", "ahead", "g", "end"}));
}

TEST(SlotMap, ABoundedTableIsFullUntilAValueEnds) {
  Names map(2);
  auto a = map.insert("a");
  map.insert("b");
  EXPECT_TRUE(map.full());
  EXPECT_FALSE(map.insert("c"));
  EXPECT_EQ(map.size(), 2u);
  map.erase(a);
  EXPECT_FALSE(map.full());
  EXPECT_EQ(map.insert("c").slot, a.slot);
}

TEST(SlotMap, ASlotThatHasHeldItsLastValueIsRetiredSoNoStaleHandleMatchesAgain) {
  Names map(2, 3);  // three values a slot
  std::vector<Names::HandleType> old;
  for (int i = 0; i < 3; ++i) {
    old.push_back(map.insert("x"));
    EXPECT_EQ(old.back().slot, 0u);
    map.erase(old.back());
  }
  EXPECT_NE(old[0], old[1]);
  EXPECT_NE(old[1], old[2]);
  auto next = map.insert("y");
  EXPECT_EQ(next.slot, 1u);  // slot 0 is given up
  for (auto h : old) EXPECT_EQ(map.get(h), nullptr);
  EXPECT_EQ(map.size(), 1u);
  EXPECT_EQ(walk(map), std::vector<std::string>{"1:y"});
  EXPECT_TRUE(map.full());  // the bound counts the retired slot
}

}  // namespace
}  // namespace swell
