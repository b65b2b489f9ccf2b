// Growing's feel through the real beam: the drawn wobble leaves the physics size exact, sparks
// play where the beam hits and stop when it lets go, and the growth sound rises with the size.
#include "aim/growth_juice.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "aim/beam_fixture.h"
#include "engine/audio/test_wav.h"
#include "engine/objects/scene_object.h"
#include "engine/render/particle_system.h"

namespace swell {
namespace {

using test::BeamGame;
using test::BeamOptions;

const Vec2 kJuiceAim(540, 1170);

BeamOptions juiced(bool on) {
  BeamOptions o;
  o.levels = {test::boxLevel()};
  o.hudChildren =
      R"({"id": "sparks", "name": "Sparks", "components": [{"type": "ParticleSystem", "shape": "Sparks"}]},)";
  // Closes the beam's component and adds the juice beside it on the same object.
  o.beamFields = on ? R"(}, {"type": "GrowthJuice", "pulseAmount": 0.1, "pulseRate": 8,
      "sparks": {"ref": "sparks", "component": "ParticleSystem"},
      "growSound": {"clip": "sounds/pop.wav"}, "soundInterval": 0.1, "pitchPerDoubling": 1)"
                    : R"(}, {"type": "GrowthJuice")";
  o.files = [](const std::filesystem::path& dir) { test::writeWav(dir, "sounds/pop.wav", 0.05); };
  return o;
}

TEST(GrowthJuice, PulsesOnlyWhatIsDrawnSparksAtTheHitAndRisesInPitch) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "juice on" : "every part off");
    BeamGame g(juiced(on));
    g.frames(2);
    SceneObject& box = g.find("Level/Box");
    auto& sparks = *g.find("HUD/Sparks").getComponent<ParticleSystem>();
    g.press(kJuiceAim);
    float widest = 0.0f, volume = 1.0f;
    for (int i = 0; i < 60; ++i) {
      g.frames(1);
      Vec3 d = box.drawScale();
      widest = std::max(widest, std::abs(d.y - 1.0f));
      volume = d.x * d.y * d.z;
      EXPECT_NEAR(volume, 1.0f, 1e-4f);
    }
    // The beam's growth is exactly what it is without the wobble: one second, z from 4 to 5.
    EXPECT_NEAR(box.localScale().z, 5.0f, 0.01f);
    EXPECT_EQ(sparks.isPlaying(), on);
    EXPECT_GT(widest, on ? 0.05f : -1.0f);
    if (!on) {
      EXPECT_EQ(widest, 0.0f);
      EXPECT_EQ(g.plays("sounds/pop.wav"), 0);
      continue;
    }
    // Sparks sit where the beam meets the box's near face.
    EXPECT_LT(glm::length(sparks.object().position() - g.beam().rayHitPoint), 0.05f);
    EXPECT_NEAR(sparks.object().position().z, -2.5f, 0.05f);
    // About every tenth of a second, each higher than the one before, the first at the base.
    std::vector<double> pitches;
    for (auto& e : g.engine().trace("sounds"))
      if (!e.contains("op") && e["clip"] == "sounds/pop.wav")
        pitches.push_back(e.value("pitch", 1.0));
    ASSERT_GE(pitches.size(), 9u);
    ASSERT_LE(pitches.size(), 11u);
    EXPECT_EQ(pitches.front(), 1.0);
    EXPECT_TRUE(std::is_sorted(pitches.begin(), pitches.end()));
    EXPECT_GT(pitches.back(), 1.25);  // 4 to 5 is a third of a doubling
    // Let go: the sparks stop at once and the wobble settles back to the plain scale.
    g.release();
    g.frames(2);
    EXPECT_FALSE(sparks.isPlaying());
    g.frames(60);
    EXPECT_EQ(box.drawScale(), Vec3(1.0f));
    EXPECT_NEAR(box.localScale().z, 5.0f, 0.01f);
  }
}

}  // namespace
}  // namespace swell
