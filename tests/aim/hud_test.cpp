// The HUD's finish: the beam ended by a lift anywhere, the win menu held back so the win is seen,
// the charge bar keeping its own look, the progress through the list with its last-level menu,
// and the music and sound switches.
#include <gtest/gtest.h>

#include "aim/beam_fixture.h"
#include "aim/level_progress.h"
#include "audio/sound_manager.h"
#include "audio/sound_toggle.h"
#include "engine/objects/scene.h"
#include "engine/render/camera.h"
#include "engine/render/renderers.h"
#include "engine/ui/ui.h"
#include "game/check_box.h"
#include "support/sim_run.h"

namespace swell {
namespace {

using test::BeamGame;
using test::BeamOptions;
using test::boxLevel;

const Vec2 kOnTheBox(540, 1170);
const Vec2 kOnRestart(980, 2240);

std::string playingLevel() {
  return boxLevel();
}
std::string levelWonAtOnce() {
  return boxLevel("[1, 2, 4]", 2.0f, "", "ResizableObject", 0, false);
}
std::string liftSetting(bool on) {
  return std::string(R"(, "endOnLiftAnywhere": )") + (on ? "true" : "false");
}

// Charged on the box, moved onto the restart control and lifted there, then the mouse wanders
// off the control with no button down: the full charge that was never emptied fired again.
TEST(LiftAnywhere, ALiftOverAControlEmptiesTheChargeSoNothingGrowsAfterwards) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    BeamGame g({.mechanic = "Drag",
                .chargingAmount = 1,
                .chargingStep = 4,
                .yDistanceFromCursor = 0,
                .beamFields = liftSetting(on)});
    g.frames(2);
    g.hold(kOnTheBox, 30);
    SceneObject& box = g.find("Level/Box");
    ASSERT_GT(box.localScale().z, 4.0f);
    g.move(kOnRestart);
    g.frames(1);
    g.release();
    g.frames(1);
    float lifted = box.localScale().z;
    g.move({540, 600});  // a hover, nothing pressed
    g.frames(70);
    EXPECT_EQ(g.levels().CurrentLevelIndex(), 1);  // the press began elsewhere: no restart
    if (on) {
      EXPECT_EQ(box.localScale().z, lifted);
      EXPECT_EQ(g.beam().ChargingProgress(), 0.0f);
      EXPECT_FALSE(g.beam().IsShooting());
      EXPECT_FALSE(g.beam().spawnedLaser->activeSelf());
      EXPECT_EQ(
          box.getComponent<MeshRenderer>()->materials[0].getInt(EnlargeLight::kHighlightProperty),
          0);
    } else {
      EXPECT_GT(box.localScale().z, lifted + 1.0f);
    }
  }
}

// The win menu comes up under a finger that is still down: over it, the every-frame step that
// would hide the beam is skipped, and the line stayed drawn on the win screen.
TEST(LiftAnywhere, TheBeamIsNotDrawnOnTheWinScreenUnderTheFinger) {
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    BeamGame g({.beamFields = liftSetting(on)});
    g.frames(2);
    const Vec2 onNext(540, 900);  // where the win menu's next control will be
    g.hold(onNext, 5);
    ASSERT_TRUE(g.beam().spawnedLaser->activeSelf());
    g.levels().SetWin();
    g.frames(2);
    ASSERT_TRUE(g.find("HUD/WinMenu").activeSelf());
    g.release();
    g.frames(3);
    EXPECT_EQ(g.beam().spawnedLaser->activeSelf(), !on);
    EXPECT_EQ(g.beam().IsShooting(), !on);
  }
}

TEST(WinMenuDelay, TheMenuWaitsItsDelayWhileTheRestOfTheWinGoesOnAtOnce) {
  struct Case {
    float delay;
    int hiddenFrames;  // frames after the winning one with the menu still hidden
  };
  for (Case c : {Case{0.0f, 0}, Case{0.5f, 29}}) {
    SCOPED_TRACE(c.delay);
    BeamGame g({.levels = {levelWonAtOnce()},
                .hideBarOnWin = true,
                .hudFields = R"(, "winMenuDelay": )" + std::to_string(c.delay)});
    g.frames(1);  // the level is won in its first frame
    ASSERT_EQ(g.levels().GameState(), LevelsManager::State::Win);
    for (int i = 0; i < c.hiddenFrames; ++i) {
      g.frames(1);
      ASSERT_FALSE(g.find("HUD/WinMenu").activeSelf()) << "frame " << i;
    }
    g.frames(1);
    EXPECT_TRUE(g.find("HUD/WinMenu").activeSelf());
    EXPECT_FALSE(g.find("HUD/LoseMenu").activeSelf());
    EXPECT_FALSE(g.find("HUD/ChargeBar").activeSelf());
    EXPECT_EQ(GameManager::Instance()->GameState(), GameState::Prepare);
    // The level loaded again is won again at once, and its menu waits from the start.
    g.hud().NextLevel();
    g.frames(3);
    EXPECT_EQ(g.find("HUD/WinMenu").activeSelf(), c.hiddenFrames == 0);
  }
}

TEST(ChargeBar, KeepsItsOwnSpriteWhenAskedWhileTheCrosshairChanges) {
  for (bool keeps : {false, true}) {
    SCOPED_TRACE(keeps);
    BeamGame g(
        {.hudFields = std::string(R"(, "barKeepsItsSprite": )") + (keeps ? "true" : "false")});
    Image& bar = *g.find("HUD/ChargeBar").getComponent<Image>();
    bar.sprite = Sprite{"sprites/charge_bar.png"};
    g.frames(2);
    g.hold(kOnTheBox, 3);
    EXPECT_EQ(g.find("HUD/Crosshair").getComponent<Image>()->sprite.path,
              "sprites/crosshair_shoot.png");
    EXPECT_EQ(bar.sprite.path, keeps ? "sprites/charge_bar.png" : "sprites/crosshair_shoot.png");
    EXPECT_FLOAT_EQ(bar.fillAmount, 1.0f);  // Tap: always full
  }
}

// Three levels, the last won as it loads: the progress counts levels won, the last win shows the
// finished menu in place of the win menu, and its next control wraps to the first level.
TEST(Progress, CountsLevelsWonAndTheLastWinShowsTheFinishedMenuBeforeTheWrap) {
  BeamGame g({.levels = {playingLevel(), playingLevel(), levelWonAtOnce()},
              .hudFields = R"(, "lastLevelMenu": {"ref": "finished"})",
              .hudChildren = R"(
      {"id": "progress", "name": "Progress", "position": [540, 2100, 0],
        "components": [{"type": "Text"}, {"type": "LevelProgress", "text": {"ref": "progress", "component": "Text"},
          "suffix": " done", "bar": {"ref": "progress-bar"}}]},
      {"id": "progress-bar", "name": "ProgressBar", "components": [{"type": "Image", "raycastTarget": false}]},
      {"id": "finished", "name": "Finished", "children": [
        {"name": "Again", "position": [540, 700, 0], "components": [{"type": "Image", "size": [400, 150]},
          {"type": "Button", "onClick": {"target": {"ref": "hud"}, "component": "UIManager", "operation": "NextLevel"}}]}]},)"});
  Text& progress = *g.find("HUD/Progress").getComponent<Text>();
  Image& bar = *g.find("HUD/ProgressBar").getComponent<Image>();
  g.frames(2);
  EXPECT_FALSE(g.find("HUD/Finished").activeSelf());
  EXPECT_EQ(progress.text, "0 / 3 done");
  EXPECT_EQ(bar.fillAmount, 0.0f);
  g.levels().SetWin();
  g.frames(1);
  EXPECT_EQ(progress.text, "1 / 3 done");
  EXPECT_TRUE(g.find("HUD/WinMenu").activeSelf());
  EXPECT_FALSE(g.find("HUD/Finished").activeSelf());
  g.hud().NextLevel();
  g.frames(1);
  EXPECT_EQ(progress.text, "1 / 3 done");
  EXPECT_EQ(g.hud().levelTextString, "Level 2");  // the label stays beside it
  g.hud().NextLevel();
  g.frames(2);
  ASSERT_EQ(g.levels().GameState(), LevelsManager::State::Win);
  EXPECT_EQ(progress.text, "3 / 3 done");
  EXPECT_EQ(bar.fillAmount, 1.0f);
  EXPECT_TRUE(g.find("HUD/Finished").activeSelf());
  EXPECT_FALSE(g.find("HUD/WinMenu").activeSelf());
  g.press({540, 700});
  g.frames(1);
  g.release();
  g.frames(1);
  EXPECT_EQ(g.levels().CurrentLevelIndex(), 1);
  EXPECT_FALSE(g.find("HUD/Finished").activeSelf());
  EXPECT_EQ(progress.text, "0 / 3 done");
}

TEST(SoundToggles, EachSwitchDrawsItsOwnPreferenceAndFlipsIt) {
  auto toggle = [](const std::string& name, const std::string& pref, const std::string& op, int y) {
    return R"({"name": ")" + name + R"(", "position": [100, )" + std::to_string(y) +
           R"(, 0], "components": [{"type": "Image", "size": [90, 90]},
        {"type": "Button", "onClick": {"target": {"ref": "sounds"}, "component": "SoundManager", "operation": ")" +
           op + R"("}},
        {"type": "SoundToggle", "preference": ")" +
           pref + R"(", "onSprite": "sprites/on.png", "offSprite": "sprites/off.png"}]},)";
  };
  BeamGame g({.hudChildren = toggle("Music", "Music", "ToggleMusic", 2200) +
                             toggle("Sound", "Sound", "ToggleSound", 2050)});
  auto sprite = [&](const char* name) {
    return g.find(std::string("HUD/") + name).getComponent<Image>()->sprite.path;
  };
  auto tap = [&](Vec2 at) {
    g.press(at);
    g.frames(1);
    g.release();
    g.frames(1);
  };
  g.frames(1);
  EXPECT_EQ(sprite("Music"), "sprites/on.png");
  EXPECT_EQ(sprite("Sound"), "sprites/on.png");
  tap({100, 2200});
  EXPECT_TRUE(SoundManager::Instance()->IsMusicOff());
  EXPECT_EQ(sprite("Music"), "sprites/off.png");
  EXPECT_EQ(sprite("Sound"), "sprites/on.png");
  // A change made elsewhere shows too.
  SoundManager::Instance()->SetSoundOn(false);
  g.frames(1);
  EXPECT_EQ(sprite("Sound"), "sprites/off.png");
  tap({100, 2050});
  tap({100, 2200});
  EXPECT_EQ(sprite("Music"), "sprites/on.png");
  EXPECT_EQ(sprite("Sound"), "sprites/on.png");
  EXPECT_FALSE(SoundManager::Instance()->IsSoundOff());
}

// The shipped HUD.

/// The object at `path` in a snapshot.
const Json* snapshotObject(const Json& objects, const std::string& path) {
  for (const Json& o : objects) {
    if (o["path"] == path) return &o;
    if (o.contains("children"))
      if (const Json* found = snapshotObject(o["children"], path)) return found;
  }
  return nullptr;
}

TEST(ShippedHud, TheSwitchesShowTheStoredPreferencesAfterARestartOfTheProgram) {
  test::TempDir dir;
  auto script =
      test::writeFile(dir.path, "music-off.json",
                      R"({"events": [{"frame": 5, "call": "SoundManager.ToggleMusic"}]})");
  std::string data = (dir.path / "data").string();
  std::vector<std::string> first = {"--quiet", "--frames", "10",           "--data-dir",
                                    data,      "--input",  script.string()};
  ASSERT_EQ(test::runSim(first).status, 0);
  test::SimRun second =
      test::runSim({"--quiet", "--frames", "3", "--data-dir", data, "--dump", "-"});
  ASSERT_EQ(second.status, 0) << second.err;
  Json last = second.dumps().back();
  auto look = [&](const std::string& path) {
    const Json* o = snapshotObject(last["objects"], path);
    if (!o) return std::string("no ") + path;
    std::string sprite, on;
    for (const Json& c : (*o)["components"]) {
      if (c["type"] == "Image") sprite = c["fields"]["sprite"];
      if (c["type"] == "SoundToggle") on = c["fields"]["isOn"].dump();
    }
    return sprite + " " + on;
  };
  EXPECT_EQ(look("HUD/Music Toggle"), "sprites/music_off.png false");
  EXPECT_EQ(look("HUD/Sound Toggle"), "sprites/sound_on.png true");
  EXPECT_EQ(last["settings"]["MusicPreference"], 0);
}

// The charge bar sits where no goal sign, goal zone or growable object is drawn, and on no other
// piece of the HUD, in every shipped level on both a tall and a short phone screen.
TEST(ShippedHud, TheChargeBarCoversNothingOfAnyLevelAtEitherScreen) {
  const int levels = test::shippedLevelCount();
  for (Vec2 screen : {Vec2(1080, 2340), Vec2(1080, 1920)}) {
    for (int n = 1; n <= levels; ++n) {
      SCOPED_TRACE(testing::Message() << "level " << n << " at " << screen.x << "x" << screen.y);
      test::TempDir data;
      test::TestEngine e({.assets = test::gameAssets(), .dataDir = data.path});
      e->settings().setInt("CurrentLevel", n);
      e->input().setScreenSize(int(screen.x), int(screen.y));
      std::string error;
      ASSERT_TRUE(e->loadScene(test::projectAssets() / "scenes/game.json", error)) << error;
      e.frames(3);
      SceneObject* bar = e->scene().findByPath("HUD/Charge Back");
      ASSERT_TRUE(bar);
      Image& image = *bar->getComponent<Image>();
      Vec3 c = bar->position(), k = bar->lossyScale();
      const float margin = 40.0f * k.x;
      Vec2 half(0.5f * image.size.x * k.x + margin, 0.5f * image.size.y * k.y + margin);
      auto covered = [&](Vec2 p) {
        return std::fabs(p.x - c.x) <= half.x && std::fabs(p.y - c.y) <= half.y;
      };
      Camera* cam = Camera::main(e->scene());
      ASSERT_TRUE(cam);
      e->scene().visit(
          [&](SceneObject& o) {
            if (!o.activeInHierarchy()) return true;
            Vec3 p = cam->worldToScreenPoint(o.position(), screen);
            if (o.getComponent<SpriteRenderer>() && p.z > 0) {
              // A sign faces the camera, one unit high: its corners on the screen, taken square.
              Vec3 u = cam->object().up() * (0.5f * o.lossyScale().y);
              Vec3 r = cam->object().right() * (0.5f * o.lossyScale().y);
              Vec3 a = cam->worldToScreenPoint(o.position() - u - r, screen);
              Vec3 b = cam->worldToScreenPoint(o.position() + u + r, screen);
              bool apart = std::max(a.x, b.x) < c.x - half.x + margin ||
                           std::min(a.x, b.x) > c.x + half.x - margin ||
                           std::max(a.y, b.y) < c.y - half.y + margin ||
                           std::min(a.y, b.y) > c.y + half.y - margin;
              EXPECT_TRUE(apart) << o.path();
            }
            if (o.getComponent<CheckBox>() || o.compareTag("ResizableObject")) {
              EXPECT_FALSE(p.z > 0 && covered({p.x, p.y})) << o.path();
            }
            for (auto& comp : o.components()) {
              auto* el = dynamic_cast<UIElement*>(comp.get());
              if (!el || &o == bar || o.name() == "Charge" || !el->isActiveAndEnabled()) continue;
              Vec3 q = o.position(), s = o.lossyScale();
              Vec2 h(0.5f * el->size.x * s.x, 0.5f * el->size.y * s.y);
              bool apart = std::fabs(q.x - c.x) >= h.x + half.x - margin ||
                           std::fabs(q.y - c.y) >= h.y + half.y - margin;
              EXPECT_TRUE(apart) << o.path();
            }
            return true;
          },
          false);
    }
  }
}

}  // namespace
}  // namespace swell
