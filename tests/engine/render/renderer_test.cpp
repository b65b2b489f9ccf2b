// The GL renderer in this process, drawing small scenes off the screen on the test's own X
// server: what level data tells it shows in the pixels, and nothing else does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "engine/platform/window.h"
#include "engine/render/camera.h"
#include "engine/render/gl/offscreen.h"
#include "engine/render/gl/renderer.h"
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
  /// of the world's origin.
  static Picture draw(const std::string& scene, int frames, Vec2* where = nullptr) {
    test::TestEngine e({.assets = assets()});
    std::string error;
    EXPECT_TRUE(test::loadSceneText(*e, scene, &error)) << error;
    e.frames(frames);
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

}  // namespace
}  // namespace swell
