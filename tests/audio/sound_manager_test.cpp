// The sound manager in a running engine: the per-record limit and its release at the next frame,
// the scaled volumes, the special source, the two preferences and their events, the music state
// machine with the toggles, and the one-manager rule across scene loads.
#include "audio/sound_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "engine/audio/audio_mixer.h"
#include "engine/audio/test_wav.h"
#include "engine/objects/scene_object.h"
#include "engine/reflection/snapshot.h"
#include "support/test_engine.h"

namespace swell {
namespace {

using test::TempDir;
using test::TestEngine;
using test::TestEngineOptions;
using ::testing::ElementsAre;

// Plays its record from its every-frame hook when asked, and notes the record's count there and
// in its late hook: the two sides of the frame's routine step.
class SoundCaller : public Component {
 public:
  // Has no clip until a test assigns one; a play of it is still counted and traced, with a null
  // clip.
  Sound hit;
  // A burst for one update, not a rate: the loop in onUpdate counts it down to zero, so later
  // frames play nothing unless a test sets it again.
  int playsNextUpdate = 0;
  std::vector<int> countInUpdate;
  std::vector<int> countInLateUpdate;

  void onUpdate() override {
    // Noted before this frame's plays, so an entry here shows only what earlier frames left held;
    // plays made below show up in the same frame's late entry.
    countInUpdate.push_back(hit.simultaneousPlayCount());
    for (; playsNextUpdate > 0; --playsNextUpdate) SoundManager::Instance()->PlaySound(hit);
  }
  void onLateUpdate() override { countInLateUpdate.push_back(hit.simultaneousPlayCount()); }
};

// The manager on a parent object and its sources on children, as in the game scene; the music
// starts by itself.
std::string managerScene(bool withSpecial = true) {
  // Without it the key is left out of the manager, but the "Special Sfx" child stays in the scene,
  // so a play landing on "Sfx" shows that the manager goes by its reference and not by the
  // object's name.
  std::string special = withSpecial ? R"(, "specialSfxSource": {"ref": "special"})" : "";
  return R"({"objects": [{"name": "Sound Manager",
    "components": [{"type": "SoundManager", "bgmSource": {"ref": "bgm"},
                    "sfxSource": {"ref": "sfx"})" +
         special + R"(, "coin": {"clip": "sounds/hit.wav"}}],
    "children": [
      {"id": "bgm", "name": "Music", "components": [{"type": "AudioSource",
        "clip": "sounds/music.wav", "loop": true, "playOnAwake": true}]},
      {"id": "sfx", "name": "Sfx", "components": [{"type": "AudioSource"}]},
      {"id": "special", "name": "Special Sfx", "components": [{"type": "AudioSource"}]}
    ]}]})";
}

// Gives each test a folder with two clips and a fresh engine, but no scene: a test calls start(),
// or load() to look before a frame has run. What the sources did is read back from the engine's
// "sounds" trace, which holds one-shot plays and music operations in one list, in order.
class SoundManagerTest : public ::testing::Test {
 protected:
  SoundManagerTest() {
    test::writeWav(dir.path, "sounds/hit.wav", 0.2);
    test::writeWav(dir.path, "sounds/music.wav", 1.0);
    restart();
  }

  /// A new engine, as a new run of the game; `settings` are stored before anything loads.
  void restart(std::vector<std::pair<std::string, int>> settings = {}) {
    // The old engine goes before the new one is built, so two never exist at once; the tests reach
    // the manager through SoundManager::Instance(), which names no engine. References into the old
    // engine end here, so tests fetch sources and clips again after a restart.
    engine.reset();
    engine.emplace(TestEngineOptions{.assets = {dir.path}});
    for (auto& [k, v] : settings) (*engine)->settings().setInt(k, v);
  }
  // Returns nothing because ASSERT_TRUE leaves the function it stands in with a bare return; a
  // failure here ends load(), not the test that called it.
  void load(const std::string& json = managerScene()) {
    std::string error;
    ASSERT_TRUE(test::loadSceneText(**engine, json, error)) << error;
  }
  /// Loads the scene and runs its first frame, where the manager applies the preferences.
  void start(const std::string& json = managerScene()) {
    load(json);
    engine->frames(1);
  }

  // Valid only once a scene with a manager is loaded, as it dereferences the instance; the source
  // accessors below depend on it too.
  SoundManager& manager() { return *SoundManager::Instance(); }
  AudioSource& bgm() { return *manager().bgmSource; }
  AudioSource& sfx() { return *manager().sfxSource; }
  // Only for scenes whose manager names a special source, and only until that source is destroyed
  // or the reference reset.
  AudioSource& special() { return *manager().specialSfxSource; }
  AudioClipRef clip(const char* path) { return AudioMixer::of(**engine).clip(path); }
  // Each call makes a record with a count of its own, even for the same path; to share a count, a
  // test copies the Sound.
  Sound record(const char* path = "sounds/hit.wav") {
    Sound s;
    s.clip = clip(path);
    return s;
  }
  // The fallback of -100 is a value no test stores, so a missing key cannot pass for a stored 0, 1
  // or -1.
  int setting(const char* key) { return (*engine)->settings().getInt(key, -100); }
  // Reads the state as text, such as "Paused", from the component's reflected snapshot, so the
  // tests rely on the field's name and the names of its values.
  std::string musicState() {
    return snapshotComponent(manager())["fields"]["musicState"].get<std::string>();
  }

  /// One-shot plays recorded since entry `from`.
  std::vector<nlohmann::json> oneShots(size_t from = 0) {
    // Entries with an "op" are music operations and are skipped. `from` is a position in the whole
    // trace, not among the one-shots, so take it from traceSize() just before the plays of
    // interest.
    std::vector<nlohmann::json> out;
    auto& t = (*engine)->trace("sounds");
    for (size_t i = from; i < t.size(); ++i)
      if (!t[i].contains("op")) out.push_back(t[i]);
    return out;
  }
  // Covers the whole trace since the engine was made, so with managerScene() the list begins with
  // the "play" of the music that starts by itself.
  std::vector<std::string> musicOps() {
    std::vector<std::string> out;
    for (auto& e : (*engine)->trace("sounds"))
      if (e.contains("op")) out.push_back(e["op"].get<std::string>());
    return out;
  }
  size_t traceSize() { return (*engine)->trace("sounds").size(); }

  // Declared before the engine so that it is destroyed after it: the clip files stay in place for
  // as long as the engine lives.
  TempDir dir;
  std::optional<TestEngine> engine;
};

TEST_F(SoundManagerTest, EightPlaysOfOneRecordInAFrameStartSevenAndAreReleasedAtTheNextFrame) {
  start();
  for (bool autoScale : {true, false}) {
    SCOPED_TRACE(autoScale ? "autoScaleVolume" : "fixed volume");
    // A new record for each pass, so the second starts from a count of zero whatever the first
    // did.
    Sound hit = record();
    size_t from = traceSize();
    // The eighth call finds seven plays held and is dropped: it adds neither a trace entry nor a
    // count.
    for (int i = 0; i < 8; ++i) manager().PlaySound(hit, false, autoScale, 0.3f);

    auto plays = oneShots(from);
    ASSERT_EQ(plays.size(), 7u);
    for (int k = 1; k <= 7; ++k) {
      // With scaling, the k-th play held at once gets the volume divided by k: 0.3, 0.15, 0.1 and
      // so on down to about 0.043 for the seventh. Without it each play keeps 0.3, yet the limit
      // still applies.
      float expected = autoScale ? 0.3f / float(k) : 0.3f;
      EXPECT_FLOAT_EQ(plays[size_t(k - 1)]["volumeScale"].get<float>(), expected) << k;
      EXPECT_EQ(plays[size_t(k - 1)]["source"], "Sfx");
      EXPECT_EQ(plays[size_t(k - 1)]["clip"], "sounds/hit.wav");
    }
    EXPECT_EQ(hit.simultaneousPlayCount(), 7);

    engine->frames(1);
    EXPECT_EQ(hit.simultaneousPlayCount(), 0);
    from = traceSize();
    // Back at the full 0.3 in both modes: with scaling on, this shows that the divisor restarted
    // at 1 and that all seven plays were released, not just one.
    manager().PlaySound(hit, false, autoScale, 0.3f);
    ASSERT_EQ(oneShots(from).size(), 1u);
    EXPECT_FLOAT_EQ(oneShots(from)[0]["volumeScale"].get<float>(), 0.3f);
    engine->frames(1);
  }
}

TEST_F(SoundManagerTest, APlayHoldsItsCountUntilTheNextFramesRoutineStep) {
  start();
  auto& caller = (*engine)->scene().createObject("Caller").addComponent<SoundCaller>();
  caller.hit = record();
  engine->frames(1);  // the caller's first frame
  caller.playsNextUpdate = 2;
  engine->frames(3);
  // Frames 3..5: played in frame 3's update; still held in frame 4's update, which comes before
  // the routines resume; gone by its late update.
  EXPECT_THAT(caller.countInUpdate, ElementsAre(0, 0, 2, 0));
  // The entries are frames 2 to 5, since start() ran frame 1 before the caller existed. The two
  // plays of frame 3 show in its late entry and in frame 4's update entry, and nowhere else.
  EXPECT_THAT(caller.countInLateUpdate, ElementsAre(0, 2, 0, 0));
}

TEST_F(SoundManagerTest, RecordsAreCountedApartEvenWithOneClip) {
  start();
  Sound a = record();
  Sound b = record();
  Sound sameAsA = a;  // a copy names the same record
  manager().PlaySound(a);
  manager().PlaySound(b);
  manager().PlaySound(sameAsA);
  auto plays = oneShots();
  ASSERT_EQ(plays.size(), 3u);
  EXPECT_EQ(plays[0]["volumeScale"], 1.0);
  EXPECT_EQ(plays[1]["volumeScale"], 1.0);
  // The second play of the first record, made through the copy, so 1.0 / 2; the play of b in
  // between did not add to the divisor.
  EXPECT_EQ(plays[2]["volumeScale"], 0.5);
  EXPECT_EQ(a.simultaneousPlayCount(), 2);
  EXPECT_EQ(b.simultaneousPlayCount(), 1);
}

TEST_F(SoundManagerTest, ALimitOfZeroOrLessDropsEveryPlay) {
  start();
  for (int limit : {0, -1}) {
    SCOPED_TRACE(limit);
    manager().maxSimultaneousSounds = limit;
    Sound hit = record();
    manager().PlaySound(hit);
    // The special source and a fixed volume are no way round the limit.
    manager().PlaySound(hit, true, false);
    EXPECT_EQ(hit.simultaneousPlayCount(), 0);
    EXPECT_TRUE(oneShots().empty());
  }
}

TEST_F(SoundManagerTest, WithSoundOffPlaysAreStillStartedAndCountedOnMutedSources) {
  // Stored before the scene loads, so the manager finds sound switched off in its first frame and
  // no setter is called.
  restart({{"SoundPreference", 0}});
  start();
  ASSERT_TRUE(sfx().mute());
  Sound hit = record();
  manager().PlaySound(hit);
  manager().PlaySound(hit, true);
  EXPECT_EQ(hit.simultaneousPlayCount(), 2);
  auto plays = oneShots();
  ASSERT_EQ(plays.size(), 2u);
  EXPECT_EQ(plays[0]["muted"], true);
  EXPECT_EQ(plays[1]["source"], "Special Sfx");
  EXPECT_EQ(plays[1]["muted"], true);
  // Half volume, because the count belongs to the record and not to the source: the first play
  // went to "Sfx" and this one, on the special source, is the second held.
  EXPECT_EQ(plays[1]["volumeScale"], 0.5);
  engine->frames(1);
  EXPECT_EQ(hit.simultaneousPlayCount(), 0);
}

TEST_F(SoundManagerTest, SpecialSoundsGoToTheSpecialSourceWhenThereIsOne) {
  struct Case {
    const char* name;
    bool isSpecial;
    bool specialInScene;
    bool destroySpecial;
    const char* expectedSource;
  };
  for (Case c : {Case{"special", true, true, false, "Special Sfx"},
                 Case{"ordinary", false, true, false, "Sfx"},
                 Case{"special left out", true, false, false, "Sfx"},
                 Case{"special destroyed", true, true, true, "Sfx"}}) {
    SCOPED_TRACE(c.name);
    // A new engine for each case empties the trace, so the single one-shot expected below is this
    // case's own.
    restart();
    start(managerScene(c.specialInScene));
    // Destroyed at once with no frame in between, so the manager's reference must already read as
    // empty when the play below chooses its source.
    if (c.destroySpecial) (*engine)->scene().destroyImmediate(special().object());
    Sound hit = record();
    manager().PlaySound(hit, c.isSpecial);
    ASSERT_EQ(oneShots().size(), 1u);
    EXPECT_EQ(oneShots()[0]["source"], c.expectedSource);
  }
}

TEST_F(SoundManagerTest, ThePlayOutlivesTheComponentThatHeldTheRecord) {
  start();
  SceneObject& holder = (*engine)->scene().createObject("Caller");
  auto& caller = holder.addComponent<SoundCaller>();  // its record has no clip
  engine->frames(1);
  // A copy shares the record's count, which lets the test go on reading it after the caller and
  // its own Sound are gone.
  Sound sameRecord = caller.hit;
  // The holder is only marked for destruction before the frame runs, so its update still comes and
  // makes this one play.
  caller.playsNextUpdate = 1;
  (*engine)->scene().destroy(holder);  // gone, memory and all, at the end of this frame
  engine->frames(1);
  EXPECT_EQ(sameRecord.simultaneousPlayCount(), 1);
  engine->frames(1);  // the release: the record's count lives on beside the play, not in the caller
  EXPECT_EQ(sameRecord.simultaneousPlayCount(), 0);
  auto plays = oneShots();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_TRUE(plays[0]["clip"].is_null());
}

TEST_F(SoundManagerTest, StoredPreferencesAreAppliedBeforeTheFirstFrame) {
  struct Case {
    const char* key;
    std::optional<int> stored;
    // What the manager leaves in the settings: an absent key is written as 1 without an event,
    // while a stored value other than 0 or 1 becomes 1 and raises one "on" event, as the rows with
    // 2 and -1 show.
    int storedAfter;
    bool muted;
    std::vector<bool> events;
  };
  const Case cases[] = {
      {"MusicPreference", std::nullopt, 1, false, {}},
      {"MusicPreference", 0, 0, true, {}},
      {"MusicPreference", 1, 1, false, {}},
      {"MusicPreference", 2, 1, false, {true}},
      {"SoundPreference", std::nullopt, 1, false, {}},
      {"SoundPreference", 0, 0, true, {}},
      {"SoundPreference", -1, 1, false, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + (c.stored ? std::to_string(*c.stored) : "absent"));
    restart();
    if (c.stored) (*engine)->settings().setInt(c.key, *c.stored);
    // Subscribed before the scene loads, so events raised while the preferences are being applied
    // are caught too.
    std::vector<bool> music, sound;
    SoundManager::MusicStatusChanged().subscribe(this, [&](bool on) { music.push_back(on); });
    SoundManager::SoundStatusChanged().subscribe(this, [&](bool on) { sound.push_back(on); });
    start();
    bool isMusic = std::string(c.key) == "MusicPreference";
    EXPECT_EQ(setting(c.key), c.storedAfter);
    // The preference the case does not touch was never stored, so it must come out as the default
    // 1, and without an event.
    EXPECT_EQ(setting(isMusic ? "SoundPreference" : "MusicPreference"), 1);
    EXPECT_EQ(isMusic ? music : sound, c.events);
    EXPECT_TRUE((isMusic ? sound : music).empty());
    if (isMusic) {
      EXPECT_EQ(bgm().mute(), c.muted);
      EXPECT_TRUE(bgm().isPlaying());  // muted music still runs
      // and began muted: not a moment of music for a player who switched it off
      EXPECT_EQ((*engine)->trace("sounds")[0]["muted"], c.muted);
    } else {
      EXPECT_EQ(sfx().mute(), c.muted);
      EXPECT_EQ(special().mute(), c.muted);
    }
  }
}

TEST_F(SoundManagerTest, TheSettersStoreThenMuteThenRaiseOnlyOnARealChange) {
  start();
  std::vector<std::string> heard;
  // Runs inside the event and reads the setting and the mute flag at that moment. "music off,
  // stored 0, muted" can only be heard if both were changed before the event was raised.
  auto note = [&](const char* what, bool on, const char* key, bool muted) {
    heard.push_back(std::string(what) + (on ? " on" : " off") + ", stored " +
                    std::to_string(setting(key)) + (muted ? ", muted" : ", audible"));
  };
  SoundManager::MusicStatusChanged().subscribe(
      this, [&](bool on) { note("music", on, "MusicPreference", bgm().mute()); });
  SoundManager::SoundStatusChanged().subscribe(
      this, [&](bool on) { note("sound", on, "SoundPreference", sfx().mute()); });

  // Both preferences are already 1 after start(), so these two calls change nothing and must stay
  // silent.
  manager().SetMusicOn(true);
  manager().SetSoundOn(true);
  EXPECT_TRUE(heard.empty());
  manager().SetMusicOn(false);
  // A repeat of the call above; the list checked below has a single "music off".
  manager().SetMusicOn(false);
  manager().SetSoundOn(false);
  EXPECT_THAT(heard, ElementsAre("music off, stored 0, muted", "sound off, stored 0, muted"));
  EXPECT_TRUE(special().mute());

  // Without a special source only the effects source is touched.
  manager().specialSfxSource.reset();
  manager().SetSoundOn(true);
  EXPECT_FALSE(sfx().mute());
  EXPECT_EQ(heard.back(), "sound on, stored 1, audible");
}

TEST_F(SoundManagerTest, ToggleSoundTwiceComesBackWithTwoOppositeEvents) {
  start();
  std::vector<bool> events;
  SoundManager::SoundStatusChanged().subscribe(this, [&](bool on) { events.push_back(on); });
  manager().ToggleSound();
  EXPECT_TRUE(sfx().mute());
  EXPECT_TRUE(special().mute());
  EXPECT_EQ(setting("SoundPreference"), 0);
  manager().ToggleSound();
  EXPECT_FALSE(sfx().mute());
  EXPECT_FALSE(special().mute());
  EXPECT_THAT(events, ElementsAre(false, true));
}

TEST_F(SoundManagerTest, ToggleMusicPausesAndResumesOnlyWhatTheManagerPlays) {
  start();
  // The music that started by itself is not the manager's doing: toggling only mutes it.
  ASSERT_EQ(musicState(), "Stopped");
  manager().ToggleMusic();
  EXPECT_TRUE(bgm().mute());
  EXPECT_TRUE(bgm().isPlaying());
  EXPECT_EQ(musicState(), "Stopped");
  manager().ToggleMusic();
  EXPECT_FALSE(bgm().mute());
  EXPECT_EQ(musicState(), "Stopped");

  Sound music = record("sounds/music.wav");
  // From here the manager owns the music, so toggling pauses and resumes it as well as muting it.
  // The clip starts again from zero: the time checked at the end leaves out the frame run by
  // start().
  manager().PlayMusic(music);
  EXPECT_EQ(musicState(), "Playing");
  engine->frames(6);
  manager().ToggleMusic();
  EXPECT_TRUE(bgm().mute());
  EXPECT_TRUE(bgm().isPaused());
  EXPECT_EQ(musicState(), "Paused");
  engine->frames(6);
  manager().ToggleMusic();
  EXPECT_FALSE(bgm().mute());
  EXPECT_EQ(musicState(), "Playing");
  engine->frames(6);
  // Six frames of 1/60 second before the pause and six after it make 0.2; had the six paused
  // frames counted, it would be 0.3.
  EXPECT_NEAR(bgm().time(), 0.2, 1e-6);  // from where it paused
  // The first "play" is the music starting by itself, the second is PlayMusic; the two toggles
  // made while the state was "Stopped" left no operation.
  EXPECT_THAT(musicOps(), ElementsAre("play", "play", "pause", "resume"));
}

TEST_F(SoundManagerTest, TheMusicStateMachineIgnoresRepeatsAndStopsFromAnyState) {
  start();
  // Neither call does anything from "Stopped", although the source itself is playing: the state
  // follows what the manager started, not the source.
  manager().ResumeMusic();
  manager().PauseMusic();
  EXPECT_EQ(musicState(), "Stopped");

  manager().PlayMusic(record("sounds/hit.wav"), false);
  EXPECT_EQ(bgm().clip(), clip("sounds/hit.wav"));
  EXPECT_FALSE(bgm().loop());
  manager().PauseMusic();
  manager().PauseMusic();
  EXPECT_EQ(musicState(), "Paused");
  manager().StopMusic();
  EXPECT_EQ(musicState(), "Stopped");
  EXPECT_FALSE(bgm().isPlaying());
  // Unlike a repeated pause, a repeated stop still reaches the source, hence the two "stop"
  // entries below.
  manager().StopMusic();
  EXPECT_THAT(musicOps(), ElementsAre("play", "play", "pause", "stop", "stop"));
}

TEST_F(SoundManagerTest, TheFirstManagerSurvivesSceneLoadsAndASecondOneRemovesItselfAtOnce) {
  EXPECT_FALSE(SoundManager::Instance());  // each engine starts without one
  start();
  SoundManager* first = &manager();
  engine->frames(2);

  load();  // the game scene again, with its own manager
  // Checked before another frame runs: the second manager must be gone by the time load() returns,
  // not at the end of a frame.
  auto managers = (*engine)->scene().findObjectsOfType<SoundManager>();
  EXPECT_THAT(managers, ElementsAre(first));
  EXPECT_EQ(SoundManager::Instance().get(), first);
  int named = 0;
  // Counts the root objects by name, to show that the second manager took its whole object with it
  // and not just its component.
  for (SceneObject* r : (*engine)->scene().roots()) named += r->name() == "Sound Manager";
  EXPECT_EQ(named, 1);

  (*engine)->requestSceneReload();
  engine->frames(1);
  EXPECT_EQ(SoundManager::Instance().get(), first);
  // The first music went on through both loads; the second managers' music never started.
  EXPECT_TRUE(bgm().isPlaying());
  // Four frames have run since the music began: one in start(), two before the load and one for
  // the reload. A restart at either load would give a smaller time.
  EXPECT_NEAR(bgm().time(), 4.0 / 60.0, 1e-6);
  EXPECT_THAT(musicOps(), ElementsAre("play"));
}

TEST_F(SoundManagerTest, TheGameSceneHasTheManagerAndItsSources) {
  // The fixture's engine is dropped first, because this test builds its own on the game's real
  // assets.
  engine.reset();
  TestEngine game(TestEngineOptions{.assets = test::gameAssets()});
  std::string error;
  ASSERT_TRUE(game->loadScene(test::projectAssets() / "scenes" / "game.json", error)) << error;
  game.frames(1);
  ASSERT_TRUE(SoundManager::Instance());
  SoundManager& m = *SoundManager::Instance();
  EXPECT_TRUE(m.bgmSource->loop());
  EXPECT_TRUE(m.bgmSource->playOnAwake());
  EXPECT_TRUE(m.sfxSource);
  EXPECT_TRUE(m.specialSfxSource);
  // The game's manager has stored the default in its first frame; the fallback of -1 would show
  // that it had not.
  EXPECT_EQ(game->settings().getInt("MusicPreference", -1), 1);
}

}  // namespace
}  // namespace swell
