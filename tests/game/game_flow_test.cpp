// The road of a level: load, start, goals, win, next and restart, and the saved level.
#include <gtest/gtest.h>

#include <optional>

#include "engine/objects/scene.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"
#include "game/flow_fixture.h"
#include "game/paused_controller.h"
#include "game/screen_type_manager.h"

namespace swell {
namespace {

using test::FlowGame;
using test::FlowOptions;

/// Notes the game's events in order, with what the world looked like when each was raised.
struct EventTrace {
  std::vector<std::string> lines;
  // The handlers capture this, so the trace has to stay where it was built while events can still
  // be raised.
  explicit EventTrace(Engine&) {
    GameManager::LevelStarted().subscribe(this, [this] {
      lines.push_back("LevelStarted level=" +
                      std::to_string(LevelsManager::Instance()->CurrentLevelIndex()));
    });
    // Two separate states are noted here: the outcome comes from LevelsManager, the state from
    // GameManager. They can differ during the event, as in "outcome=Win state=Playing".
    GameManager::LevelFinished().subscribe(this, [this] {
      lines.push_back(
          "LevelFinished outcome=" + std::string(enumName(LevelsManager::Instance()->GameState())) +
          " state=" + enumName(GameManager::Instance()->GameState()));
    });
    // The new state is written first, so "Playing<-Prepare" reads as Prepare turning into Playing.
    GameManager::GameStateChanged().subscribe(this, [this](GameState now, GameState before) {
      lines.push_back(std::string("GameStateChanged ") + enumName(now) + "<-" + enumName(before));
    });
    GameManager::LoadLevelCompleted().subscribe(this,
                                                [this] { lines.push_back("LoadLevelCompleted"); });
  }
  // Empties the list as it returns it, so each call yields just the lines added since the one
  // before.
  std::vector<std::string> take() { return std::exchange(lines, {}); }
};

using Lines = std::vector<std::string>;

TEST(GameFlow, FirstRunLoadsLevelOneAndStartsAtTheEndOfTheFrame) {
  FlowGame g;
  // Subscribed before the first frame, because that frame raises the start events being checked.
  EventTrace t(g.engine());
  g.frames(1);
  EXPECT_EQ(g.levels().CurrentLevelIndex(), 1);
  // The default of 0 would come back if nothing had been stored, so 1 proves that the load wrote
  // the setting.
  EXPECT_EQ(g.engine().settings().getInt("CurrentLevel", 0), 1);
  EXPECT_EQ(t.take(), (Lines{"LevelStarted level=1", "GameStateChanged Playing<-Prepare",
                             "LoadLevelCompleted"}));
  EXPECT_EQ(g.game().GameState(), GameState::Playing);
  EXPECT_TRUE(g.engine().scene().findByPath("Level 1"));
}

TEST(GameFlow, LoadingChangesTheGameStateOnlyAtTheEndOfTheFrame) {
  FlowGame g;
  g.frames(1);
  EventTrace t(g.engine());
  // The loss puts the game in GameOver, so that the later change to Playing can be told apart from
  // no change. Its own lines are then dropped by take.
  g.levels().SetLose();
  t.take();
  g.levels().LoadLevel(2);
  // LevelsManager switches state inside LoadLevel, while GameManager waits for the end of the
  // frame. Code that runs between the two sees them disagree.
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Playing);  // at once
  EXPECT_EQ(g.game().GameState(), GameState::GameOver);              // not yet
  EXPECT_TRUE(t.take().empty());
  g.frames(1);
  EXPECT_EQ(t.take(), (Lines{"LevelStarted level=2", "GameStateChanged Playing<-GameOver",
                             "LoadLevelCompleted"}));
}

TEST(GameFlow, AWinIsSeenInOrderAndCountsAGame) {
  FlowGame g;
  g.frames(1);
  EventTrace t(g.engine());
  // The count is read through the class and outlives a single manager, so the test compares with a
  // starting value instead of a fixed number.
  int before = GameManager::GameCount();
  g.fill(0);
  g.frames(1);
  // Subscribers of LevelFinished already see the outcome Win while the state is still Playing.
  auto lines = t.take();
  // Fatal, since the next checks index the first two lines.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "LevelFinished outcome=Win state=Playing");
  EXPECT_EQ(lines[1], "GameStateChanged Win<-Playing");
  EXPECT_EQ(GameManager::GameCount(), before + 1);
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Win);
  g.levels().SetLose();  // a loss also reports the level finished
  // The event is raised ahead of the state change, so GameManager still holds Win while the loss
  // is being reported.
  EXPECT_EQ(t.take().front(), "LevelFinished outcome=Lose state=Win");
}

TEST(GameFlow, ALossCountsAGameEachTimeWhateverTheState) {
  FlowGame g;
  g.frames(1);
  int before = GameManager::GameCount();
  g.levels().SetLose();
  EXPECT_EQ(g.game().GameState(), GameState::GameOver);
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Lose);
  EXPECT_EQ(GameManager::GameCount(), before + 1);
  g.levels().SetLose();  // nothing checks the state first: a second loss counts again
  EXPECT_EQ(GameManager::GameCount(), before + 2);
}

TEST(GameFlow, TwoZonesWinOnlyWhenBothAreFilled) {
  FlowGame g({.zonesPerLevel = 2});
  g.frames(1);
  // The second zone is filled first, which shows that the order does not matter. The 30 frames,
  // one second at 30 frames per second, leave time for a wrong early win to appear.
  g.fill(1);
  g.frames(30);
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Playing);
  EXPECT_EQ(g.level().Count(), 1);
  g.fill(0);
  g.frames(1);
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Win);
  EXPECT_EQ(g.level().Count(), 2);
  g.frames(5);
  EXPECT_EQ(g.level().Count(), 2);  // each zone counts once
}

TEST(GameFlow, EmptyGoalListsWinInTheFirstFrame) {
  // Covers both goal kinds: a zone level with no zones and a character level with no characters.
  // Having nothing to fulfil counts as fulfilled.
  for (bool zones : {true, false}) {
    SCOPED_TRACE(zones);
    FlowGame g({.zonesPerLevel = 0, .zoneMode = zones});
    g.frames(1);
    EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Win);
    // The message about characters is expected in zone mode as well, so it does not tell which
    // mode the level is in.
    EXPECT_TRUE(std::find(g.log().begin(), g.log().end(),
                          "Level 1: Please assign characters to Characters list") != g.log().end());
  }
}

TEST(GameFlow, OutOfRangeLevelsWrapToOneAndStartTwice) {
  struct Case {
    const char* name;
    int stored;               // "CurrentLevel" before the start
    std::optional<int> load;  // a LoadLevel call after the start, if any
    int level;                // the level then on screen, and stored
    int starts;               // LevelStarted raises for the load that matters
  };
  // An index in range starts once; one out of range starts twice, both times reported as level 1.
  // For "load 6 of 5" the game first starts on level 3, then LoadLevel(6) ends on level 1 with two
  // LevelStarted lines.
  const Case cases[] = {
      {"stored 7 of 5", 7, std::nullopt, 1, 2},
      {"stored 2 of 5", 2, std::nullopt, 2, 1},
      {"load 0", 3, 0, 1, 2},
      {"load -3", 3, -3, 1, 2},
      {"load 6 of 5", 3, 6, 1, 2},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    FlowGame g({.levels = 5});
    // Has to be set before the first frame, which is when the stored level is read.
    g.engine().settings().setInt("CurrentLevel", c.stored);
    EventTrace t(g.engine());
    g.frames(1);
    if (c.load) {
      // Drops the lines of the initial start, so that the count below covers the explicit load
      // alone.
      t.take();
      g.levels().LoadLevel(*c.load);
      g.frames(1);
    }
    EXPECT_EQ(g.levels().CurrentLevelIndex(), c.level);
    EXPECT_EQ(g.engine().settings().getInt("CurrentLevel", 0), c.level);
    auto lines = t.take();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "LevelStarted level=" + std::to_string(c.level)),
        c.starts);
  }
}

TEST(GameFlow, WithoutSavingEveryRunStartsAtTheEditorLevel) {
  FlowGame g({.levels = 3, .save = false, .currentLevel = 2});
  // The stored 3 differs from the scene's currentLevel of 2, so starting at 2 shows that the
  // setting was not consulted.
  g.engine().settings().setInt("CurrentLevel", 3);
  g.frames(1);
  EXPECT_EQ(g.levels().CurrentLevelIndex(), 2);
  g.levels().LoadLevel(3);
  EXPECT_EQ(g.engine().settings().getInt("CurrentLevel", 0), 3);  // untouched
}

TEST(GameFlow, TheOldLevelLingersUntilTheEndOfTheLoadFrameWithoutCounting) {
  FlowGame g({.levels = 2});
  g.frames(1);
  // A Ref tests false once its object is destroyed, so it can be kept across the load where a
  // plain pointer would dangle.
  Ref<Level> old = g.levels().level;
  g.fill(0);
  g.frames(1);
  ASSERT_EQ(g.levels().GameState(), LevelsManager::State::Win);
  // Taken after the win has been counted, so any further increase would come from the old level
  // winning again.
  int games = GameManager::GameCount();
  // Load from inside the frame, before the old level's every-frame work, as a menu would.
  auto& caller = g.engine().scene().createObject("Menu");
  struct Next : Component {
    bool done = false;
    void onUpdate() override {
      // The done flag limits this to one load; without it each later frame would load the level
      // again.
      if (!done) LevelsManager::Instance()->LoadLevel(2);
      done = true;
    }
  };
  auto& next = caller.addComponent<Next>();
  (void)next;
  g.frames(1);  // next's start; the load itself happens in the frame after
  g.frames(1);
  EXPECT_FALSE(old);  // destroyed at the end of the load frame
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Playing);
  EXPECT_EQ(GameManager::GameCount(), games);  // the cleared, won level did not win again
  EXPECT_EQ(g.levels().CurrentLevelIndex(), 2);
}

TEST(GameFlow, InTheLoadFrameBothLevelsAreInTheScene) {
  FlowGame g({.levels = 2});
  g.frames(1);
  // Called between frames, so the old level has not yet reached the end of a frame, where it is
  // destroyed. Code that searches by type in this window must expect both levels and can tell the
  // old one by cleared().
  g.levels().LoadLevel(2);
  auto levels = g.engine().scene().findObjectsOfType<Level>();
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_TRUE(levels[0]->cleared());
  EXPECT_EQ(levels[1], g.levels().level.get());
  g.frames(1);
  EXPECT_EQ(g.engine().scene().findObjectsOfType<Level>().size(), 1u);
}

TEST(GameFlow, ConfettiPlaysHalfASecondAfterTheWinAndStopsAtTheNextLoad) {
  FlowGame g;
  g.frames(1);
  g.fill(0);
  g.frames(1);
  // Both confetti objects start inactive in the scene, and the path lookup still finds them.
  SceneObject* left = g.engine().scene().findByPath("ConfettiLeft");
  g.frames(14);  // 0.467 s
  EXPECT_FALSE(left->activeSelf());
  // Half a second is 15 frames at 30 per second. The checks stand at 14 and 16 frames after the
  // win, 0.467 s and 0.533 s, so that rounding at exactly 15 cannot decide the result.
  g.frames(2);
  EXPECT_TRUE(left->activeSelf());
  EXPECT_TRUE(g.engine().scene().findByPath("ConfettiRight")->activeSelf());
  EXPECT_EQ(left->getComponent<ParticleSystem>()->playCount(), 1);
  g.levels().LoadLevel(2);
  // No frame runs between the load and this check, so LoadLevel itself must switch the confetti
  // off.
  EXPECT_FALSE(left->activeSelf());
}

TEST(GameFlow, EachWinStartsTheConfettiOnceHoweverLongTheWinMenuShows) {
  FlowGame g;
  auto plays = [&](const char* side) {
    return g.engine().scene().findByPath(side)->getComponent<ParticleSystem>()->playCount();
  };
  g.frames(1);
  for (int win = 1; win <= 2; ++win) {
    SCOPED_TRACE(win);
    g.fill(0);
    g.frames(150);  // five seconds of the won level
    EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Win);
    // The confetti belongs to the scene and not to a level, so its play count carries over from
    // one level to the next: 1 after the first win, 2 after the second.
    EXPECT_EQ(plays("ConfettiLeft"), win);
    EXPECT_EQ(plays("ConfettiRight"), win);
    g.levels().LoadLevel(g.levels().CurrentLevelIndex() + 1);
    g.frames(1);
  }
}

TEST(GameFlow, ALoadRightAfterAWinCancelsTheConfettiItHadComing) {
  FlowGame g;
  g.frames(1);
  g.fill(0);
  g.frames(5);  // won, confetti due in under half a second
  g.levels().LoadLevel(2);
  // Two seconds, well past the moment when the confetti was due, so a delayed start that survived
  // the load would show up in the play count.
  g.frames(60);
  for (const char* side : {"ConfettiLeft", "ConfettiRight"}) {
    SceneObject* c = g.engine().scene().findByPath(side);
    EXPECT_FALSE(c->activeSelf()) << side;
    EXPECT_EQ(c->getComponent<ParticleSystem>()->playCount(), 0) << side;
  }
}

TEST(GameFlow, NextOnTheLastLevelWrapsAndRestartClonesAFreshCopy) {
  FlowGame g({.levels = 2});
  g.engine().settings().setInt("CurrentLevel", 2);
  g.frames(1);
  // Asks for level 3 of 2, which is out of range and therefore becomes level 1.
  g.levels().LoadLevel(g.levels().CurrentLevelIndex() + 1);
  g.frames(1);
  EXPECT_EQ(g.levels().CurrentLevelIndex(), 1);
  // The zone is filled and the level reloaded with no frame between them. The new copy must come
  // from the untouched template, so its zone is empty again.
  g.fill(0);
  g.levels().LoadLevel(g.levels().CurrentLevelIndex());
  g.frames(1);
  EXPECT_FALSE(g.level().checkBoxes[0]->IsTrigger());
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Playing);
}

TEST(GameFlow, LoadLevelOnAnEmptyListLoadsNothing) {
  test::TempDir dir;
  auto file = test::writeFile(dir.path, "scene.json", R"({"objects": [
    {"name": "GameManager", "components": [{"type": "GameManager"}]},
    {"id": "l", "name": "L"}, {"id": "r", "name": "R"},
    {"name": "Levels", "components": [{"type": "LevelsManager", "confettiLeft": {"ref": "l"},
      "confettiRight": {"ref": "r"}}]}]})");
  test::TestEngine e({.assets = {dir.path}});
  std::string error;
  ASSERT_TRUE(e->loadScene(file, error)) << error;
  e.frames(1);
  // The whole log is compared, so this also proves that nothing else was reported in the first
  // frame.
  EXPECT_EQ(e.log(), (Lines{"Levels: No level has been inserted, adding more level to play !"}));
  LevelsManager::Instance()->LoadLevel(1);
  e.frames(2);
  // The explicit load adds one more line and returns without starting anything, which is why the
  // game is still in Prepare below.
  EXPECT_EQ(e.log().size(), 2u);
  EXPECT_EQ(GameManager::Instance()->GameState(), GameState::Prepare);
}

TEST(GameFlow, WinEffectsRunOnceInListOrder) {
  std::vector<std::string> calls;
  // The vector is declared before the scope that writes to it, so it is destroyed after listening
  // has ended.
  test::Sink<std::string>::Scope listening{test::RecordingEffect::calls, calls};
  FlowGame g;
  // The effects live in the level template; add them by writing the template anew.
  test::writeFile(g.dir.path, "levels/level_1.json", R"({"name": "Level 1",
    "components": [{"type": "Level", "TriggerObject": true, "checkBoxes": [{"ref": "z"}],
      "events": [{"ref": "b"}, {"ref": "a"}, {"ref": "b"}]}],
    "children": [{"id": "z", "name": "Zone", "components": [{"type": "CheckBox"}]},
      {"id": "a", "name": "A", "active": false, "components": [{"type": "TestRecordingEffect"}]},
      {"id": "b", "name": "B", "components": [{"type": "TestRecordingEffect"}]}]})");
  // The fixture has already loaded this path as a template. The store is cleared so that the next
  // load reads the rewritten file and not the earlier result.
  g.engine().assets().templates().clear();
  std::string error;
  // Replaced before the first frame, because the level on screen is cloned from this entry when
  // the game starts.
  g.levels().LevelsList[0] = loadTemplate(g.engine(), "levels/level_1.json", error);
  ASSERT_TRUE(g.levels().LevelsList[0]) << error;
  g.frames(1);
  g.fill(0);
  g.frames(3);
  EXPECT_EQ(calls, (Lines{"B", "A", "B"}));  // inactive "A" is called too
}

TEST(GameFlow, CharacterModeCountsFallenFiguresAndOutsideGoals) {
  FlowGame g;
  test::writeFile(g.dir.path, "levels/chars.json", R"({"name": "Chars",
    "components": [{"type": "Level", "Characters": [{"ref": "a"}, {"ref": "b"}, {"ref": "c"}]}],
    "children": [{"id": "a", "name": "A", "components": [{"type": "Ragdoll"}]},
      {"id": "b", "name": "B", "components": [{"type": "Ragdoll"}]},
      {"id": "c", "name": "C", "components": [{"type": "Ragdoll"}]}]})");
  std::string error;
  // This file has a new path, so the template store needs no clearing. Its Level leaves out
  // TriggerObject and lists three Characters, which makes them the goals.
  g.levels().LevelsList[0] = loadTemplate(g.engine(), "levels/chars.json", error);
  ASSERT_TRUE(g.levels().LevelsList[0]) << error;
  g.frames(1);
  // The reference points into the level on screen and stays valid because this test loads no other
  // level.
  auto& chars = g.level().Characters;
  chars[0]->IsRagdoll(true);
  chars[2]->IsRagdoll(true);
  g.frames(1);
  EXPECT_EQ(g.level().Count(), 2);
  // Setting the flag again must leave the count at 2 of 3; a second count for the same figure
  // would win the level too early.
  chars[0]->IsRagdoll(true);  // counted once only
  g.frames(1);
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Playing);
  // Other code may raise the count directly: 2 becomes 3, which equals the number of characters,
  // and the next frame wins although chars[1] is still standing.
  g.level().Count(g.level().Count() + 1);  // a dying enemy
  g.frames(1);
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Win);
  int games = GameManager::GameCount();
  chars[1]->IsRagdoll(true);  // a late fall is counted, nothing more happens
  g.frames(1);
  // The count can pass the number of goals, here 4 of 3, so a win must not be taken again from a
  // count that keeps growing.
  EXPECT_EQ(g.level().Count(), 4);
  EXPECT_EQ(GameManager::GameCount(), games);
}

TEST(GameFlow, TheLevelCameraIsPlacedWhenTheLevelIsCloned) {
  FlowGame g({.levelExtra = R"(, "usingLevelCam": true, "position": [0, 8, -6],
      "rotation": {"euler": [35, 0, 0]}, "fieldOfView": 50)"});
  Camera* cam = Camera::main(g.engine().scene());
  ASSERT_TRUE(cam);
  // Running onStart by hand clones the level without a frame, so no per-frame update can have
  // placed the camera instead.
  g.engine().scene().findObjectOfType<LevelsManager>()->onStart();  // load now, within no frame
  EXPECT_EQ(cam->object().position(), Vec3(0, 8, -6));
  EXPECT_FLOAT_EQ(cam->fieldOfView, 50.0f);
  // The angle is read back from a rotation, which costs some precision, hence the tolerance.
  EXPECT_NEAR(cam->object().eulerAngles().x, 35.0f, 1e-3);
}

TEST(GameFlow, ALevelsCameraGoesBackToTheScenesBeforeTheNextLevelStarts) {
  const std::string levelCam = R"(, "usingLevelCam": true, "position": [0, 8, -6],
      "rotation": {"euler": [35, 0, 0]}, "fieldOfView": 50)";
  const std::string board = R"(, {"name": "Board", "components": [{"type": "PixelSpace"}]})";
  struct Case {
    const char* what;
    std::string levelExtra, children;
    bool movedInPlay, giveBack;
  } cases[] = {
      {"its own pose and view", levelCam, "", false, true},
      {"a pixel board", "", board, false, true},
      {"both, and moved in play", levelCam, board, true, true},
      {"not given back", levelCam, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The vectors hold one entry each, so level 1 alone gets the camera or the board. Level 2 has
    // neither, and whatever the camera shows there is what level 1 left or what was given back.
    FlowGame g({.levels = 2,
                .save = false,
                .levelExtras = {c.levelExtra},
                .levelChildren = {c.children},
                .managerExtra = c.giveBack ? R"(, "giveCameraBack": true)" : ""});
    g.engine().input().setScreenSize(1080, 2340);
    Camera& cam = *Camera::main(g.engine().scene());
    // Read before the first frame, while the camera still has the values of the scene file.
    const Vec3 scenePosition = cam.object().position();
    const Quat sceneRotation = cam.object().rotation();
    const float fov = cam.fieldOfView, farPlane = cam.farClipPlane, haze = cam.hazeStart,
                hazeRange = cam.hazeRange;
    g.frames(3);
    ASSERT_EQ(g.levels().CurrentLevelIndex(), 1);
    // Without this check a level that never moved the camera would make the comparison below
    // succeed for no reason.
    ASSERT_NE(cam.object().position(), scenePosition);
    if (c.movedInPlay) {
      // Changes made during play must not survive either: the camera has to return to the scene's
      // own values, not merely have the level's offset undone.
      cam.object().translate({1, 2, 3});
      cam.hazeRange = 5.0f;
    }
    g.levels().LoadLevel(2);
    g.frames(2);  // past the end of the load frame, when the old level's pieces go
    ASSERT_EQ(g.levels().CurrentLevelIndex(), 2);
    // Compared without tolerance, and one differing value is enough to make it false. The "not
    // given back" case relies on that, since there the level's pose must remain.
    bool back = cam.object().position() == scenePosition &&
                cam.object().rotation() == sceneRotation && cam.fieldOfView == fov &&
                cam.farClipPlane == farPlane && cam.hazeStart == haze && cam.hazeRange == hazeRange;
    EXPECT_EQ(back, c.giveBack) << cam.object().position().y << " " << cam.fieldOfView;
    if (!c.giveBack) continue;
    // A retry of the camera's level places it again.
    g.levels().LoadLevel(1);
    g.frames(2);
    EXPECT_NE(cam.object().position(), scenePosition);
  }
}

TEST(GameManagerRules, StateChangesRaiseOnlyWhenTheStateChanges) {
  FlowGame g;
  g.frames(1);
  EventTrace t(g.engine());
  g.fill(0);
  g.frames(4);  // the HUD would call PrepareGame every frame after the win
  // Four calls give one change: the first turns Win into Prepare, and the others find the state
  // already set and raise nothing.
  for (int i = 0; i < 4; ++i) g.game().PrepareGame();
  auto lines = t.take();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GameStateChanged Prepare<-Win"), 1);
}

TEST(GameManagerRules, ASecondManagerReplacesTheFirstAtOnce) {
  FlowGame g;
  g.frames(1);
  Ref<GameManager> first = GameManager::Instance();
  // A second Ref watches the owning object, to show that the whole object goes and not just its
  // component.
  Ref<SceneObject> firstObject(&first->object());
  auto& o = g.engine().scene().createObject("Second");
  auto& second = o.addComponent<GameManager>();
  // No frame has run since addComponent, so the replacement happens while the second manager is
  // being added. References to the first are dead as soon as that call returns.
  EXPECT_FALSE(firstObject);
  EXPECT_EQ(GameManager::Instance().get(), &second);
}

TEST(GameManagerRules, RestartReloadsTheSceneNextFrameAndKeepsTheGameCount) {
  FlowGame g;
  g.frames(1);
  g.fill(0);
  g.frames(1);
  int games = GameManager::GameCount();
  ASSERT_GT(games, 0);
  Ref<GameManager> before = GameManager::Instance();
  g.game().RestartGame();
  // The caller's manager survives the call itself, so code that runs later in the same frame can
  // still use it.
  EXPECT_TRUE(before);
  g.frames(1);
  EXPECT_FALSE(before);
  EXPECT_TRUE(GameManager::Instance());
  EXPECT_EQ(GameManager::GameCount(), games);
  // The reload took the previous frame; this one lets the managers of the new scene start and load
  // their level.
  g.frames(1);
  EXPECT_EQ(g.levels().GameState(), LevelsManager::State::Playing);
}

TEST(GameManagerRules, TargetFrameRateIsAskedBeforeTheFirstFrame) {
  FlowGame g;
  // Loading the scene leaves the rate at -1; the value of 30 appears during the first frame.
  EXPECT_EQ(g.engine().time().targetFrameRate, -1);
  g.frames(1);
  EXPECT_EQ(g.engine().time().targetFrameRate, 30);
}

TEST(PauseKey, SpaceFreezesAndUnfreezesGameTime) {
  test::TestEngine e;
  e->scene().createObject("Pause").addComponent<PausedController>();
  auto press = [&] {
    // The key is pressed from the input hook, inside the frame. The hook is removed after one
    // frame, so each call to press makes one key press.
    e->onInput = [&] { e->input().keyPress(keys::kSpace); };
    e.frames(1);
    e->onInput = nullptr;
  };
  e.frames(1);
  press();
  EXPECT_EQ(e->time().timeScale, 0.0f);
  double t = e->time().time;
  e.frames(10);
  // Exact equality holds because a time scale of 0 adds nothing to the clock, however many frames
  // run.
  EXPECT_EQ(e->time().time, t);
  press();
  EXPECT_EQ(e->time().timeScale, 1.0f);
  press();
  EXPECT_EQ(e->time().timeScale, 0.0f);
}

TEST(ScreenClasses, PortraitScreensFallIntoTheirClasses) {
  struct Case {
    int w, h;
    ScreenType type;
  };
  // The classes follow width divided by height: 0.45 is SupperNarrow, 0.46 VeryNarrow, 0.5 and
  // 0.549 Narrow, 0.5625 Normal, 0.64 Board, and 0.75 and 1.0 VeryBoard. The 549x1000 row sits
  // just under the step to Normal.
  const Case cases[] = {
      {1080, 1920, ScreenType::Normal},     {1080, 2160, ScreenType::Narrow},
      {1080, 2340, ScreenType::VeryNarrow}, {1080, 2400, ScreenType::SupperNarrow},
      {1536, 2048, ScreenType::VeryBoard},  {640, 1000, ScreenType::Board},
      {1000, 1000, ScreenType::VeryBoard},  {549, 1000, ScreenType::Narrow},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    EXPECT_EQ(ScreenTypeManager::ScreenTypeOf(c.w, c.h), c.type);
  }
  test::TestEngine e;
  e->input().setScreenSize(640, 1000);
  // The version without arguments takes its size from the engine's input, so it must agree with
  // the 640x1000 row above.
  EXPECT_EQ(ScreenTypeManager::GetScreenType(), ScreenType::Board);
}

}  // namespace
}  // namespace swell
