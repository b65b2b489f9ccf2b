// The schema swell-sim writes for level data, checked with Debian's validator the way a
// designer's editor would use it: every shipped file passes, and a file with one planted error
// fails at the place of the error, as the loader also refuses it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/registration.h"
#include "engine/animation/animation_system.h"
#include "engine/data/level_loader.h"
#include "engine/reflection/registry.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

Json readJson(const fs::path& file) {
  std::ifstream in(file);
  return Json::parse(in);
}

/// The validator, run over `files` as one kind (none: every shipped file by its folder).
test::SimRun validate(const fs::path& schema, const std::string& kind = "",
                      const std::vector<fs::path>& files = {}) {
  std::vector<std::string> args = {
      fs::path(SWELL_SOURCE_DIR).parent_path() / "scripts" / "validate-levels", schema.string()};
  if (!kind.empty()) args.push_back(kind);
  for (auto& f : files) args.push_back(f.string());
  return test::runBinary("/usr/bin/python3", args);
}

class LevelSchema : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new test::TempDir;
    test::SimRun run = test::runSim({"--schema", schemaFile().string()});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path schemaFile() { return dir_->path / "schema.json"; }
  static test::TempDir* dir_;
};
test::TempDir* LevelSchema::dir_ = nullptr;

TEST_F(LevelSchema, AcceptsEveryShippedFile) {
  test::SimRun run = validate(schemaFile());
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // Every file was read: a validator that lost a folder would pass by checking nothing.
  size_t shipped = 0;
  for (const char* folder : {"scenes", "levels", "prefabs", "animators", "animations"})
    for (auto& e : fs::recursive_directory_iterator(test::projectAssets() / folder))
      shipped += e.path().extension() == ".json";
  std::string all = std::to_string(shipped);
  EXPECT_NE(run.err.find(all + " of " + all + " files valid"), std::string::npos) << run.err;
}

/// The first component JSON in `level` (depth first) for which `pick` holds, or null.
Json* findComponent(Json& object, const std::function<bool(const Json&)>& pick) {
  if (object.contains("components"))
    for (auto& c : object["components"])
      if (pick(c)) return &c;
  if (object.contains("children"))
    for (auto& child : object["children"])
      if (Json* c = findComponent(child, pick)) return c;
  return nullptr;
}

/// Removes from the shipped scene the first reference that level data must set, found through
/// the registry's requirements; returns the field.
std::string dropRequiredReference(Json& scene) {
  static const bool registered = [] {
    registerEngineComponents(TypeRegistry::global());
    registerGameComponents(TypeRegistry::global());
    return true;
  }();
  (void)registered;
  std::string dropped;
  auto pick = [&](const Json& c) {
    const TypeInfo* t = TypeRegistry::global().find(c["type"].get<std::string>());
    for (auto& r : t->requirements)
      if (r.kind == Requirement::Kind::Reference && r.when.empty() && c.contains(r.field)) {
        dropped = r.field;
        const_cast<Json&>(c).erase(r.field);
        return true;
      }
    return false;
  };
  for (auto& object : scene["objects"])
    if (findComponent(object, pick)) break;
  return dropped;
}

struct Planted {
  const char* name;
  const char* kind;
  const char* shipped;  // the file the error is planted in, relative to the assets root
  std::function<void(Json&)> plant;
  const char* pointer;  // where the validator places it
};

// Each case is planted in a shipped file the loader otherwise takes, so the error planted is
// what both refuse.
const Planted kPlanted[] = {
    {"unknown key of an object", "template", "levels/level_01.json",
     [](Json& j) { j["children"][0]["colour"] = "red"; }, "/children/0"},
    {"unknown field of a component", "template", "levels/level_01.json",
     [](Json& j) { j["components"][0]["triggerObject"] = true; }, "/components/0"},
    {"wrong kind of value", "template", "levels/level_01.json",
     [](Json& j) { j["components"][0]["TriggerObject"] = "yes"; }, "/components/0/TriggerObject"},
    {"reference of the wrong shape", "template", "levels/level_01.json",
     [](Json& j) { j["components"][0]["checkBoxes"][0] = "zone"; }, "/components/0/checkBoxes/0"},
    {"component without the body it needs", "template", "levels/level_01.json",
     [](Json& j) {
       j["children"].push_back(
           {{"name", "Lone"}, {"components", Json::array({{{"type", "SoundOnImpact"}}})}});
     },
     "/children/"},
    {"unknown component type", "template", "levels/level_01.json",
     [](Json& j) { j["components"][0]["type"] = "Levle"; }, "/components/0/type"},
    {"run-time state as a setting", "template", "prefabs/cannon_ball.json",
     [](Json& j) { j["components"][0]["isAlive"] = true; }, "/components/0"},
    {"both rotation and euler", "template", "levels/level_01.json",
     [](Json& j) {
       j["children"][0]["rotation"] = {0, 0, 0, 1};
       j["children"][0]["euler"] = {0, 90, 0};
     },
     "/children/0"},
    {"an override of an unknown field", "scene", "scenes/game.json",
     [](Json& j) {
       j["objects"][0] = {
           {"template", "prefabs/cannon_ball.json"},
           {"overrides", Json::array({{{"type", "Rigidbody"}, {"fields", {{"weight", 2}}}}})}};
     },
     "/objects/0/overrides/0/fields"},
    {"unknown key of the physics settings", "scene", "scenes/game.json",
     [](Json& j) { j["physics"]["gravityScale"] = 2; }, "/physics"},
    {"clip length of the wrong kind", "clip", "animations/idle.json",
     [](Json& j) { j["length"] = "2s"; }, "/length"},
    {"clip event without its call", "clip", "animations/punch.json",
     [](Json& j) {
       j["events"] = Json::array({{{"time", 0.1}}});
     },
     "/events/0"},
    {"controller state without a clip", "controller", "animators/figure.json",
     [](Json& j) { j["layers"][0]["states"]["Idle"].erase("clip"); }, "/layers/0/states/Idle"},
    {"condition that tests twice", "controller", "animators/figure.json",
     [](Json& j) {
       j["layers"][0]["transitions"][0]["when"] =
           Json::array({{{"param", "Running"}, {"is", true}, {"above", 0.5}}});
     },
     "/layers/0/transitions/0/when/0"},
};

/// Whether the loader takes the file at `rel` below the assets folder `root`, as `kind`.
bool loaderTakes(const std::string& kind, const fs::path& root, const std::string& rel,
                 std::string& error) {
  test::TestEngineOptions o;
  o.assets = test::gameAssets();
  o.assets.insert(o.assets.begin(), root);
  test::TestEngine engine(o);
  if (kind == "template") return loadTemplate(*engine, rel, error) != nullptr;
  if (kind == "scene") return loadSceneFile(*engine, root / rel, error) != nullptr;
  if (kind == "clip") return AnimationSystem::of(*engine).clip(rel, error) != nullptr;
  return AnimationSystem::of(*engine).controller(rel, error) != nullptr;
}

TEST_F(LevelSchema, RefusesAPlantedErrorWhereTheLoaderDoes) {
  std::vector<Planted> cases(std::begin(kPlanted), std::end(kPlanted));
  // The registry's own requirement, found in shipped data rather than named here.
  std::string dropped;
  cases.push_back({"missing required reference", "scene", "scenes/game.json",
                   [&](Json& j) { dropped = dropRequiredReference(j); }, nullptr});
  for (const Planted& p : cases) {
    SCOPED_TRACE(p.name);
    test::TempDir root;
    Json j = readJson(test::projectAssets() / p.shipped);
    p.plant(j);
    std::string rel = std::string("planted/") + fs::path(p.shipped).filename().string();
    fs::path file = test::writeFile(root.path, rel, j.dump(1));
    std::string error;
    EXPECT_FALSE(loaderTakes(p.kind, root.path, rel, error)) << "the loader took it";
    test::SimRun run = validate(schemaFile(), p.kind, {file});
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    std::string pointer = p.pointer ? p.pointer : "";
    EXPECT_NE(run.out.find(file.string() + ": " + pointer), std::string::npos)
        << run.out << "\n(the loader said: " << error << ")";
    if (!p.pointer) {
      ASSERT_FALSE(dropped.empty()) << "no shipped component with a required reference";
      EXPECT_NE(run.out.find("'" + dropped + "'"), std::string::npos) << run.out;
    }
  }
}

}  // namespace
}  // namespace swell
