// The type registry: what registering may and may not do, and the codecs of plain values
// refusing numbers their target cannot hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "engine/objects/scene.h"
#include "engine/reflection/registry.h"
#include "engine/reflection/snapshot.h"
#include "support/test_engine.h"

// A named namespace, so that the fatal lines name the types plainly.
namespace swell::registry_test {

// Registers small component types with the global TypeRegistry and checks the entries, the fatal
// lines for bad registrations, the loading of numbers from JSON, and the class-wide state in a
// snapshot. A type's static reflect function hands its fields, operations or statics to a
// TypeBuilder, and scene loading, operation calls and snapshots then work from that description.
// The registry is shared by the tests while scene and class-wide state belong to one TestEngine. A
// base has to be registered before its derived types, and a component type before a scene that
// names it.
class Alpha : public Component {};
class Beta : public Component {};
class Shape : public Component {
 public:
  float size = 1.0f;
  static void reflect(TypeBuilder<Shape>& t) { t.field("size", &Shape::size); }
};
class Box : public Shape {};
class Wheel : public Component {};  // never registered
class Tyre : public Wheel {};
class Counter : public Component {
 public:
  int count = 0;
  // required() applies to the field named just before it. An int has no empty state, so
  // registering this type ends the process.
  static void reflect(TypeBuilder<Counter>& t) { t.field("count", &Counter::count).required(); }
};
class Gated : public Component {
 public:
  float gate = 0.0f;
  Ref<SceneObject> target;
  static void reflect(TypeBuilder<Gated>& t) {
    // requiredWhen() marks target, the field before it, and names gate as its condition. A float
    // is not accepted as a condition, so the registration fails.
    t.field("gate", &Gated::gate).field("target", &Gated::target).requiredWhen("gate");
  }
};
class Picky : public Component {
 public:
  // Picky has no field called "nothing", so the condition for needing an Alpha cannot be resolved.
  static void reflect(TypeBuilder<Picky>& t) { t.needsWhen<Alpha>("nothing"); }
};

TEST(TypeRegistryDeathTest, AClashOrAMissingBaseIsOneFatalLine) {
  // Done in the test itself, since one case needs the name taken and another needs Alpha to have a
  // name already.
  TypeRegistry::global().add<Alpha>("TestAlpha");
  struct Case {
    const char* what;
    std::function<void()> add;
    std::string line;  // a POSIX regular expression for the whole of stderr
  };
  // Parentheses belonging to a message are escaped because each line is a regular expression; a
  // plain dot, as before "count", matches any character and so the dot too.
  const Case cases[] = {
      {"a second type under a taken name", [] { TypeRegistry::global().add<Beta>("TestAlpha"); },
       "fatal: the type name \"TestAlpha\" is taken by swell::registry_test::Alpha; "
       "swell::registry_test::Beta cannot be registered under it too"},
      {"an engine type's name", [] { TypeRegistry::global().add<Beta>("Rigidbody"); },
       "fatal: the type name \"Rigidbody\" is taken by swell::Rigidbody; "
       "swell::registry_test::Beta cannot be registered under it too"},
      {"one type under a second name", [] { TypeRegistry::global().add<Alpha>("TestAlpha2"); },
       "fatal: swell::registry_test::Alpha is registered as \"TestAlpha\"; it cannot be "
       "registered as \"TestAlpha2\" too"},
      {"a derived type before its base",
       [] { TypeRegistry::global().add<Tyre, Wheel>("TestTyre"); },
       "fatal: \"TestTyre\" \\(swell::registry_test::Tyre\\) names the base "
       "swell::registry_test::Wheel, which is not registered; register the base first"},
      {"a required field that cannot be empty",
       [] { TypeRegistry::global().add<Counter>("TestCounter"); },
       "fatal: \"TestCounter\".count is marked required, but only a reference, a template or a "
       "list of references can be left empty"},
      {"a condition that is no flag", [] { TypeRegistry::global().add<Gated>("TestGated"); },
       "fatal: the requirement on \"TestGated\".target depends on \"gate\", which is no bool, "
       "list, reference or template of the type"},
      {"a needed component under an unknown condition",
       [] { TypeRegistry::global().add<Picky>("TestPicky"); },
       "fatal: the requirement of \"TestPicky\" for swell::registry_test::Alpha depends on "
       "\"nothing\", which is no bool, list, reference or template of the type"},
  };
  test::TestEngine e;  // the engine types are registered
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // EXPECT_DEATH runs the call in a child process, so no case changes the registry seen by the
    // next. It searches stderr for a match, so without the anchors additional output around the
    // line would pass.
    EXPECT_DEATH(c.add(), "^" + c.line + "\n$");
  }
}

TEST(TypeRegistry, RegisteringAgainUnderTheSameNameKeepsTheFirstEntry) {
  // The checks compare addresses: an entry has to stay where it is while others are added, because
  // TestBox is registered between the two lookups of TestShape.
  const TypeInfo& shape = TypeRegistry::global().add<Shape>("TestShape");
  const TypeInfo& box = TypeRegistry::global().add<Box, Shape>("TestBox");
  EXPECT_EQ(&TypeRegistry::global().add<Shape>("TestShape"), &shape);
  // The extra parentheses keep the macro from splitting its arguments at the comma between Box and
  // Shape.
  EXPECT_EQ((&TypeRegistry::global().add<Box, Shape>("TestBox")), &box);
  // Repeating the registration without naming the base still gives the first entry, whose base
  // remains Shape.
  EXPECT_EQ(&TypeRegistry::global().add<Box>("TestBox"), &box);
  EXPECT_EQ(box.base, &shape);
  // Box declares no field of its own, so the single entry is the inherited one, listed once.
  ASSERT_EQ(box.fields.size(), 1u);
  EXPECT_EQ(box.fields[0].name, "size");
  // Every engine registers the engine types again.
  test::TestEngine first;
  test::TestEngine second;
  EXPECT_EQ(TypeRegistry::global().find("Rigidbody")->name, "Rigidbody");
}

// The int32_t underlying type sets the range the codec accepts, -2147483648 to 2147483647, and
// lets the enum hold values that have no enumerator.
enum class Mood : int32_t { Calm = 0, Angry = 1 };
enum class Flags : int32_t { None = 0 };

}  // namespace swell::registry_test

namespace swell {
// The specialisations have to be in namespace swell, around the template they specialise, and come
// before Values::reflect uses the enums.
template <>
struct EnumNames<registry_test::Mood> {
  static constexpr std::pair<registry_test::Mood, const char*> values[] = {
      {registry_test::Mood::Calm, "Calm"}, {registry_test::Mood::Angry, "Angry"}};
};
template <>
struct EnumNames<registry_test::Flags> {
  static constexpr std::pair<registry_test::Flags, const char*> values[] = {
      {registry_test::Flags::None, "None"}};
  // Lets a number without a listed name load: the edge test stores -2147483648 although None is
  // the only name.
  static constexpr bool anyNumber = true;
};
}  // namespace swell

namespace swell::registry_test {

class Values : public Component {
 public:
  int count = 0;
  Mood mood = Mood::Calm;
  Flags flags = Flags::None;
  Vec2 spot{0.0f};
  Quat turn = kIdentity;
  Color tint;
  // Starts at a value no case expects, so an operation that never ran cannot pass for one that
  // received 0.
  int taken = -7;
  float takenFloat = -7.0f;
  void Take(int n) { taken = n; }
  void TakeFloat(float x) { takenFloat = x; }
  static void reflect(TypeBuilder<Values>& t) {
    t.field("count", &Values::count)
        .field("mood", &Values::mood)
        .field("flags", &Values::flags)
        .field("spot", &Values::spot)
        .field("turn", &Values::turn)
        .field("tint", &Values::tint)
        .op("Take", &Values::Take)
        .op("TakeFloat", &Values::TakeFloat);
  }
};

class ValueCodecTest : public ::testing::Test {
 protected:
  // Runs before each test; from the second time on it only finds the existing entry.
  void SetUp() override { TypeRegistry::global().add<Values>("TestValues"); }
  /// The load error of one object (empty when it loads), after "<file>: ".
  std::string loadError(const std::string& object) {
    auto file = test::writeFile(dir.path, "scene.json", R"({"objects": [)" + object + "]}");
    std::string error;
    if (e->loadScene(file, error)) return "";
    // Drops the file name and the two characters ": " after it, leaving text such as
    // "/objects/0/position/0: number out of range".
    return error.substr(file.string().size() + 2);
  }
  // Valid only after a successful load, since neither the root nor the component is checked. Fetch
  // it again after another load instead of keeping the old reference.
  Values& loaded() { return *e->scene().roots().back()->getComponent<Values>(); }
  test::TempDir dir;
  test::TestEngine e;
};

TEST_F(ValueCodecTest, NumbersTheTargetCannotHoldAreRefusedWhereTheyStand) {
  struct Case {
    const char* object;
    const char* error;
  };
  // Integers just past an edge, such as 2147483648, catch a wrong limit; 4294967296 would become
  // 0, a valid flag value, if cut to 32 bits. 1e39 fits a double but exceeds the largest float,
  // about 3.4e38. The last number in an error path is the index of the offending array element.
  const Case cases[] = {
      // JSON keeps integers above the signed 64-bit range as unsigned; they must not wrap.
      {R"({"components": [{"type": "TestValues", "count": 18446744073709551615}]})",
       "/objects/0/components/0/count: integer out of range"},
      {R"({"components": [{"type": "TestValues", "count": 2147483648}]})",
       "/objects/0/components/0/count: integer out of range"},
      {R"({"components": [{"type": "TestValues", "count": -2147483649}]})",
       "/objects/0/components/0/count: integer out of range"},
      {R"({"components": [{"type": "TestValues", "mood": 18446744073709551615}]})",
       "/objects/0/components/0/mood: integer out of range"},
      {R"({"components": [{"type": "TestValues", "flags": 4294967296}]})",
       "/objects/0/components/0/flags: integer out of range"},
      {R"({"position": [1e39, 0, 0]})", "/objects/0/position/0: number out of range"},
      {R"({"rotation": [0, 0, -1e39, 1]})", "/objects/0/rotation/2: number out of range"},
      {R"({"euler": [0, 1e39, 0]})", "/objects/0/euler/1: number out of range"},
      {R"({"scale": [1, 1, 3.5e38]})", "/objects/0/scale/2: number out of range"},
      {R"({"components": [{"type": "TestValues", "spot": [0, -1e39]}]})",
       "/objects/0/components/0/spot/1: number out of range"},
      {R"({"components": [{"type": "TestValues", "turn": {"euler": [1e39, 0, 0]}}]})",
       "/objects/0/components/0/turn/euler/0: number out of range"},
      {R"({"components": [{"type": "TestValues", "tint": [1, 1e39, 1]}]})",
       "/objects/0/components/0/tint/1: number out of range"},
      {R"({"components": [{"type": "TestValues", "tint": [1, 1, 1, 1e39]}]})",
       "/objects/0/components/0/tint/3: number out of range"},
      {R"({"components": [{"type": "TestValues", "spot": [0, "1"]}]})",
       "/objects/0/components/0/spot/1: expected a number, got a string"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.object);
    EXPECT_EQ(loadError(c.object), c.error);
  }
}

TEST_F(ValueCodecTest, NumbersAtTheEdgesOfTheirRangeAreKept) {
  ASSERT_EQ(loadError(R"({"components": [{"type": "TestValues", "count": 2147483647,
    "flags": -2147483648, "spot": [3.4e38, -3.4e38], "turn": [3e38, 0, 0, 3e38]}]})"),
            "");
  Values& v = loaded();
  EXPECT_EQ(v.count, 2147483647);
  EXPECT_EQ(int32_t(v.flags), -2147483648);
  EXPECT_EQ(v.spot, Vec2(3.4e38f, -3.4e38f));
  // Its length overflows a float; normalised in double, it is a quarter turn about x.
  EXPECT_NEAR(v.turn.x, std::sqrt(0.5f), 1e-6);
  // Worked through: the length is 3e38 times the square root of 2, about 4.24e38, and 3e38 divided
  // by that gives 0.7071 for both x and w.
  EXPECT_NEAR(v.turn.w, std::sqrt(0.5f), 1e-6);
  ASSERT_EQ(loadError(R"({"components": [{"type": "TestValues", "count": -2147483648}]})"), "");
  EXPECT_EQ(loaded().count, -2147483648);
}

TEST_F(ValueCodecTest, AnOperationArgumentItsParameterCannotHoldLeavesTheDefault) {
  ASSERT_EQ(loadError(R"({"components": [{"type": "TestValues"}]})"), "");
  Values& v = loaded();
  const TypeInfo& t = *v.type();
  struct Case {
    Json arg;
    int taken;
    float takenFloat;
  };
  // Both operations get the same argument. 2.9 is cut to 2 for the int, while 2147483648 and -3e9
  // miss the int range but fit a float; 1e39 fits neither. The default is 0, not a clamped or
  // wrapped number.
  const Case cases[] = {
      {Json(7), 7, 7.0f},
      {Json(2.9), 2, 2.9f},
      {Json(18446744073709551615ull), 0, 18446744073709551615.0f},
      {Json(2147483648ll), 0, 2147483648.0f},
      {Json(1e39), 0, 0.0f},
      {Json(-3e9), 0, -3e9f},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.arg.dump());
    // The object is reused, so a refused argument has to call the method with 0: skipping the call
    // would leave the 2 from the case of 2.9 in place.
    t.operation("Take")->call(v, c.arg);
    t.operation("TakeFloat")->call(v, c.arg);
    EXPECT_EQ(v.taken, c.taken);
    EXPECT_FLOAT_EQ(v.takenFloat, c.takenFloat);
  }
}

/// Class-wide state as the game keeps it: per engine, reached through static getters.
struct TallyStatics {
  Event<int> changed;
  int count = 0;
};
// Looks up the current engine on every call, so the same expression reaches other state once
// another engine is current.
TallyStatics& tally() {
  return Engine::current().globals<TallyStatics>();
}
class Tally : public Component {
 public:
  static Event<int>& Changed() { return tally().changed; }
  static int Count() { return tally().count; }
  static void reflect(TypeBuilder<Tally>& t) {
    // Takes both a plain value and an event; the snapshot writes the first as a number and the
    // second as an object with its subscriber count.
    t.statics("Count", &Tally::Count).statics("Changed", &Tally::Changed);
  }
};
class SubTally : public Tally {};
class Quiet : public Component {};

TEST(DumpStatics, EveryTypeThatDeclaresSomeInNameOrderFromItsOwnEngine) {
  TypeRegistry::global().add<Tally>("TestTally");
  TypeRegistry::global().add<SubTally, Tally>("TestSubTally");
  TypeRegistry::global().add<Quiet>("TestQuiet");
  // Created first, so that the later engine is the current one when the count is set below.
  test::TestEngine older;
  test::TestEngine e;
  tally().count = 3;
  int token = 0;
  // The address of token identifies the subscriber. Subscribing twice with it counts as two, which
  // the snapshot has to show.
  Tally::Changed().subscribe(&token, [](int) {});
  Tally::Changed().subscribe(&token, [](int) {});

  Json statics = snapshot(*e)["statics"];
  // Its own only: a derived type does not repeat its base's class-wide state.
  EXPECT_FALSE(statics.contains("TestSubTally"));
  EXPECT_FALSE(statics.contains("TestQuiet"));
  EXPECT_EQ(statics["TestTally"], (Json{{"Count", 3}, {"Changed", {{"subscribers", 2}}}}));
  std::string previous;
  for (auto& [name, state] : statics.items()) {
    EXPECT_LT(previous, name);
    previous = name;
  }
  // Each engine's own, whichever is current.
  EXPECT_EQ(snapshot(*older)["statics"]["TestTally"]["Count"], 0);
  // Taking a snapshot of the older engine must not leave that one current, or this would read its
  // 0.
  EXPECT_EQ(Tally::Count(), 3);
}

}  // namespace swell::registry_test
