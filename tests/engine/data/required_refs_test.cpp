// Every requirement the registry declares, tried as a level designer would meet it: for every
// component type a level with the component and all it needs, played under swell-sim, then the
// same level with one needed thing missing, which must stop at loading with one line naming the
// file, the place and what is missing. The cases come from the registry, not from a list here,
// so a type that declares a requirement is tried the moment it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <set>
#include <thread>

#include "app/registration.h"
#include "engine/objects/scene_object.h"
#include "engine/reflection/registry.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

// A small shipped prefab, complete on its own, for every template a type needs.
constexpr const char* kSpawnedTemplate = "prefabs/cannon_ball.json";
// The subject stands where the camera's centre ray meets the floor, so the held pointer's beam
// grows it (when it has a shape to hit) and what reacts to growth runs.
constexpr const char* kSubjectPlace = "[0, 0.5, 0.9]";
constexpr int kFrames = 240;

bool derivesFrom(const TypeInfo* type, const TypeInfo* base) {
  for (; type; type = type->base)
    if (type == base) return true;
  return false;
}

/// The registry of the game as swell-sim has it, and nothing a test registers.
struct GameTypes {
  GameTypes() {
    registerEngineComponents(types);
    registerGameComponents(types);
  }
  /// The first concrete type, in name order, that is `want` or derived from it.
  const TypeInfo* concrete(std::type_index want) const {
    const TypeInfo* base = types.find(want);
    for (const TypeInfo* t : types.all())
      if (t->create && derivesFrom(t, base)) return t;
    return nullptr;
  }
  std::string nameOf(std::type_index want) const {
    const TypeInfo* t = types.find(want);
    return t ? t->name : want.name();
  }
  TypeRegistry types;
};

const GameTypes& game() {
  static GameTypes g;
  return g;
}

/// A level with one component of the type under test on object 1 ("Subject"), its own
/// requirements met (conditions on), and helper objects that meet the references' and the
/// helpers' own requirements.
class LevelBuilder {
 public:
  explicit LevelBuilder(const TypeInfo& subject) {
    objects_ = Json::array();
    objects_.push_back(Json::parse(R"({"name": "Floor", "position": [0, -0.5, 0],
      "scale": [30, 1, 30], "components": [{"type": "BoxCollider"}]})"));
    Json s = {{"id", "subject"},
              {"name", "Subject"},
              {"tag", "ResizableObject"},
              {"position", Json::parse(kSubjectPlace)},
              {"components", Json::array()}};
    objects_.push_back(s);
    add(1, subject);
  }

  /// Why the requirements could not all be met; empty when they were.
  const std::string& failure() const { return failure_; }
  Json level() const { return {{"name", "Probe"}, {"children", objects_}}; }
  Json& subject() { return objects_[1]["components"][0]; }
  Json& subjectObject() { return objects_[1]; }

 private:
  /// A value for `field` of the subject's kind that names helpers meeting its wants.
  Json valueFor(const FieldDef<Component>& f) {
    switch (f.kind) {
      case FieldKind::Flag:
        return true;
      case FieldKind::Reference:
        return referenceTo(f.want);
      case FieldKind::Template:
        return kSpawnedTemplate;
      case FieldKind::References:
        return Json::array({referenceTo(f.want)});
      default:
        fail("cannot set \"" + f.name + "\": no bool, reference, template or their list");
        return nullptr;
    }
  }

  /// Adds a component of `type` to object `index`, with what it requires.
  void add(size_t index, const TypeInfo& type) {
    if (std::find(building_.begin(), building_.end(), &type) != building_.end()) {
      fail(type.name + " needs itself, through its requirements");
      return;
    }
    building_.push_back(&type);
    Json c = {{"type", type.name}};
    size_t at = objects_[index]["components"].size();
    objects_[index]["components"].push_back(c);
    for (const Requirement& r : type.requirements) {
      if (!r.when.empty()) set(index, at, *type.field(r.when));
      switch (r.kind) {
        case Requirement::Kind::Reference:
        case Requirement::Kind::Template:
        case Requirement::Kind::Entries:
          set(index, at, *type.field(r.field));
          break;
        case Requirement::Kind::Sibling:
          addSibling(index, r.want);
          break;
      }
    }
    building_.pop_back();
  }

  void set(size_t index, size_t at, const FieldDef<Component>& f) {
    Json& c = objects_[index]["components"][at];
    if (!c.contains(f.name)) c[f.name] = valueFor(f);
  }

  void addSibling(size_t index, std::type_index want) {
    const TypeInfo* base = game().types.find(want);
    for (auto& c : objects_[index]["components"])
      if (derivesFrom(game().types.find(c["type"].get<std::string>()), base)) return;
    const TypeInfo* t = game().concrete(want);
    if (!t) return fail("no concrete type is " + game().nameOf(want));
    add(index, *t);
  }

  Json referenceTo(std::type_index want) {
    std::string id = "helper" + std::to_string(objects_.size());
    objects_.push_back({{"id", id},
                        {"name", "Helper " + std::to_string(objects_.size())},
                        {"position", {3.0 * double(objects_.size()), 0.5, 0.9}},
                        {"components", Json::array()}});
    if (want != typeid(SceneObject)) {
      const TypeInfo* t = game().concrete(want);
      if (!t) {
        fail("no concrete type is " + game().nameOf(want));
        return nullptr;
      }
      add(objects_.size() - 1, *t);
    }
    return {{"ref", id}};
  }

  void fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
  }

  Json objects_;
  std::string failure_;
  std::vector<const TypeInfo*> building_;
};

/// What a condition holds when it is not set: off, empty, null.
Json unsetValue(const FieldDef<Component>& f) {
  if (f.kind == FieldKind::Flag) return false;
  if (f.kind == FieldKind::List || f.kind == FieldKind::References) return Json::array();
  return nullptr;
}

/// One swell-sim run of a level, and what it must end in.
struct Case {
  std::string name;  // "Cannon: template bullet null"
  Json level;
  /// Empty: the level loads and plays. Otherwise the one stderr line starts with the file and
  /// this pointer, and names every one of `names`.
  std::string pointer;
  std::vector<std::string> names;
  std::string file;  // where the level was written
  test::SimRun run;
};

std::string kindName(Requirement::Kind k) {
  switch (k) {
    case Requirement::Kind::Reference:
      return "reference";
    case Requirement::Kind::Template:
      return "template";
    case Requirement::Kind::Entries:
      return "entries";
    case Requirement::Kind::Sibling:
      return "sibling";
  }
  return "?";
}

/// The complete level of `type` (and again with every bool setting on, so that the paths behind
/// them run: a mover only drives when told to), then one case for each way of leaving a
/// requirement unmet; and where a condition makes it apply, the condition off with the thing
/// missing, which must still play.
std::vector<Case> casesOf(const TypeInfo& type, std::string& failure) {
  std::vector<Case> out;
  LevelBuilder complete(type);
  if (!complete.failure().empty()) {
    failure = complete.failure();
    return out;
  }
  out.push_back({type.name + ": complete", complete.level(), "", {}, "", {}});
  LevelBuilder flagsOn(type);
  for (auto& f : type.fields)
    if (f.setting && f.kind == FieldKind::Flag) flagsOn.subject()[f.name] = true;
  out.push_back({type.name + ": complete, flags on", flagsOn.level(), "", {}, "", {}});
  const std::string component = "/children/1/components/0";
  for (const Requirement& r : type.requirements) {
    std::string what = type.name + ": " + kindName(r.kind) + " " +
                       (r.field.empty() ? game().nameOf(r.want) : r.field);
    // Each variant starts from the complete level and takes one thing away.
    auto variant = [&](const std::string& how, std::function<void(LevelBuilder&)> change,
                       std::string pointer, std::vector<std::string> names) {
      LevelBuilder b(type);
      change(b);
      out.push_back({what + " " + how, b.level(), std::move(pointer), std::move(names), "", {}});
    };
    auto remove = [&](LevelBuilder& b) {
      if (r.kind != Requirement::Kind::Sibling) {
        b.subject().erase(r.field);
        return;
      }
      Json& list = b.subjectObject()["components"];
      const TypeInfo* base = game().types.find(r.want);
      for (size_t i = 1; i < list.size(); ++i)
        if (derivesFrom(game().types.find(list[i]["type"].get<std::string>()), base)) {
          list.erase(i);
          return;
        }
    };
    switch (r.kind) {
      case Requirement::Kind::Reference:
      case Requirement::Kind::Template:
        variant("absent", remove, component + "/" + r.field, {type.name, "\"" + r.field + "\""});
        variant("null", [&](LevelBuilder& b) { b.subject()[r.field] = nullptr; },
                component + "/" + r.field, {type.name, "\"" + r.field + "\""});
        break;
      case Requirement::Kind::Entries:
        variant("null entry",
                [&](LevelBuilder& b) { b.subject()[r.field] = Json::array({nullptr}); },
                component + "/" + r.field + "/0", {type.name, "\"" + r.field + "\""});
        break;
      case Requirement::Kind::Sibling:
        variant("removed", remove, component, {type.name, game().nameOf(r.want)});
        break;
    }
    if (!r.when.empty()) {
      const FieldDef<Component>& condition = *type.field(r.when);
      variant("missing while \"" + r.when + "\" is " +
                  (condition.kind == FieldKind::Flag ? "off" : "empty"),
              [&](LevelBuilder& b) {
                remove(b);
                b.subject()[r.when] = unsetValue(condition);
              },
              "", {});
    }
  }
  return out;
}

void play(Case& c, const fs::path& dir, const fs::path& script) {
  std::string file = c.name;
  for (char& ch : file)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  c.file = test::writeFile(dir, file + ".json", c.level.dump(2)).string();
  c.run = test::runSim({"--level-file", c.file, "--frames", std::to_string(kFrames), "--input",
                        script.string(), "--quiet"});
}

TEST(RequiredRefs, EveryTypeLoadsWithWhatItNeedsAndStopsAtLoadingWithoutIt) {
  ASSERT_TRUE(fs::exists(test::projectAssets() / kSpawnedTemplate));
  std::vector<Case> cases;
  std::set<std::string> kinds;  // of the requirements tried, so that every branch above runs
  for (const TypeInfo* t : game().types.all()) {
    if (!t->create) continue;  // abstract: never placed
    std::string failure;
    std::vector<Case> mine = casesOf(*t, failure);
    if (!failure.empty()) ADD_FAILURE() << t->name << ": the generator cannot meet it: " << failure;
    for (auto& r : t->requirements) kinds.insert(kindName(r.kind) + (r.when.empty() ? "" : "?"));
    for (auto& c : mine) cases.push_back(std::move(c));
  }
  for (const char* k : {"reference", "template", "entries", "sibling", "reference?", "sibling?"})
    EXPECT_TRUE(kinds.count(k)) << "no type declares a requirement of kind " << k;

  test::TempDir dir;
  fs::path script = test::writeFile(
      dir.path, "hold.json", R"({"events": [{"frame": 1, "pointer": "down", "at": [540, 1170]}]})");
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  for (unsigned i = 0; i < n; ++i)
    workers.emplace_back([&] {
      for (size_t k; (k = next++) < cases.size();) play(cases[k], dir.path, script);
    });
  for (auto& w : workers) w.join();

  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.pointer.empty()) {
      EXPECT_EQ(c.run.status, 0) << c.run.err;
      continue;
    }
    EXPECT_EQ(c.run.status, 2) << c.run.err;
    EXPECT_EQ(std::count(c.run.err.begin(), c.run.err.end(), '\n'), 1) << c.run.err;
    EXPECT_EQ(c.run.err.rfind("swell-sim: " + c.file + ": " + c.pointer + ": ", 0), 0u)
        << c.run.err;
    for (auto& name : c.names) EXPECT_NE(c.run.err.find(name), std::string::npos) << c.run.err;
  }
}

}  // namespace
}  // namespace swell
