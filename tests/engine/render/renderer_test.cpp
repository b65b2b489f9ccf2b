// The GL renderer in this process, drawing small scenes off the screen on the test's own X
// server: what level data tells it shows in the pixels, and nothing else does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "engine/objects/scene.h"
#include "engine/platform/window.h"
#include "engine/render/camera.h"
#include "engine/render/gl/offscreen.h"
#include "engine/render/gl/renderer.h"
#include "engine/render/render_scale.h"
#include "engine/render/renderers.h"
#include "support/pictures.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;
using test::Picture;
using test::XServer;

constexpr int kSize = 240;

/// One GL context for the whole test process, as opening windows is slow.
struct Gl {
  Window window;
  std::unique_ptr<gl::Renderer> renderer;  // made once the window's context is current
  gl::OffscreenTarget target;
  std::string error;
  bool ok = false;
};

Gl& gl() {
  XServer& x = XServer::get();  // first, so that it outlives the window
  static Gl g;
  static bool tried = false;
  if (tried || !x.ok()) return g;
  tried = true;
  // SDL reads the display when it starts; the process's own environment is left as it was.
  std::optional<std::string> display;
  if (const char* d = std::getenv("DISPLAY")) display = d;
  ::setenv("DISPLAY", x.display().c_str(), 1);
  WindowSettings ws;
  ws.hidden = true;
  g.ok = g.window.open(ws, g.error);
  if (g.ok) {
    g.renderer = std::make_unique<gl::Renderer>();
    g.ok = g.renderer->init(g.error) && g.target.create(kSize, kSize, g.error);
  }
  if (display)
    ::setenv("DISPLAY", display->c_str(), 1);
  else
    ::unsetenv("DISPLAY");
  return g;
}

/// The sprites the confetti checks dress their pieces in: see-through, a white square and a
/// white strip three times as tall as it is wide.
const fs::path& assets() {
  static test::TempDir dir;
  static bool written = false;
  if (!written) {
    written = true;
    auto png = [](const char* name, int w, int h, uint8_t value) {
      std::string error;
      std::vector<uint8_t> rgba(size_t(w * h * 4), value);
      fs::create_directories(dir.path / "sprites");
      EXPECT_TRUE(gl::writePng(dir.path / "sprites" / name, w, h, rgba, error)) << error;
    };
    png("clear.png", 8, 8, 0);
    png("square.png", 8, 8, 255);
    png("strip.png", 8, 24, 255);
  }
  return dir.path;
}

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XServer::get().ok()) GTEST_SKIP() << XServer::get().why();
    ASSERT_TRUE(gl().ok) << gl().error;
  }

  /// The scene after `frames` frames, as the renderer draws it; `where` gets the screen point
  /// of the world's origin, and `change` may alter the scene just before it is drawn.
  static Picture draw(const std::string& scene, int frames, Vec2* where = nullptr,
                      const std::function<void(Engine&)>& change = {}) {
    test::TestEngine e({.assets = {assets()}});
    std::string error;
    EXPECT_TRUE(test::loadSceneText(*e, scene, error)) << error;
    e.frames(frames);
    if (change) change(*e);
    gl().target.bind();
    gl().renderer->render(*e, kSize, kSize);
    if (where) *where = Vec2(Camera::main(e->scene())->worldToScreenPoint(Vec3(0.0f), Vec2(kSize)));
    return Picture{kSize, kSize, gl().target.readPixels()};
  }
};

TEST_F(RendererTest, AMaterialGlowsOnlyWhenTheSceneNamesItsProperty) {
  auto scene = [](const std::string& render, const std::string& materials) {
    return R"({"objects": [
      {"name": "Camera", "tag": "MainCamera", "position": [0, 1.5, -3], "euler": [20, 0, 0],
       "components": [{"type": "Camera", "fieldOfView": 60}]},
      {"name": "Box", "components": [{"type": "MeshRenderer", "mesh": "cube",
                                      "materials": )" +
           materials + "}]}]" + render + "}";
  };
  Vec2 box;
  const Picture plain = draw(scene("", R"([{"color": "#5a7fd0"}])"), 1, &box);
  struct Case {
    const char* render;
    const char* materials;
    bool glows;
  };
  const Case cases[] = {
      {R"(, "render": {"glowProperty": "Glow"})",
       R"([{"color": "#5a7fd0", "properties": {"Glow": 1}}])", true},
      // Any of the renderer's materials lights it.
      {R"(, "render": {"glowProperty": "Glow"})",
       R"([{"color": "#5a7fd0"}, {"properties": {"Glow": 1}}])", true},
      {"", R"([{"color": "#5a7fd0", "properties": {"Glow": 1}}])", false},
      {R"(, "render": {"glowProperty": ""})", R"([{"color": "#5a7fd0", "properties": {"": 1}}])",
       false},
      {R"(, "render": {"glowProperty": "Other"})",
       R"([{"color": "#5a7fd0", "properties": {"Glow": 1}}])", false},
      {R"(, "render": {"glowProperty": "Glow"})",
       R"([{"color": "#5a7fd0", "properties": {"Glow": 0}}])", false},
      // The name a game happens to use means nothing until its scene says so.
      {R"(, "render": {"glowProperty": "Glow"})",
       R"([{"color": "#5a7fd0", "properties": {"Vector1_AFE09E8E": 1}}])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.render) + " " + c.materials);
    Picture p = draw(scene(c.render, c.materials), 1);
    if (c.glows) {
      EXPECT_GT(test::differences(plain, p).size(), 1000u);
      EXPECT_GT(test::luminance(p, box, 4), test::luminance(plain, box, 4) + 25.0f);
    } else {
      EXPECT_TRUE(p.rgba == plain.rgba) << "drawn differently from a plain box";
    }
  }
}

TEST_F(RendererTest, ConfettiPiecesWearTheSpritesTheEffectListsOrAFlatColour) {
  auto scene = [](const std::string& sprites) {
    std::string burst = R"(, {"name": "Burst", "components": [{"type": "ParticleSystem",
                          "playOnAwake": true, "duration": 4, "sprites": )" +
                        sprites + "}]}";
    return R"({"objects": [
      {"name": "Camera", "tag": "MainCamera", "position": [0, 2, -6],
       "components": [{"type": "Camera", "fieldOfView": 60}]})" +
           (sprites.empty() ? "" : burst) + "]}";
  };
  // Half a second in: the pieces are spread out, rising.
  const int frames = 30;
  const Picture sky = draw(scene(""), frames);
  auto drawn = [&](const std::string& sprites) {
    return test::differences(sky, draw(scene(sprites), frames)).size();
  };
  size_t flat = drawn("[]");
  size_t squares = drawn(R"(["sprites/square.png"])");
  EXPECT_GT(flat, 300u);
  // A flat piece is the square a white picture would fill.
  EXPECT_NEAR(double(squares), double(flat), 0.05 * double(flat));
  EXPECT_EQ(drawn(R"(["sprites/clear.png"])"), 0u) << "a piece drawn without its sprite";
  // Pieces share the list out among them, each in its picture's proportions.
  size_t half = drawn(R"(["sprites/clear.png", "sprites/square.png"])");
  EXPECT_GT(half, squares / 4);
  EXPECT_LT(half, squares * 3 / 4);
  EXPECT_GT(drawn(R"(["sprites/strip.png"])"), squares * 2);
}

TEST_F(RendererTest, AShadowMapKeptFromTheLastPictureFollowsEveryCasterThatChanged) {
  // Two posts hold the light's box still, so a change to the block between them alters only
  // what the map holds, not where it looks.
  const std::string scene = R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 4, -6], "euler": [35, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "Ground", "scale": [4, 1, 4], "components": [{"type": "MeshRenderer", "mesh": "plane",
                                     "materials": [{"color": "#d0d0d0"}]}]},
    {"name": "Post A", "position": [-3, 1, 3], "components": [{"type": "MeshRenderer",
                                     "mesh": "cube", "materials": [{"color": "#806040"}]}]},
    {"name": "Post B", "position": [3, 1, -3], "components": [{"type": "MeshRenderer",
                                     "mesh": "cube", "materials": [{"color": "#806040"}]}]},
    {"name": "Block", "position": [0, 1, 0], "scale": [1, 0.3, 2], "components": [
      {"type": "MeshRenderer", "mesh": "cube", "materials": [{"color": "#5a7fd0"}]}]}]})";
  auto block = [](Engine& e) { return e.scene().findByPath("Block"); };
  struct Case {
    const char* what;
    std::function<void(Engine&)> change;
  };
  const Case cases[] = {
      {"moved",
       [&](Engine& e) {
         block(e)->setLocalPosition({0.6f, 1, 0});
       }},
      {"turned",
       [&](Engine& e) {
         block(e)->setLocalEulerAngles({0, 45, 0});
       }},
      {"see-through",
       [&](Engine& e) {
         block(e)->getComponent<MeshRenderer>()->materials.front().color.a = 0.3f;
       }},
  };
  const Picture before = draw(scene, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drawn right after the unchanged scene, then again after something else was drawn.
    draw(scene, 1);
    const Picture kept = draw(scene, 1, nullptr, c.change);
    gl::Renderer fresh;
    std::string error;
    ASSERT_TRUE(fresh.init(error)) << error;
    test::TestEngine e({.assets = {assets()}});
    ASSERT_TRUE(test::loadSceneText(*e, scene, error)) << error;
    e.frames(1);
    c.change(*e);
    gl().target.bind();
    fresh.render(*e, kSize, kSize);
    const Picture made = Picture{kSize, kSize, gl().target.readPixels()};
    EXPECT_GT(test::differences(before, made).size(), 100u) << "the change shows nowhere";
    EXPECT_TRUE(kept.rgba == made.rgba)
        << test::differences(kept, made).size() << " pixels differ from a shadow map made afresh";
  }
}

TEST_F(RendererTest, AScaledSceneFramesTheSameViewUnderAFullSizeHud) {
  test::TestEngine e({.assets = {assets()}});
  std::string error;
  // A box in the middle, and a HUD plate whose edges fall on whole pixels.
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 1.5, -3], "euler": [20, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "Box", "components": [{"type": "MeshRenderer", "mesh": "cube",
                                    "materials": [{"color": "#5a7fd0"}]}]},
    {"name": "Plate", "position": [60, 200, 0],
     "components": [{"type": "Image", "size": [40, 20], "color": [1, 0, 0, 1]}]}]})",
                                  error))
      << error;
  e.frames(1);
  gl::Renderer& r = *gl().renderer;
  auto drawAt = [&](float scale) {
    r.sceneScale = scale;
    gl().target.bind();
    r.render(*e, kSize, kSize);
    r.sceneScale = 1.0f;
    return Picture{kSize, kSize, gl().target.readPixels()};
  };
  auto boxPixels = [](const Picture& p) {
    std::vector<Vec2> out;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        if (const uint8_t* c = p.at(x, y); c[2] > c[0] + 40 && c[2] > 90)
          out.push_back(Vec2(float(x), float(y)));
    return out;
  };
  auto plateAt = [](const Picture& p, int x, int y) {
    const uint8_t* c = p.at(x, y);
    return c[0] == 255 && c[1] == 0 && c[2] == 0;
  };

  const Picture full = drawAt(1.0f);
  EXPECT_EQ(r.sceneWidth(), kSize);
  const std::vector<Vec2> box = boxPixels(full);
  ASSERT_GT(box.size(), 500u);
  for (float scale : {0.5f, 0.37f}) {
    SCOPED_TRACE(scale);
    const Picture small = drawAt(scale);
    EXPECT_EQ(r.sceneWidth(), scaledSide(kSize, scale));
    EXPECT_EQ(r.sceneHeight(), scaledSide(kSize, scale));
    // The HUD is drawn at the screen's size: the same pixels, edges sharp where they were.
    for (int y = 185; y < 215; ++y)
      for (int x = 35; x < 85; ++x) {
        bool inside = x >= 40 && x < 80 && y >= 190 && y < 210;
        ASSERT_EQ(plateAt(small, x, y), inside) << x << "," << y;
        if (inside) {
          ASSERT_TRUE(plateAt(full, x, y));
        }
      }
    // The scene is the same view, coarser: the box where it was, about as big, its edges not
    // the same pixels.
    const std::vector<Vec2> scaled = boxPixels(small);
    EXPECT_NEAR(double(scaled.size()), double(box.size()), 0.06 * double(box.size()));
    Vec2 a = test::centroid(box), b = test::centroid(scaled);
    EXPECT_LT(glm::length(a - b), 1.5f) << a.x << "," << a.y << " vs " << b.x << "," << b.y;
    EXPECT_GT(test::differences(full, small).size(), 50u);
  }

  // At half size each of the scene's pixels covers two by two of the screen's, unless the
  // stretch is asked to filter, which blends neighbours across the box's edges.
  auto blocksDiffering = [&](bool smooth) {
    r.smoothStretch = smooth;
    const Picture half = drawAt(0.5f);
    r.smoothStretch = false;
    int differing = 0;
    for (int y = 0; y < kSize; y += 2)
      for (int x = 0; x < kSize; x += 2)
        for (auto [dx, dy] : {std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
          if (!std::equal(half.at(x, y), half.at(x, y) + 3, half.at(x + dx, y + dy))) {
            ++differing;
            break;
          }
    return differing;
  };
  EXPECT_EQ(blocksDiffering(false), 0);
  EXPECT_GT(blocksDiffering(true), 20);

  // The window's controller drives the scale: slow frames shrink the scene's picture, fast ones
  // bring it back to the screen's size.
  RenderScaleSettings settings;
  settings.adaptive = true;
  RenderScaleController controller(settings);
  auto frames = [&](int n, double seconds) {
    for (int f = 0; f < n; ++f) {
      r.sceneScale = controller.scale();
      gl().target.bind();
      r.render(*e, kSize, kSize);
      controller.update(seconds);
    }
    r.sceneScale = 1.0f;
    return r.sceneWidth();
  };
  EXPECT_EQ(frames(20, 0.040), kSize);  // the start is measured, not acted on
  EXPECT_LT(frames(200, 0.040), kSize * 3 / 4);
  EXPECT_EQ(frames(400, 0.005), kSize);
}

const char* const kCameraAhead = R"(
  {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -6],
   "components": [{"type": "Camera", "fieldOfView": 60}]})";

/// A jointed figure facing the camera: a body on the root itself, a hand and a foot on bones of
/// their own; the body and the hand wear the first material, the foot the second. The foot is a
/// capsule laid along its bone's x axis.
class SkinnedRendererTest : public RendererTest {
 protected:
  struct Shot {
    Picture picture;
    Vec2 body, hand, foot;   // where on the screen each part belongs when it is drawn
    Vec2 footTip, footSide;  // inside the foot's long axis, and beside its middle
  };

  static SkinnedMeshRenderer& skin(SceneObject& figure) {
    return *figure.getComponent<SkinnedMeshRenderer>();
  }

  static std::string scene(const std::string& render) {
    return std::string(R"({"objects": [)") + kCameraAhead + R"(,
      {"name": "Figure", "components": [{"type": "SkinnedMeshRenderer",
         "materials": [{"color": [0.9, 0.15, 0.1, 1]}, {"color": [0.1, 0.2, 0.9, 1]}],
         "parts": [
           {"mesh": "cube", "position": [0, 1, 0], "scale": [0.6, 0.6, 0.6]},
           {"bone": {"ref": "hand"}, "mesh": "sphere", "scale": [0.6, 0.6, 0.6]},
           {"bone": {"ref": "foot"}, "mesh": "capsule", "position": [0, -0.2, 0],
            "euler": [0, 0, 90], "scale": [0.3, 0.6, 0.3], "material": 1}]}],
       "children": [{"id": "hand", "name": "Hand", "position": [1.6, 0.8, 0]},
                    {"id": "foot", "name": "Foot", "position": [-1.6, -0.8, 0]}]}])" +
           render + "}";
  }

  /// The figure drawn after `change`; a part whose bone is destroyed belongs where it was.
  static Shot shot(const std::function<void(SceneObject& figure)>& change,
                   const std::string& render = "") {
    Shot s;
    s.picture = draw(scene(render), 1, nullptr, [&](Engine& e) {
      SceneObject& figure = *e.scene().findByPath("Figure");
      Ref<SceneObject> hand = figure.find("Hand"), foot = figure.find("Foot");
      const Camera& camera = *Camera::main(e.scene());
      auto screen = [&](Vec3 world) { return Vec2(camera.worldToScreenPoint(world, Vec2(kSize))); };
      s.hand = screen(hand->position());
      if (change) change(figure);
      s.body = screen(figure.transformPoint(Vec3(0, 1, 0)));
      if (hand) s.hand = screen(hand->position());
      s.foot = screen(foot->transformPoint(Vec3(0, -0.2f, 0)));
      s.footTip = screen(foot->transformPoint(Vec3(0.45f, -0.2f, 0)));
      s.footSide = screen(foot->transformPoint(Vec3(0, 0.05f, 0)));
    });
    return s;
  }
};

TEST_F(SkinnedRendererTest, EachPieceIsDrawnOnItsBoneWhileTheBoneAndTheRendererRun) {
  const Picture sky = draw(std::string(R"({"objects": [)") + kCameraAhead + "]}", 1);
  struct Case {
    const char* what;
    std::function<void(SceneObject&)> change;
    bool body, hand, foot;
  };
  const Case cases[] = {
      {"as loaded", nullptr, true, true, true},
      {"the hand moved",
       [](SceneObject& f) {
         f.find("Hand")->setLocalPosition({0.6f, -1.9f, 0});
       },
       true, true, true},
      {"the figure turned",
       [](SceneObject& f) {
         f.setLocalEulerAngles({0, 0, 90});
       },
       true, true, true},
      {"the hand destroyed", [](SceneObject& f) { f.scene().destroyImmediate(*f.find("Hand")); },
       true, false, true},
      {"the hand inactive", [](SceneObject& f) { f.find("Hand")->setActive(false); }, true, false,
       true},
      {"the foot's material clear", [](SceneObject& f) { skin(f).materials[1].color.a = 0.0f; },
       true, true, false},
      {"the hand wearing a material the renderer lacks",
       [](SceneObject& f) { skin(f).parts[1].material = 2; }, true, false, true},
      {"the renderer disabled", [](SceneObject& f) { skin(f).setEnabled(false); }, false, false,
       false},
      {"the figure inactive", [](SceneObject& f) { f.setActive(false); }, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shot s = shot(c.change);
    auto drawn = [&](Vec2 p) { return test::changed(sky, s.picture, int(p.x), int(p.y)); };
    EXPECT_EQ(drawn(s.body), c.body) << "the body";
    EXPECT_EQ(drawn(s.hand), c.hand) << "the hand";
    EXPECT_EQ(drawn(s.foot), c.foot) << "the foot";
    // Scaled in its own axes, then turned: long across the bone, thin along it.
    EXPECT_EQ(drawn(s.footTip), c.foot) << "the foot's end";
    EXPECT_FALSE(drawn(s.footSide)) << "beside the foot";
    // Nothing shows away from where the parts belong: no part left behind or drawn twice.
    const float reach = 24.0f;
    for (Vec2 d : test::differences(sky, s.picture)) {
      bool near = glm::distance(d, s.body) < reach || glm::distance(d, s.hand) < reach ||
                  glm::distance(d, s.foot) < reach;
      ASSERT_TRUE(near) << "drawn at " << d.x << "," << d.y;
    }
  }
}

TEST_F(SkinnedRendererTest, EveryPieceWearsTheRenderersMaterialsAsTheyAreNow) {
  auto pixel = [](const Shot& s, Vec2 p) { return s.picture.at(int(p.x), int(p.y)); };
  const Shot loaded = shot(nullptr);
  for (Vec2 p : {loaded.body, loaded.hand})
    EXPECT_GT(pixel(loaded, p)[0], pixel(loaded, p)[2] + 60);
  EXPECT_GT(pixel(loaded, loaded.foot)[2], pixel(loaded, loaded.foot)[0] + 60);

  // One material recoloured: every part wearing it follows, the others stay as they were.
  const Shot green = shot([](SceneObject& f) {
    skin(f).materials[0].color = {0.1f, 0.8f, 0.2f, 1};
  });
  for (Vec2 p : {green.body, green.hand}) {
    EXPECT_GT(pixel(green, p)[1], pixel(green, p)[0] + 60);
    EXPECT_GT(pixel(green, p)[1], pixel(green, p)[2] + 60);
  }
  EXPECT_TRUE(std::equal(pixel(green, green.foot), pixel(green, green.foot) + 4,
                         pixel(loaded, loaded.foot)));

  // The glow of any one material lights the whole figure.
  const std::string glowing = R"(, "render": {"glowProperty": "Glow"})";
  const Shot plain = shot(nullptr, glowing);
  const Shot lit = shot([](SceneObject& f) { skin(f).materials[1].setInt("Glow", 1); }, glowing);
  for (Vec2 p : {lit.body, lit.hand, lit.foot})
    EXPECT_GT(test::luminance(lit.picture, p, 3), test::luminance(plain.picture, p, 3) + 25.0f);
}

}  // namespace
}  // namespace swell
