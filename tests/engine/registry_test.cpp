// The type registry: what registering may and may not do.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/registry.h"
#include "support/test_engine.h"

// A named namespace, so that the fatal lines name the types plainly.
namespace swell::registry_test {

// Checks that the global TypeRegistry hands back the same entry when a registration is repeated
// and ends the process with one exact line when registrations conflict. The small component types
// exist only to be registered, with Shape supplying a field for Box to inherit. Bases have to be
// registered before the types derived from them.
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

TEST(TypeRegistryDeathTest, AClashOrAMissingBaseIsOneFatalLine) {
  // Has to succeed before the cases run: they clash with this name or with this type.
  TypeRegistry::global().add<Alpha>("TestAlpha");
  struct Case {
    const char* what;
    std::function<void()> add;
    std::string line;  // a POSIX regular expression for the whole of stderr
  };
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
  };
  // Needed before the loop, because the case using "Rigidbody" expects that name to be taken.
  test::TestEngine e;  // the engine types are registered
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each call dies in a child process, leaving this registry as it was; the anchors reject any
    // output besides the expected line.
    EXPECT_DEATH(c.add(), "^" + c.line + "\n$");
  }
}

TEST(TypeRegistry, RegisteringAgainUnderTheSameNameKeepsTheFirstEntry) {
  const TypeInfo& shape = TypeRegistry::global().add<Shape>("TestShape");
  const TypeInfo& box = TypeRegistry::global().add<Box, Shape>("TestBox");
  EXPECT_EQ(&TypeRegistry::global().add<Shape>("TestShape"), &shape);
  EXPECT_EQ((&TypeRegistry::global().add<Box, Shape>("TestBox")), &box);
  // Leaving out the base here does not clear it, as the next check shows.
  EXPECT_EQ(&TypeRegistry::global().add<Box>("TestBox"), &box);
  EXPECT_EQ(box.base, &shape);
  ASSERT_EQ(box.fields.size(), 1u);
  EXPECT_EQ(box.fields[0].name, "size");
  // Every engine registers the engine types again.
  test::TestEngine first;
  test::TestEngine second;
  // Getting this far matters too, since a clash while the second engine registered its types would
  // have ended the process.
  EXPECT_EQ(TypeRegistry::global().find("Rigidbody")->name, "Rigidbody");
}

}  // namespace swell::registry_test
