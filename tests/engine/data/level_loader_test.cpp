// Level data: every kind of value, references, templates, and the errors of broken files.
#include <gtest/gtest.h>

#include "engine/data/level_loader.h"
#include "engine/objects/scene.h"
#include "engine/reflection/registry.h"
#include "engine/reflection/snapshot.h"
#include "support/test_engine.h"

namespace swell {

// Loads small levels and templates written at run time and checks what the loader builds from them
// or the exact error it gives. The component types below are registered under names beginning with
// "Test", and each reflects its fields, so JSON keys, error texts and dumps all follow those
// registrations. A test writes its files into a temporary folder, starts an engine on an assets
// root there, loads a scene, then inspects the objects or the message. Template files must be on
// disk before the load that names them.
enum class Mood { Calm = 0, Angry = 1 };
// A specialization has to sit in a namespace that encloses the template, so this one cannot move
// into the unnamed namespace below.
template <>
struct EnumNames<Mood> {
  // Level files may give either side of a pair: "Angry" and 1 both read as Mood::Angry. A dump
  // writes the name, and the error for an unknown value such as 7 lists the names in this order.
  static constexpr std::pair<Mood, const char*> values[] = {{Mood::Calm, "Calm"},
                                                            {Mood::Angry, "Angry"}};
};

namespace {

// A plain struct used as a field of a component. It reflects through Fields rather than
// TypeBuilder, and a level file gives it as a nested object, {"enableLogger": true}.
struct Logger {
  bool enableLogger = false;
  static void reflect(Fields<Logger>& f) { f.field("enableLogger", &Logger::enableLogger); }
};

// Carries one field for each kind of value the loader reads. Plain defaults such as 0, false and
// Calm differ from what the value test loads, so a field that was skipped would show up there.
class Holder : public Component {
 public:
  int count = 0;
  float speed = 0;
  bool flag = false;
  std::string label;
  Vec3 size{1.0f};
  Quat turn = kIdentity;
  Color tint;
  Mood mood = Mood::Calm;
  // Entries keep their places: a null in the file becomes an empty reference at its index and is
  // not dropped, since this list is not marked required.
  std::vector<Ref<Holder>> friends;
  Ref<SceneObject> target;
  TemplateRef bullet;
  Logger logger;
  // Registered with state() instead of field(), so a dump shows it but a level file that sets it
  // is refused.
  int seen = 0;  // run-time state
  static void reflect(TypeBuilder<Holder>& t) {
    t.field("count", &Holder::count)
        .field("speed", &Holder::speed)
        .field("flag", &Holder::flag)
        .field("label", &Holder::label)
        .field("size", &Holder::size)
        .field("turn", &Holder::turn)
        .field("tint", &Holder::tint)
        .field("mood", &Holder::mood)
        .field("friends", &Holder::friends)
        .field("target", &Holder::target)
        .field("bullet", &Holder::bullet)
        .field("logger", &Holder::logger)
        .state("seen", &Holder::seen);
  }
};

// Has a single unconditional requirement, so an object or a template with a bare TestNeedy is
// incomplete until something supplies spawnPoint.
class Needy : public Component {
 public:
  Ref<SceneObject> spawnPoint;
  static void reflect(TypeBuilder<Needy>& t) {
    // The check waits until overrides are applied, which lets a template leave this empty and an
    // instance fill it in. Being a plain object reference, its error ends at "must be set" and
    // names no component type.
    t.field("spawnPoint", &Needy::spawnPoint).required();
  }
};

class Abstract : public Component {
 public:
  // The pure virtual keeps the type from being created. It can still be registered, so a level
  // that places it gets "is abstract and cannot be placed" and not "unknown component type".
  virtual void must() = 0;
};

class Body : public Component {};
// Adds nothing of its own. It exists to show that a component derived from Body meets a
// requirement for a Body on the same object.
class HeavyBody : public Body {};

// A base that level files never name, with the one kind they do.
class FigureBase : public Component {
 public:
  virtual void fall() = 0;
};
// The concrete kind behind FigureBase. Errors about a field of the base type name this one,
// because it is what a level author can actually place.
class Figure : public FigureBase {
 public:
  void fall() override {}
};
class Watcher : public Component {
 public:
  // Typed as the abstract base, so resolving it has to accept a derived component, and a mismatch
  // is reported as a missing TestFigure.
  Ref<FigureBase> figure;
  static void reflect(TypeBuilder<Watcher>& t) { t.field("figure", &Watcher::figure); }
};

// One of each requirement: what the loader must refuse to leave empty.
class Demanding : public Component {
 public:
  Ref<Holder> holder;
  TemplateRef shot;
  std::vector<Ref<Holder>> crowd;
  bool armed = false;
  Ref<SceneObject> trigger;
  // Order matters in this chain: required() and requiredWhen() apply to the field just before
  // them. needs() and needsWhen() speak of the whole component and look for another component on
  // its own object. Conditions name a field by its reflected name: "armed" counts when true,
  // "crowd" when it is not empty.
  static void reflect(TypeBuilder<Demanding>& t) {
    t.field("holder", &Demanding::holder)
        .required()
        .field("shot", &Demanding::shot)
        .required()
        .field("crowd", &Demanding::crowd)
        .required()
        .field("armed", &Demanding::armed)
        .field("trigger", &Demanding::trigger)
        .requiredWhen("armed")
        .needs<Body>()
        .needsWhen<Holder>("crowd");
  }
};

// GoogleTest builds a new fixture for each test, so every test gets its own empty folder while the
// type registry is shared by them all.
class LoaderTest : public ::testing::Test {
 protected:
  // Runs before each test against the global registry, so when several tests share a process the
  // same names are added again, and add() has to accept that.
  void SetUp() override {
    TypeRegistry::global().add<Holder>("TestHolder");
    TypeRegistry::global().add<Needy>("TestNeedy");
    TypeRegistry::global().add<Abstract>("TestAbstract");
    TypeRegistry::global().add<Body>("TestBody");
    // The second type argument records the base. The requirement check depends on it to let a
    // TestHeavyBody stand in for a TestBody.
    TypeRegistry::global().add<HeavyBody, Body>("TestHeavyBody");
    TypeRegistry::global().add<Demanding>("TestDemanding");
    TypeRegistry::global().add<FigureBase>("TestFigureBase");
    TypeRegistry::global().add<Figure, FigureBase>("TestFigure");
    TypeRegistry::global().add<Watcher>("TestWatcher");
  }
  // Makes the given folder the only assets root, so "prefabs/x.json" in a level is looked up below
  // it. The result is a pointer to a wrapper: (*e)-> reaches the engine's members and **e is the
  // engine itself.
  std::unique_ptr<test::TestEngine> engineOn(const std::filesystem::path& assets) {
    return std::make_unique<test::TestEngine>(test::TestEngineOptions{.assets = {assets}});
  }
  test::TempDir dir;
};

// Object "a" refers to "b" and 7, which come later in the file, so references can only be resolved
// once all objects exist. Ids may be strings or numbers, and "B" gives its mood as the number 1 to
// cover that form.
TEST_F(LoaderTest, ReadsEveryKindOfValue) {
  test::writeFile(dir.path, "prefabs/bullet.json", R"({"name": "Bullet"})");
  auto e = engineOn(dir.path);
  std::string scene = R"({"objects": [
    {"id": "a", "name": "A", "tag": "Player", "layer": 3, "euler": [0, 90, 0], "scale": [2, 2, 2],
     "components": [{"type": "TestHolder", "count": -4, "speed": 2.5, "flag": true,
       "label": "hello", "size": [1, 2, 3], "turn": {"euler": [0, 0, 90]}, "tint": "#ff000080",
       "mood": "Angry", "friends": [{"ref": "b"}, {"ref": 7, "component": "TestHolder"}, null],
       "target": {"ref": "b"}, "bullet": "prefabs/bullet.json", "logger": {"enableLogger": true}}]},
    {"id": "b", "name": "B", "active": false, "components": [{"type": "TestHolder", "mood": 1, "enabled": false}],
     "children": [{"id": 7, "name": "C", "components": [{"type": "TestHolder"}]}]}
  ]})";
  std::string error;
  ASSERT_TRUE(test::loadSceneText(**e, scene, error)) << error;
  SceneObject* a = (*e)->scene().findByPath("A");
  SceneObject* b = (*e)->scene().findByPath("B");
  auto* h = a->getComponent<Holder>();
  EXPECT_EQ(a->tag(), "Player");
  EXPECT_EQ(a->layer(), 3);
  // A turn of 90 degrees about Y brings the forward axis onto +X.
  EXPECT_NEAR(a->forward().x, 1.0f, 1e-6);
  EXPECT_EQ(h->count, -4);
  EXPECT_FLOAT_EQ(h->speed, 2.5f);
  EXPECT_TRUE(h->flag);
  EXPECT_EQ(h->label, "hello");
  EXPECT_EQ(h->size, Vec3(1, 2, 3));
  // The nested {"euler": [0, 0, 90]} form turns +X onto +Y, so y comes out near 1.
  EXPECT_NEAR((h->turn * Vec3(1, 0, 0)).y, 1.0f, 1e-6);
  // The last two hex digits are alpha: 0x80 is 128, and 128 / 255 is about 0.502.
  EXPECT_NEAR(h->tint.a, 128.0f / 255.0f, 1e-6);
  EXPECT_EQ(h->mood, Mood::Angry);
  ASSERT_EQ(h->friends.size(), 3u);
  // The reference gives only an object id. The field's own type decides that the Holder on that
  // object is meant.
  EXPECT_EQ(h->friends[0].get(), b->getComponent<Holder>());
  // The id 7 belongs to a child, so ids are looked up through the whole file and not just among
  // the root objects.
  EXPECT_EQ(h->friends[1].get(), b->children()[0]->getComponent<Holder>());
  EXPECT_FALSE(h->friends[2]);
  EXPECT_EQ(h->target.get(), b);
  ASSERT_TRUE(h->bullet);
  EXPECT_EQ(h->bullet->path, "prefabs/bullet.json");
  EXPECT_TRUE(h->logger.enableLogger);
  EXPECT_FALSE(b->activeSelf());
  EXPECT_FALSE(b->getComponent<Holder>()->enabled());

  // The dump writes fields back by name: enums by name, references by path, templates by path.
  Json dump = snapshotComponent(*h);
  EXPECT_EQ(dump["fields"]["mood"], "Angry");
  EXPECT_EQ(dump["fields"]["target"]["path"], "B");
  EXPECT_EQ(dump["fields"]["friends"][1]["path"], "B/C");
  EXPECT_EQ(dump["fields"]["friends"][1]["component"], "TestHolder");
  EXPECT_EQ(dump["fields"]["bullet"], "prefabs/bullet.json");
  // 2.5 is exact in a float, so comparing it with a double holds. A value such as 0.1 would not
  // compare equal here.
  EXPECT_EQ(dump["fields"]["speed"], 2.5);
  EXPECT_EQ(dump["fields"]["seen"], 0);
}

// Each case breaks one thing and expects the full message: the file, then a JSON pointer to the
// place, then the reason. An error inside a template chains both places, first the one in the
// level, then the template's file and the place within it.
TEST_F(LoaderTest, BrokenFilesNameTheFileAndThePlace) {
  // The root has no TestHolder and only "Kid" does. An override without a path aims at the root,
  // which is how "Good has no TestHolder" comes about.
  test::writeFile(dir.path, "prefabs/good.json",
                  R"({"name": "Good", "children": [{"name": "Kid",
                      "components": [{"type": "TestHolder"}]}]})");
  test::writeFile(dir.path, "prefabs/bad.json",
                  R"({"name": "Bad", "components": [{"type": "NoSuchThing"}]})");
  // Instances itself as its own child, which would never end if the loader did not notice that the
  // template is still being read.
  test::writeFile(dir.path, "prefabs/self.json",
                  R"({"children": [{"template": "prefabs/self.json"}]})");
  struct Case {
    const char* objects;
    const char* message;  // after "<file>: "
  };
  // Number cases sit on either side of a limit: 3.5e38 fits a double but not a float, whose
  // largest value is about 3.4e38, 1e999 fits neither, and 1e300 is a valid number but no int. The
  // id -1 must not match 18446744073709551615, which is what -1 becomes when wrapped to 64
  // unsigned bits.
  const Case cases[] = {
      {R"([{"components": [{"type": "Nope"}]}])",
       "/objects/0/components/0/type: unknown component type \"Nope\""},
      {R"([{"components": [{"type": "TestHolder", "cuont": 1}]}])",
       "/objects/0/components/0/cuont: unknown field \"cuont\" of TestHolder"},
      {R"([{"components": [{"type": "TestHolder", "count": "one"}]}])",
       "/objects/0/components/0/count: expected an integer, got a string"},
      // Numbers a float or an integer cannot hold, and the literals JSON does not have.
      {R"([{"components": [{"type": "TestHolder", "speed": 3.5e38}]}])",
       "/objects/0/components/0/speed: number out of range"},
      {R"([{"components": [{"type": "TestHolder", "size": [1, 1e999, 1]}]}])",
       "/objects/0/components/0/size/1: number out of range"},
      {R"([{"components": [{"type": "TestHolder", "count": 1e300}]}])",
       "/objects/0/components/0/count: expected an integer, got a number"},
      {R"([{"components": [{"type": "TestHolder", "size": [1, NaN, 1]}]}])",
       "line 1, column 65: syntax error while parsing value - invalid literal; last read: '1, N'"},
      {R"([{"components": [{"type": "TestHolder", "speed": -Infinity}]}])",
       "line 1, column 63: syntax error while parsing value - invalid number; expected digit after "
       "'-'; last read: '-I'"},
      {R"([{"components": [{"type": "TestHolder", "size": [1, 2]}]}])",
       "/objects/0/components/0/size: expected [x, y, z], got an array"},
      {R"([{"components": [{"type": "TestHolder", "mood": "Happy"}]}])",
       "/objects/0/components/0/mood: unknown value \"Happy\" (one of: Calm, Angry)"},
      {R"([{"components": [{"type": "TestHolder", "mood": 7}]}])",
       "/objects/0/components/0/mood: unknown value 7 (one of: Calm, Angry)"},
      {R"([{"components": [{"type": "TestHolder", "target": {"ref": "ghost"}}]}])",
       "/objects/0/components/0/target/ref: dangling reference: no object with id \"ghost\" here"},
      {R"([{"id": "x"}, {"components": [{"type": "TestHolder", "friends": [{"ref": "x"}]}]}])",
       "/objects/1/components/0/friends/0: object \"x\" has no TestHolder"},
      {R"([{"components": [{"type": "TestHolder", "seen": 3}]}])",
       "/objects/0/components/0/seen: \"seen\" of TestHolder is run-time state, not a setting"},
      {R"([{"components": [{"type": "TestNeedy"}]}])",
       "/objects/0/components/0/spawnPoint: the reference \"spawnPoint\" of TestNeedy must be set"},
      {R"([{"components": [{"type": "TestAbstract"}]}])",
       "/objects/0/components/0/type: \"TestAbstract\" is abstract and cannot be placed"},
      {R"([{"id": "x"}, {"id": "x"}])", "/objects/1/id: the id \"x\" is used twice in this file"},
      {R"([{"id": -1}, {"components": [{"type": "TestHolder",
           "target": {"ref": 18446744073709551615}}]}])",
       "/objects/1/components/0/target/ref: dangling reference: no object with id "
       "\"18446744073709551615\" here"},
      {R"([{"rotation": [0, 0, 0, 1], "euler": [0, 0, 0]}])",
       "/objects/0/euler: give \"rotation\" or \"euler\", not both"},
      {R"([{"nmae": "typo"}])", "/objects/0/nmae: unknown key \"nmae\""},
      {R"([{"layer": 40}])", "/objects/0/layer: a layer is a number from 0 to 31"},
      {R"([{"components": [{"type": "TestHolder", "bullet": "../outside.json"}]}])",
       "/objects/0/components/0/bullet: the path \"../outside.json\" leaves the assets root"},
      {R"([{"components": [{"type": "TestHolder", "bullet": "/etc/passwd"}]}])",
       "/objects/0/components/0/bullet: the path \"/etc/passwd\" must be relative to the assets "
       "root"},
      {R"([{"components": [{"type": "TestHolder", "bullet": "prefabs/elsewhere.json"}]}])",
       "/objects/0/components/0/bullet: the path \"prefabs/elsewhere.json\" leaves the assets root "
       "through a link"},
      {R"([{"components": [{"type": "TestHolder", "bullet": "prefabs/missing.json"}]}])",
       "/objects/0/components/0/bullet: in the template it names, assets/prefabs/missing.json: "
       "cannot be read"},
      {R"([{"components": [{"type": "TestHolder", "bullet": "prefabs/bad.json"}]}])",
       "/objects/0/components/0/bullet: in the template it names, assets/prefabs/bad.json: "
       "/components/0/type: unknown component type \"NoSuchThing\""},
      {R"([{"template": "prefabs/self.json"}])",
       "/objects/0/template: in the template it names, assets/prefabs/self.json: "
       "/children/0/template: the template \"prefabs/self.json\" contains itself"},
      {R"([{"template": "prefabs/good.json", "overrides": [{"path": "Kid/Toe",
           "type": "TestHolder", "fields": {}}]}])",
       "/objects/0/overrides/0/path: \"Kid/Toe\" names no object of the template"},
      {R"([{"template": "prefabs/good.json", "overrides": [{"type": "TestHolder",
           "fields": {}}]}])",
       "/objects/0/overrides/0/type: Good has no TestHolder"},
      {R"([{"template": "prefabs/good.json", "overrides": [{"path": "Kid", "type": "TestHolder",
           "fields": {"count": "many"}}]}])",
       "/objects/0/overrides/0/fields/count: expected an integer, got a string"},
      {R"([{"template": "prefabs/good.json", "overrides": [{"path": "Kid", "type": "TestHolder",
           "fields": {"target": {"ref": "ghost"}}}]}])",
       "/objects/0/overrides/0/fields/target/ref: dangling reference: no object with id "
       "\"ghost\" here"},
      {R"([{"template": "prefabs/good.json", "overrides": {"TestHolder": {}}}])",
       "/objects/0/overrides: expected an array of overrides, got an object"},
      {R"([{"template": "prefabs/good.json", "id": "g"}, {"components": [{"type": "TestHolder",
           "friends": [{"ref": "g", "path": "Toe"}]}]}])",
       "/objects/1/components/0/friends/0/path: \"Toe\" names no object below \"Good\""},
      {R"([{"template": "prefabs/good.json", "id": "g"}, {"components": [{"type": "TestHolder",
           "friends": [{"ref": "g", "path": "Kid", "index": 1}]}]}])",
       "/objects/1/components/0/friends/0: \"Kid\" below object \"g\" has 1 TestHolder, none at "
       "index 1"},
      {R"([{"id": "x", "components": [{"type": "TestHolder", "friends": [{"ref": "x",
           "index": -1}]}]}])",
       "/objects/0/components/0/friends/0/index: expected a component index of 0 or more, got -1"},
      {R"([{"id": "x", "components": [{"type": "TestHolder", "target": {"ref": "x",
           "index": 0}}]}])",
       "/objects/0/components/0/target: unknown key \"index\" in a reference"},
      // A type the field can never take is named as such, whatever the object carries.
      {R"([{"id": "x", "components": [{"type": "TestNeedy", "spawnPoint": {"ref": "x"}},
           {"type": "TestHolder", "friends": [{"ref": "x", "component": "TestNeedy"}]}]}])",
       "/objects/0/components/1/friends/0/component: \"TestNeedy\" is not a TestHolder, which "
       "this field wants"},
      // A field that takes a base names the one kind of it that level files know.
      {R"([{"id": "x", "components": [{"type": "TestWatcher", "figure": {"ref": "x"}}]}])",
       "/objects/0/components/0/figure: object \"x\" has no TestFigure"},
      {R"([{"id": "x", "components": [{"type": "TestWatcher", "figure": {"ref": "x",
           "component": "TestWatcher"}}]}])",
       "/objects/0/components/0/figure/component: \"TestWatcher\" is not a TestFigure, which "
       "this field wants"},
  };
  // The assets root is named "assets" in messages whatever its folder is called.
  std::filesystem::path assets = dir.path / "assets";
  std::filesystem::create_directories(assets);
  // The templates move below the new root before the engine starts, while outside.json stays
  // beside it. The "../outside.json" case therefore names a file that exists, and the refusal is
  // about leaving the root.
  std::filesystem::rename(dir.path / "prefabs", assets / "prefabs");
  test::writeFile(dir.path, "outside.json", R"({"name": "Outside"})");
  // The link itself lies inside the root and has an ordinary relative path, so only following it
  // shows that it ends outside.
  std::filesystem::create_symlink(dir.path / "outside.json", assets / "prefabs/elsewhere.json");
  auto e = engineOn(assets);
  test::TempDir sceneDir;
  for (auto& c : cases) {
    SCOPED_TRACE(c.objects);
    // The wrapper puts 12 characters before the case text, and the syntax error columns count
    // them. In the NaN case the N is character 53 of the case, so the message says column 65.
    // Changing this prefix shifts those numbers.
    auto file = test::writeFile(sceneDir.path, "broken.json",
                                std::string(R"({"objects": )") + c.objects + "}");
    std::string error;
    EXPECT_FALSE((*e)->loadScene(file, error));
    EXPECT_EQ(error, file.string() + ": " + c.message);
    // One engine serves all the cases and none of them loads, so the scene must still be empty
    // after each. An object left behind by one case would fail the check.
    EXPECT_TRUE((*e)->scene().roots().empty());  // nothing of a broken file is instantiated
  }
}

// Covers faults found while the text is parsed, before any object or field is looked at.
TEST_F(LoaderTest, SyntaxErrorsGiveLineAndColumn) {
  auto e = engineOn(dir.path);
  auto file = test::writeFile(dir.path, "s.json", "{\"objects\": [\n  {\"name\": \"A\",}\n]}");
  std::string error;
  EXPECT_FALSE((*e)->loadScene(file, error));
  EXPECT_EQ(error.rfind(file.string() + ": line 2, column", 0), 0u) << error;

  // A repeated key is an error and not a case of one value winning, so a setting pasted in twice
  // cannot silently hide the other.
  file = test::writeFile(dir.path, "d.json", R"({"objects": [{"name": "A", "name": "B"}]})");
  EXPECT_FALSE((*e)->loadScene(file, error));
  EXPECT_EQ(error, file.string() + ": /objects/0/name: the key appears twice in one object");

  // A slash inside a key is written ~1 in a JSON pointer, so "a/b" appears as a~1b. The key is
  // also unknown to the loader, yet the range error is the one reported, which shows that numbers
  // are checked before keys.
  file = test::writeFile(dir.path, "n.json",
                         R"({"objects": [{"name": "A"}, {"children": [{"a/b": [1, -1e400]}]}]})");
  EXPECT_FALSE((*e)->loadScene(file, error));
  EXPECT_EQ(error, file.string() + ": /objects/1/children/0/a~1b/1: number out of range");

  // The brackets balance, so depth is the only fault: 100000 levels against a limit of 512. The
  // limit must stop the parse before such nesting can use up the stack.
  file =
      test::writeFile(dir.path, "deep.json", std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_FALSE((*e)->loadScene(file, error));
  EXPECT_NE(error.find(": values nested more than 512 deep"), std::string::npos) << error;
}

// The new file has to be checked in full before the running scene is replaced. If the old scene
// were cleared first, "Kept" would be gone after the failed load.
TEST_F(LoaderTest, AFailedLoadLeavesTheRunningSceneAlone) {
  auto e = engineOn(dir.path);
  ASSERT_TRUE(test::loadSceneText(**e, R"({"objects": [{"name": "Kept"}]})"));
  EXPECT_FALSE(test::loadSceneText(**e, R"({"objects": [{"components": [{"type": "Nope"}]}]})"));
  ASSERT_EQ((*e)->scene().roots().size(), 1u);
  EXPECT_EQ((*e)->scene().roots()[0]->name(), "Kept");
}

TEST_F(LoaderTest, NestedTemplateInstancesTakeTheirOverrides) {
  // The root position [5, 5, 5] is there to be replaced: the first instance gives its own
  // position, and the test expects [1, 0, 0] rather than a sum of the two.
  test::writeFile(dir.path, "prefabs/crate.json",
                  R"({"name": "Crate", "position": [5, 5, 5], "children": [{"name": "Lid",
                      "components": [{"type": "TestHolder", "count": 3, "speed": 1.5}]}]})");
  auto e = engineOn(dir.path);
  std::string error;
  // Both directions of reference are used. The override inside "c" points to "other", an id of the
  // level and not of the template, and "other" points back into the instance through a path below
  // its root.
  ASSERT_TRUE(test::loadSceneText(**e, R"({"objects": [
    {"template": "prefabs/crate.json", "id": "c", "name": "Crate 1", "position": [1, 0, 0],
     "overrides": [{"path": "Lid", "type": "TestHolder",
                    "fields": {"count": 9, "target": {"ref": "other"}, "enabled": false}}]},
    {"template": "prefabs/crate.json", "name": "Crate 2"},
    {"id": "other", "components": [{"type": "TestHolder", "target": {"ref": "c"},
                                    "friends": [{"ref": "c", "path": "Lid"},
                                                {"ref": "other", "index": 1}]},
                                   {"type": "TestHolder", "target": {"ref": "c", "path": "Lid"}}]}
  ]})",
                                  error))
      << error;
  SceneObject* c = (*e)->scene().findByPath("Crate 1");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->position(), Vec3(1, 0, 0));
  ASSERT_TRUE(c->find("Lid"));
  // This object has no name to search for, so it is taken by its place: roots keep the order of
  // the file, and it is the third.
  SceneObject* other = (*e)->scene().roots()[2];
  EXPECT_EQ(other->getComponent<Holder>()->target.get(), c);
  // References reach into an instance by path, and pick one of several components by index.
  auto holders = other->getComponents<Holder>();
  ASSERT_EQ(holders.size(), 2u);
  EXPECT_EQ(holders[0]->friends.at(0).get(), c->find("Lid")->getComponent<Holder>());
  // Component indexes count from 0 among those of the wanted type, so index 1 is the second
  // TestHolder, here on the very object that holds the reference.
  EXPECT_EQ(holders[0]->friends.at(1).get(), holders[1]);
  EXPECT_EQ(holders[1]->target.get(), c->find("Lid"));
  // An override changes what it names and nothing else; the next instance is the template's.
  auto* lid = c->find("Lid")->getComponent<Holder>();
  EXPECT_EQ(lid->count, 9);
  // The override leaves speed out, so the template's 1.5 has to survive next to the new count of
  // 9.
  EXPECT_FLOAT_EQ(lid->speed, 1.5f);
  EXPECT_EQ(lid->target.get(), other);
  EXPECT_FALSE(lid->enabled());
  // The second instance comes from the same template after the first was overridden. A count of 9
  // here would mean that the override had been written into the shared template.
  auto* plain = (*e)->scene().findByPath("Crate 2/Lid")->getComponent<Holder>();
  EXPECT_EQ(plain->count, 3);
  EXPECT_TRUE(plain->enabled());
}

// The place in each message depends on what stands before TestDemanding: it is component 1 after a
// body, 2 after a body and a holder, and 0 on its own. Leaving a required field out and setting it
// to null give the same error.
TEST_F(LoaderTest, EveryRequirementIsCheckedOnceTheFileIsRead) {
  auto assets = dir.path / "assets";
  test::writeFile(assets, "prefabs/shot.json", R"({"name": "Shot"})");
  auto e = engineOn(assets);
  // Object 1 carries what each case gives; "h" is a holder to point at.
  auto scene = [](const std::string& components) {
    return R"({"objects": [{"id": "h", "components": [{"type": "TestHolder"}]},
                           {"name": "D", "components": [)" +
           components + "]}]}";
  };
  // Both unconditional fields, filled in. Cases that test another rule include it so that only the
  // rule in question is broken.
  const std::string wants = R"("holder": {"ref": "h"}, "shot": "prefabs/shot.json")";
  // Ends in a comma because another component must follow it. In the "crowd" case with a null
  // entry a TestHolder comes next, since a crowd that is not empty also needs one on the same
  // object.
  const std::string body = R"({"type": "TestBody"}, )";
  struct Case {
    std::string components;
    std::string message;  // after "<file>: "; empty: it loads
  };
  const Case cases[] = {
      {body + R"({"type": "TestDemanding", )" + wants + "}", ""},
      // A derived type serves; a condition that is off asks for nothing.
      {R"({"type": "TestHeavyBody"}, {"type": "TestDemanding", "armed": false, )" + wants + "}",
       ""},
      {body + R"({"type": "TestDemanding", "shot": "prefabs/shot.json"})",
       "/objects/1/components/1/holder: the reference \"holder\" of TestDemanding must be set to "
       "a TestHolder"},
      {body + R"({"type": "TestDemanding", "holder": null, "shot": "prefabs/shot.json"})",
       "/objects/1/components/1/holder: the reference \"holder\" of TestDemanding must be set to "
       "a TestHolder"},
      {body + R"({"type": "TestDemanding", "holder": {"ref": "h"}, "shot": null})",
       "/objects/1/components/1/shot: the template \"shot\" of TestDemanding must be set"},
      {body + R"({"type": "TestHolder"}, {"type": "TestDemanding", "crowd": [{"ref": "h"}, null],
          )" +
           wants + "}",
       "/objects/1/components/2/crowd/1: every entry of \"crowd\" of TestDemanding must be set "
       "to a TestHolder"},
      {body + R"({"type": "TestDemanding", "armed": true, )" + wants + "}",
       "/objects/1/components/1/trigger: the reference \"trigger\" of TestDemanding must be set "
       "when \"armed\" is on"},
      {R"({"type": "TestDemanding", )" + wants + "}",
       "/objects/1/components/0: TestDemanding needs a TestBody on its own object (\"D\" has "
       "none)"},
      {body + R"({"type": "TestDemanding", "crowd": [{"ref": "h"}], )" + wants + "}",
       "/objects/1/components/1: TestDemanding needs a TestHolder on its own object when "
       "\"crowd\" is not empty (\"D\" has none)"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.components);
    auto file = test::writeFile(dir.path, "scene.json", scene(c.components));
    std::string error;
    // A case without a message has to load, and the others have to fail, so the return value is
    // checked as well as the text.
    EXPECT_EQ((*e)->loadScene(file, error), c.message.empty()) << error;
    if (!c.message.empty()) {
      EXPECT_EQ(error, file.string() + ": " + c.message);
    }
  }
}

// A template may be incomplete as long as each instance of it completes it. The requirement check
// therefore runs on the instance, after its overrides, and reports the place in the template's
// file where the gap is.
TEST_F(LoaderTest, AnInstancesRequirementsAreCheckedInItsFileAfterItsOverrides) {
  auto assets = dir.path / "assets";
  test::writeFile(assets, "prefabs/needy.json",
                  R"({"name": "Needy", "children": [{"name": "Arm",
                      "components": [{"type": "TestNeedy"}]}]})");
  // Gives its child no name, so the child keeps "Needy" from its template. That is why an override
  // from the level reaches the arm as "Needy/Arm", through two levels of templates.
  test::writeFile(assets, "prefabs/outer.json",
                  R"({"name": "Outer", "children": [{"template": "prefabs/needy.json"}]})");
  // Cloned as it is by its own field, while it is being checked for an instance.
  test::writeFile(assets, "prefabs/loop.json",
                  R"({"components": [{"type": "TestHolder", "bullet": "prefabs/loop.json"},
                                     {"type": "TestNeedy"}]})");
  // The shared end of several messages. Each case puts in front of it the path by which the
  // template was reached.
  const std::string needy =
      "assets/prefabs/needy.json: /children/0/components/0/spawnPoint: the reference "
      "\"spawnPoint\" of TestNeedy must be set";
  struct Case {
    const char* objects;
    std::string message;  // after "<file>: "; empty: it loads
  };
  // "Instances" in a message marks a gap that an override could have filled, and "names" a
  // template that has to stand on its own. The last case fills spawnPoint for the instance and
  // still fails, because the bullet field would clone the same file without that override.
  const Case cases[] = {
      {R"([{"id": "spot"}, {"template": "prefabs/needy.json", "overrides": [{"path": "Arm",
           "type": "TestNeedy", "fields": {"spawnPoint": {"ref": "spot"}}}]}])",
       ""},
      {R"([{"id": "spot"}, {"template": "prefabs/outer.json", "overrides": [{"path": "Needy/Arm",
           "type": "TestNeedy", "fields": {"spawnPoint": {"ref": "spot"}}}]}])",
       ""},
      {R"([{"id": "spot"}, {"template": "prefabs/needy.json"}])",
       "/objects/1: in the template it instances, " + needy},
      {R"([{"template": "prefabs/outer.json"}])",
       "/objects/0: in the template it instances, assets/prefabs/outer.json: /children/0: in the "
       "template it instances, " +
           needy},
      // Cloned as it is, a template must be complete on its own, overrides or not; the first
      // cases above have cached it for instances.
      {R"([{"components": [{"type": "TestHolder", "bullet": "prefabs/needy.json"}]}])",
       "/objects/0/components/0/bullet: in the template it names, " + needy},
      {R"([{"id": "spot"}, {"template": "prefabs/loop.json", "overrides": [{"type": "TestNeedy",
           "fields": {"spawnPoint": {"ref": "spot"}}}]}])",
       "/objects/1/template: in the template it names, assets/prefabs/loop.json: "
       "/components/1/spawnPoint: the reference \"spawnPoint\" of TestNeedy must be set"},
  };
  // Shared by all the cases on purpose: the later ones must get their errors from templates
  // already cached. An engine for each case would no longer test that.
  auto e = engineOn(assets);
  for (auto& c : cases) {
    SCOPED_TRACE(c.objects);
    auto file =
        test::writeFile(dir.path, "scene.json", std::string(R"({"objects": )") + c.objects + "}");
    std::string error;
    EXPECT_EQ((*e)->loadScene(file, error), c.message.empty()) << error;
    if (!c.message.empty()) {
      EXPECT_EQ(error, file.string() + ": " + c.message);
    }
  }
  std::string error;
  // Loaded directly, with no level around it, the template has nobody to fill the gap, so it fails
  // and the message begins with its own path.
  EXPECT_FALSE(loadTemplate(**e, "prefabs/outer.json", error));
  EXPECT_EQ(error,
            "assets/prefabs/outer.json: /children/0: in the template it instances, " + needy);
}

}  // namespace
}  // namespace swell
