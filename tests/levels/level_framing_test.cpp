// Every shipped level keeps what decides it on screen on the phones it is played on: its goal
// zones, the objects those zones wait for, its characters and figures, body part by body part,
// from the first frame until just after the win, each by its whole outline, projected through
// the level's camera as it stood then.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "app/sim_session.h"
#include "engine/data/assets.h"
#include "engine/objects/scene.h"
#include "engine/physics/collider.h"
#include "engine/reflection/snapshot.h"
#include "engine/render/camera.h"
#include "engine/render/debug_draw.h"
#include "engine/render/renderers.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

void visitObjects(const Json& objects, const std::function<void(const Json&)>& f) {
  for (const Json& o : objects) {
    f(o);
    if (o.contains("children")) visitObjects(o["children"], f);
  }
}

const Json* fieldsOf(const Json& o, const std::string& type) {
  for (const Json& c : o["components"])
    if (c["type"] == type) return &c["fields"];
  return nullptr;
}

/// The paths of what decides the level in a snapshot: its goal zones and the tagged objects they
/// wait for, and every body of its characters and figures.
std::set<std::string> decidingObjects(const Json& snapshot) {
  std::set<std::string> zones, tags, characters, out;
  std::string level;
  visitObjects(snapshot["objects"], [&](const Json& o) {
    const Json* l = fieldsOf(o, "Level");
    if (!l) return;
    level = o["path"];
    for (const Json& z : (*l)["checkBoxes"]) zones.insert(z["path"].get<std::string>());
    for (const Json& c : (*l)["Characters"]) characters.insert(c["path"].get<std::string>());
  });
  // Figures a level does not list are as much what the player watches: one renderer on a
  // jointed figure's root draws every limb.
  visitObjects(snapshot["objects"], [&](const Json& o) {
    if (fieldsOf(o, "SkinnedMeshRenderer")) characters.insert(o["path"].get<std::string>());
  });
  visitObjects(snapshot["objects"], [&](const Json& o) {
    std::string path = o["path"];
    if (zones.count(path))
      if (const Json* z = fieldsOf(o, "CheckBox")) tags.insert((*z)["objectWithTag"]);
  });
  visitObjects(snapshot["objects"], [&](const Json& o) {
    std::string path = o["path"];
    if (!path.starts_with(level + "/") || !o["activeInHierarchy"].get<bool>()) return;
    if (zones.count(path) || tags.count(o["tag"].get<std::string>())) out.insert(path);
    for (const std::string& c : characters)
      if ((path == c || path.starts_with(c + "/")) && fieldsOf(o, "Rigidbody")) out.insert(path);
  });
  return out;
}

/// Where `o` reaches in the world: the outline its colliders' debug view draws (a box's corners,
/// the rings of a sphere or a capsule), or, for an object that draws without colliding, the
/// corners of its mesh's bounds as drawn. Empty for an object that shows nothing (a goal that
/// only counts).
std::vector<Vec3> outlineOf(const SceneObject& o) {
  DebugDraw draw;
  for (Collider* c : o.getComponents<Collider>())
    if (c->enabled()) c->debugDraw(draw);
  std::vector<Vec3> points;
  for (const DebugDraw::Line& l : draw.lines()) {
    points.push_back(l.a);
    points.push_back(l.b);
  }
  if (!points.empty()) return points;
  const MeshRenderer* r = o.getComponent<MeshRenderer>();
  if (!r || !r->enabled()) return points;
  Vec3 half(0.5f);
  if (r->mesh == MeshShape::Capsule || r->mesh == MeshShape::Cylinder) half.y = 1.0f;
  if (r->mesh == MeshShape::Plane) half = Vec3(5.0f, 0.0f, 5.0f);
  if (r->mesh == MeshShape::Quad) half.z = 0.0f;
  Mat4 toWorld = o.drawToWorld();
  for (int i = 0; i < 8; ++i) {
    Vec3 corner((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
    points.push_back(Vec3(toWorld * Vec4(corner, 1.0f)));
  }
  return points;
}

struct Screen {
  const char* size;
  Vec2 pixels;
};
const Screen kScreens[] = {{"1080x2340", {1080, 2340}}, {"1080x1920", {1080, 1920}}};

struct Framing {
  bool won = false;
  /// The deciding objects seen with an outline at all.
  size_t seen = 0;
  /// Each deciding object that reached past the screen's edge or under the HUD's band, with the
  /// first frame it did and the point that was out.
  std::map<std::string, std::string> outside;
};

/// Plays `options` and, every tenth frame until a third of a second after the win, projects the
/// outline of each object that decides the level through the main camera as it stands.
Framing frame(SimOptions options, Vec2 pixels) {
  options.screenWidth = int(pixels.x);
  options.screenHeight = int(pixels.y);
  options.screenGiven = true;
  options.frames = 600;
  options.framesGiven = true;
  options.memoryOnly = true;
  options.quiet = true;
  Framing out;
  SimSession session(options);
  std::string error;
  if (!session.open(error)) {
    ADD_FAILURE() << error;
    return out;
  }
  int wonAt = -1;
  for (int f = 1; f < 600; ++f) {
    session.step();
    if (f % 10 != 1) continue;
    Engine& engine = session.engine();
    Json snapshot = swell::snapshot(engine);
    std::string state;
    visitObjects(snapshot["objects"], [&](const Json& o) {
      if (const Json* m = fieldsOf(o, "LevelsManager")) state = (*m)["gameState"];
    });
    // Up to a third of a second after the win: the payoff, not what tumbles away later.
    if (state == "Win" && wonAt < 0) wonAt = f;
    if (wonAt >= 0 && f > wonAt + 20) break;
    const Camera* camera = Camera::main(engine.scene());
    if (!camera) {
      ADD_FAILURE() << "no main camera at frame " << f;
      return out;
    }
    // The whole screen but the band at the top that the HUD covers.
    float top = 0.9f * pixels.y;
    size_t seen = 0;
    for (const std::string& path : decidingObjects(snapshot)) {
      const SceneObject* o = engine.scene().findByPath(path);
      if (!o) continue;
      std::vector<Vec3> outline = outlineOf(*o);
      if (!outline.empty()) ++seen;
      for (Vec3 p : outline) {
        Vec3 s = camera->worldToScreenPoint(p, pixels);
        bool in = s.z > 0 && s.x >= 0 && s.x <= pixels.x && s.y >= 0 && s.y <= top;
        if (in || out.outside.count(path)) continue;
        out.outside[path] = "frame " + std::to_string(f) + " at (" + std::to_string(int(s.x)) +
                            ", " + std::to_string(int(s.y)) + ")";
      }
    }
    out.seen = std::max(out.seen, seen);
  }
  out.won = wonAt >= 0;
  return out;
}

class LevelFraming : public ::testing::TestWithParam<int> {};

/// The levels whose solution's play still cuts what decides them, and what it cuts (none today).
/// One listed stays until its framing is fixed: the test fails as soon as it is cut by anything
/// else, or by nothing.
const std::map<int, std::set<std::string>> kStillCut = {};

TEST_P(LevelFraming, KeepsGoalsAndCharactersOnScreenThroughItsSolution) {
  int n = GetParam();
  SimOptions options;
  options.settings = {{"CurrentLevel", n}};
  options.inputFile = test::shippedScript(n, "solution").string();
  std::set<std::string> known = kStillCut.count(n) ? kStillCut.at(n) : std::set<std::string>{};
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.size);
    Framing f = frame(options, screen.pixels);
    EXPECT_TRUE(f.won) << "the solution does not win";
    EXPECT_GT(f.seen, 0u);
    std::set<std::string> cut;
    for (auto& [path, where] : f.outside) {
      cut.insert(path);
      if (!known.count(path)) ADD_FAILURE() << path << " off screen, " << where;
    }
    for (const std::string& path : known)
      EXPECT_TRUE(cut.count(path)) << path << " is on screen now: take it off kStillCut";
  }
}

INSTANTIATE_TEST_SUITE_P(AllShipped, LevelFraming,
                         ::testing::Range(1, test::shippedLevelCount() + 1));

// The check looks at each object's whole outline, not where its origin is: a camera that leaves
// the runner's centre on screen and half its body past the left edge is caught, the runner named.
TEST(LevelFramingCheck, CatchesAnObjectCutByTheScreenEdge) {
  test::TempDir dir;
  std::string text;
  ASSERT_TRUE(readFile(test::projectAssets() / "levels" / "level_28.json", text));
  Json level = Json::parse(text);
  Json& fields = level["components"][0];
  ASSERT_EQ(fields["type"], "Level");
  // The level's own view moved 0.7 m along its right: the runner's middle stays on screen, a
  // good part of its body past the left edge.
  ASSERT_EQ(fields["usingLevelCam"], true);
  Json& position = fields["position"];
  const float right[3] = {0.5736f, 0.0f, -0.8192f};  // the view's right, turned 55 degrees
  ASSERT_GT(fields["rotation"][1].get<double>(), 0.39) << "the view is no longer turned 55 degrees";
  for (int i = 0; i < 3; ++i) position[i] = position[i].get<double>() + 0.7 * right[i];
  SimOptions options;
  options.levelFile = test::writeFile(dir.path, "level_28.json", level.dump()).string();
  Framing f = frame(options, {1080, 2340});
  EXPECT_GT(f.seen, 0u);
  const std::string runner = level["name"].get<std::string>() + "/Runner";
  ASSERT_TRUE(f.outside.count(runner));
  EXPECT_EQ(f.outside[runner].rfind("frame 1 at (", 0), 0u) << f.outside[runner];
  // Nothing else is cut but the runner and, once it has fallen, the ragdoll it turns into.
  for (auto& [path, where] : f.outside)
    EXPECT_TRUE(path.starts_with(runner)) << path << " " << where;
}

}  // namespace
}  // namespace swell
