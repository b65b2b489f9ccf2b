// SkinnedMeshRenderer in level data and dumps, and the Renderer base that game code finds on
// either kind of mesh renderer.
#include <gtest/gtest.h>

#include "engine/objects/scene.h"
#include "engine/reflection/snapshot.h"
#include "engine/render/renderers.h"
#include "support/test_engine.h"

namespace swell {
namespace {

// Both must be unit length, since the dot product is then the cosine of half the angle between the
// turns: 0.9999 lets them differ by about 1.6 degrees.
bool near(Quat a, Quat b) {
  return std::fabs(glm::dot(a, b)) > 0.9999f;  // q and -q are the same turn
}

// The second part asks for material 1, which the one-material default list would not have, so a
// range check made before the later "materials" key is read would refuse this valid level.
TEST(SkinnedMeshRenderer, ReadsItsPiecesWhateverTheKeyOrderAndDumpsTheirBonesByPath) {
  test::TestEngine e;
  std::string error;
  // The parts come before the materials they name, as a file may well list them.
  ASSERT_TRUE(test::loadSceneText(*e, R"({"objects": [
    {"name": "Figure", "components": [{"type": "SkinnedMeshRenderer",
       "parts": [
         {"bone": {"ref": "hips"}, "mesh": "capsule", "position": [0, 0.1, 0],
          "euler": [0, 0, 90], "scale": [0.3, 0.2, 0.3]},
         {"mesh": "sphere", "rotation": [0, 0.7071068, 0, 0.7071068], "material": 1}],
       "materials": [{"color": [0.9, 0.5, 0.3, 1]}, {"color": [0.2, 0.2, 0.3, 1]}]}],
     "children": [{"id": "hips", "name": "Hips"}]},
    {"name": "Box", "components": [{"type": "MeshRenderer", "mesh": "sphere"}]}]})",
                                  error))
      << error;
  SceneObject& figure = *e->scene().findByPath("Figure");
  SceneObject& hips = *e->scene().findByPath("Figure/Hips");
  auto& skin = *figure.getComponent<SkinnedMeshRenderer>();
  ASSERT_EQ(skin.parts.size(), 2u);
  const auto& limb = skin.parts[0];
  EXPECT_EQ(limb.bone.get(), &hips);
  EXPECT_EQ(limb.mesh, MeshShape::Capsule);
  EXPECT_EQ(limb.position, Vec3(0, 0.1f, 0));
  EXPECT_TRUE(near(limb.rotation, fromEulerDegrees({0, 0, 90})));
  // The part names no material, so it takes index 0.
  EXPECT_EQ(limb.material, 0);
  const auto& head = skin.parts[1];
  // A part without a bone keeps a null reference; boneOf supplies the renderer's own object in its
  // place.
  EXPECT_FALSE(head.bone.raw());
  EXPECT_EQ(skin.boneOf(head), &figure);
  // The file lists x, y, z, w: 0.7071068 is both sin 45 and cos 45, the half angle of a 90 degree
  // turn about y.
  EXPECT_TRUE(near(head.rotation, fromEulerDegrees({0, 90, 0})));
  EXPECT_EQ(head.scale, Vec3(1.0f));
  EXPECT_EQ(skin.materialOf(head)->color, (Color{0.2f, 0.2f, 0.3f, 1}));

  Json dump = snapshotComponent(skin)["fields"];
  EXPECT_EQ(dump["materials"].size(), 2u);
  // The level refers to the bone by its id, "hips", while the dump gives the scene path.
  EXPECT_EQ(dump["parts"][0]["bone"], Json({{"path", "Figure/Hips"}}));
  EXPECT_EQ(dump["parts"][0]["mesh"], "capsule");
  EXPECT_EQ(dump["parts"][0]["scale"], Json::parse("[0.3, 0.2, 0.3]"));
  EXPECT_TRUE(dump["parts"][1]["bone"].is_null());
  EXPECT_EQ(dump["parts"][1]["rotation"].size(), 4u);
  EXPECT_EQ(dump["parts"][1]["material"], 1);

  // Game code tints or lights either kind through the base, and MeshRenderer's dumps keep
  // their fields where they always were.
  SceneObject& box = *e->scene().findByPath("Box");
  EXPECT_EQ(figure.getComponent<Renderer>(), &skin);
  EXPECT_EQ(box.getComponent<Renderer>(), box.getComponent<MeshRenderer>());
  Json boxDump = snapshotComponent(*box.getComponent<MeshRenderer>())["fields"];
  std::vector<std::string> keys;
  for (auto& [k, v] : boxDump.items()) keys.push_back(k);
  // Comparing vectors pins the order too: mesh comes before materials, which sorted keys would
  // reverse.
  EXPECT_EQ(keys, (std::vector<std::string>{"mesh", "materials"}));
}

TEST(SkinnedMeshRenderer, ABrokenOneNamesTheFileAndThePlace) {
  struct Case {
    const char* component;
    const char* message;  // after "<file>: /objects/0/components/0"
  };
  // Part indices must be below the material count. With two materials, part 0 passes on its
  // default index 0 and part 1 fails with 2. Leaving "materials" out gives a list of one, but an
  // explicit empty list stays empty, so even the default index 0 is refused.
  const Case cases[] = {
      {R"("type": "SkinnedMeshRenderer", "materials": [{}, {}], "parts": [{}, {"material": 2}])",
       "/parts/1/material: material 2 is out of range (the renderer has 2 materials)"},
      {R"("type": "SkinnedMeshRenderer", "parts": [{"material": -1}])",
       "/parts/0/material: material -1 is out of range (the renderer has 1 materials)"},
      {R"("type": "SkinnedMeshRenderer", "materials": [], "parts": [{"mesh": "cube"}])",
       "/parts/0/material: material 0 is out of range (the renderer has 0 materials)"},
      {R"("type": "SkinnedMeshRenderer", "parts": [{"mesh": "cube", "colour": [1, 0, 0]}])",
       "/parts/0/colour: unknown field \"colour\""},
      {R"("type": "SkinnedMeshRenderer", "parts": [{"rotation": [0, 0, 0, 1], "euler": [0, 0, 0]}])",
       "/parts/0/euler: give \"rotation\" or \"euler\", not both"},
      {R"("type": "SkinnedMeshRenderer", "parts": [{"euler": [0, 90]}])",
       "/parts/0/euler: expected [x, y, z], got an array"},
      {R"("type": "SkinnedMeshRenderer", "parts": [{"bone": {"ref": "ghost"}}])",
       "/parts/0/bone/ref: dangling reference: no object with id \"ghost\" here"},
      {R"("type": "SkinnedMeshRenderer", "parts": [{"mesh": "torus"}])",
       "/parts/0/mesh: unknown value \"torus\" (one of: cube, sphere, capsule, cylinder, plane, "
       "quad, cone, wedge)"},
      {R"("type": "SkinnedMeshRenderer", "parts": [["capsule"]])",
       "/parts/0: expected an object, got an array"},
      {R"("type": "SkinnedMeshRenderer", "bones": [])",
       "/bones: unknown field \"bones\" of SkinnedMeshRenderer"},
      {R"("type": "Renderer")", "/type: \"Renderer\" is abstract and cannot be placed"},
  };
  // One engine takes all the cases, so a refused level must leave it able to report on the next
  // one.
  test::TestEngine e;
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component);
    // Each case fills the same one-object, one-component wrapper, which is why one path prefix
    // fits all the messages. The level goes through a real file because the expected error starts
    // with its path.
    auto file =
        test::writeFile(dir.path, "broken.json",
                        std::string(R"({"objects": [{"components": [{)") + c.component + "}]}]}");
    std::string error;
    EXPECT_FALSE(e->loadScene(file, error));
    // The whole string is compared, so a second error or trailing text would fail the case.
    EXPECT_EQ(error, file.string() + ": /objects/0/components/0" + c.message);
  }
}

}  // namespace
}  // namespace swell
