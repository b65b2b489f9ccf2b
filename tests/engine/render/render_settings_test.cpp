// The scene file's render block: what it sets, and the errors of a broken one.
#include <gtest/gtest.h>

#include "support/test_engine.h"

namespace swell {
namespace {

TEST(RenderSettings, TheSceneFileSetsThemAndASceneWithoutTheBlockClearsThem) {
  test::TestEngine e;
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [], "render": {"glowProperty": "Glow"}})"));
  EXPECT_EQ(e->renderSettings().glowProperty, "Glow");
  // The reload is only requested here; the frame run next gives the engine its chance to act on it
  // before the setting is read again.
  e->requestSceneReload();
  e.frames(1);
  EXPECT_EQ(e->renderSettings().glowProperty, "Glow");
  // Loaded into the same engine, so a name left over from the first scene would show up here.
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": []})"));
  EXPECT_EQ(e->renderSettings().glowProperty, "");
}

TEST(RenderSettings, ABrokenBlockNamesTheFileAndThePlaceAndChangesNothing) {
  struct Case {
    const char* render;
    const char* message;  // after "<file>: "
  };
  // A block of the wrong type is reported at /render itself, a bad member at its own path. Null
  // counts as a wrong type, not as a key left out.
  const Case cases[] = {
      {R"("glow")", "/render: expected an object, got a string"},
      {R"({"glowProperty": "Glow", "glowColour": "#fff"})",
       "/render/glowColour: unknown key \"glowColour\""},
      {R"({"glowProperty": 1})", "/render/glowProperty: expected a string, got an integer"},
      {R"({"glowProperty": null})", "/render/glowProperty: expected a string, got null"},
  };
  test::TestEngine e;
  // One engine serves every case, so each broken load must leave this scene whole for the next.
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [{"name": "Kept"}],
                                          "render": {"glowProperty": "Glow"}})"));
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.render);
    // The case's text is spliced in as raw JSON, hence the quotes inside the first one: it yields
    // "render": "glow".
    auto file = test::writeFile(dir.path, "broken.json",
                                std::string(R"({"objects": [], "render": )") + c.render + "}");
    std::string error;
    EXPECT_FALSE(e->loadScene(file, error));
    EXPECT_EQ(error, file.string() + ": " + c.message);
    EXPECT_EQ(e->renderSettings().glowProperty, "Glow");
    // The broken files list no objects, so Kept would be gone had the load replaced the scene
    // before rejecting the block.
    EXPECT_NE(e->scene().findByPath("Kept"), nullptr);
  }
}

}  // namespace
}  // namespace swell
