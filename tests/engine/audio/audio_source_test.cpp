// The engine's audio layer through the real frame loop: clips from level data, the source's own
// clip against real time, one-shots over it, mute, the 64 channels, the "sounds" trace, dumps, and
// the SDL device (only ever the dummy driver here).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_source.h"
#include "engine/objects/scene_object.h"
#include "engine/reflection/snapshot.h"
#include "support/test_engine.h"
#include "test_wav.h"

namespace swell {
namespace {

using test::TempDir;
using test::TestEngine;
using test::TestEngineOptions;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The length of one engine.frames step, in seconds: six of them make the 0.1 s of the short clip.
constexpr double kFrame = 1.0 / 60.0;

// Every test gets an engine of its own over a temporary folder with three sounds of 0.1, 0.5 and 1
// second. The tests count frames against those lengths, so changing one shifts the expected times
// and channel counts.
class AudioTest : public ::testing::Test {
 protected:
  AudioTest() : engine(TestEngineOptions{.assets = {dir.path}}) {
    test::writeWav(dir.path, "sounds/short.wav", 0.1);
    test::writeWav(dir.path, "sounds/long.wav", 0.5);
    test::writeWav(dir.path, "sounds/music.wav", 1.0, 22050, 2);
  }

  // A failed ASSERT here leaves this helper, not the test that called it.
  void load(const std::string& json) {
    std::string error;
    ASSERT_TRUE(test::loadSceneText(*engine, json, error)) << error;
  }
  AudioSource& source(const char* path) {
    SceneObject* o = engine->scene().findByPath(path);
    EXPECT_NE(o, nullptr) << path;
    return *o->getComponent<AudioSource>();
  }
  // The mixer belongs to the engine, so it is looked up through it and its channels start empty in
  // each test.
  AudioMixer& mixer() { return AudioMixer::of(*engine); }
  AudioClipRef clip(const char* path) { return mixer().clip(path); }
  // The trace is an array in the order of the calls: index 0 is the first play and back() the
  // latest.
  const nlohmann::json& sounds() { return engine->trace("sounds"); }
  std::vector<std::string> linesMentioning(const std::string& text) {
    std::vector<std::string> out;
    for (auto& l : engine.log())
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }

  // Must stay above the engine: members are built in order, and the engine is given this folder's
  // path. In reverse order, the engine also goes before the folder does.
  TempDir dir;
  TestEngine engine;
};

// A music source that loops and a plain effects source, as the game scene has them.
const char* kTwoSources = R"({"objects": [
  {"name": "Music", "components": [{"type": "AudioSource", "clip": "sounds/music.wav",
                                    "loop": true, "volume": 0.8}]},
  {"name": "Sfx", "components": [{"type": "AudioSource"}]}
]})";

TEST_F(AudioTest, ClipsFromLevelDataAreLoadedOncePerEngine) {
  // A and B spell one path in two ways, so sharing a clip shows that the path is normalised before
  // the lookup. C and D show that null and a missing field both mean no clip.
  load(R"({"objects": [
    {"name": "A", "components": [{"type": "AudioSource", "clip": "sounds/short.wav"}]},
    {"name": "B", "components": [{"type": "AudioSource", "clip": "sounds/./short.wav"}]},
    {"name": "C", "components": [{"type": "AudioSource", "clip": null}]},
    {"name": "D", "components": [{"type": "AudioSource"}]}
  ]})");
  const AudioClipRef& a = source("A").clip();
  ASSERT_TRUE(a);
  EXPECT_EQ(a, source("B").clip());
  EXPECT_EQ(a->path(), "sounds/short.wav");
  EXPECT_TRUE(a->loaded());
  EXPECT_NEAR(a->length(), 0.1, 1e-6);
  EXPECT_FALSE(source("C").clip());
  EXPECT_FALSE(source("D").clip());

  // A second engine over the same folder reads the file again into a clip of its own: the cache is
  // not shared across the program.
  TestEngine other(TestEngineOptions{.assets = {dir.path}});
  EXPECT_NE(AudioMixer::of(*other).clip("sounds/short.wav"), a);
}

TEST_F(AudioTest, AnUnreadableWavIsOneLineNamingItAndPlaysAsSilence) {
  test::writeFile(dir.path, "sounds/text.wav", "not a sound at all");
  test::writeFile(dir.path, "sounds/empty.wav", "");
  // The log names a file by the root folder's own name and the path below it, not by the full path
  // on disk.
  const std::string root = dir.path.filename().string() + "/sounds/";
  struct Case {
    const char* file;
    const char* reason;
  };
  for (Case c : {Case{"missing.wav", "no such file"}, Case{"text.wav", "cannot be read as a WAV"},
                 Case{"empty.wav", "cannot be read as a WAV"}}) {
    SCOPED_TRACE(c.file);
    std::string path = std::string("sounds/") + c.file;
    // Two sources name the bad file and three plays follow, so the single log line asserted below
    // shows that it is reported per file, not per use.
    load(R"({"objects": [
      {"name": "A", "components": [{"type": "AudioSource", "clip": ")" +
         path + R"("}]},
      {"name": "B", "components": [{"type": "AudioSource", "clip": ")" +
         path + R"("}]}
    ]})");
    AudioSource& a = source("A");
    a.play();
    a.playOneShot(a.clip(), 0.5f);
    source("B").playOneShot(a.clip());
    engine.frames(2);

    auto lines = linesMentioning(c.file);
    // An ASSERT, because the next checks read lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], StartsWith(root + c.file + ": "));
    EXPECT_THAT(lines[0], HasSubstr(c.reason));
    // The source still holds a clip object that knows its path; it is merely not loaded, and its
    // plays take no channel.
    EXPECT_FALSE(a.clip()->loaded());
    EXPECT_FALSE(a.isPlaying());
    EXPECT_EQ(mixer().busyChannels(), 0);
    // The plays happened, silently: they are on record like any other.
    EXPECT_EQ(sounds().back()["clip"], path);
  }
}

TEST_F(AudioTest, BadClipsInLevelDataAreLoadErrorsWithTheirPlace) {
  struct Case {
    const char* value;
    const char* message;
  };
  // The values are JSON text pasted into the scene, so paths carry their own quotes and the 3
  // arrives as a number. The last one stays inside the root and fails on its extension alone.
  for (Case c :
       {Case{"3", "expected a clip path"}, Case{R"("../outside.wav")", "leaves the assets root"},
        Case{R"("/etc/sound.wav")", "must be relative to the assets root"},
        Case{R"("sounds/music.ogg")", "a clip is a WAV file (.wav)"}}) {
    SCOPED_TRACE(c.value);
    std::string error;
    EXPECT_FALSE(test::loadSceneText(*engine,
                                     R"({"objects": [{"name": "A", "components": [
                                       {"type": "AudioSource", "clip": )" +
                                         std::string(c.value) + "}]}]}",
                                     error));
    EXPECT_THAT(error, HasSubstr("scene.json: /objects/0/components/0/clip: "));
    EXPECT_THAT(error, HasSubstr(c.message));
    EXPECT_EQ(engine->scene().roots().size(), 0u);
  }
}

TEST_F(AudioTest, TheOwnClipPlaysPausesResumesAndEndsOnRealTime) {
  load(R"({"objects": [
    {"name": "Once", "components": [{"type": "AudioSource", "clip": "sounds/long.wav"}]},
    {"name": "Loop", "components": [{"type": "AudioSource", "clip": "sounds/short.wav",
                                     "loop": true}]}
  ]})");
  AudioSource& once = source("Once");
  AudioSource& loop = source("Loop");
  EXPECT_FALSE(once.isPlaying());
  once.play();
  loop.play();
  // Six frames are 0.1 s, a fifth of the long clip and exactly one turn of the looping one.
  engine.frames(6);
  EXPECT_TRUE(once.isPlaying());
  EXPECT_NEAR(once.time(), 0.1, 1e-6);

  once.pause();
  // The ten paused frames must not count, so the time stays at 0.1.
  engine.frames(10);
  EXPECT_FALSE(once.isPlaying());
  EXPECT_TRUE(once.isPaused());
  EXPECT_NEAR(once.time(), 0.1, 1e-6);

  // Sound follows real time: a frozen game still hears it.
  engine->setTimeScale(0.0f);
  once.resume();
  // Resuming goes on from 0.1 and does not start over, so six more frames reach 0.2.
  engine.frames(6);
  EXPECT_TRUE(once.isPlaying());
  EXPECT_NEAR(once.time(), 0.2, 1e-6);
  // 23 of the 30 frames that make 0.5 s would be too few to tell; these 17 bring the count to 29,
  // and the next frame ends the clip.
  engine.frames(17);
  EXPECT_TRUE(once.isPlaying());
  engine.frames(1);  // 0.5 s played
  EXPECT_FALSE(once.isPlaying());
  // A clip that ran out goes back to 0 and does not rest at its length.
  EXPECT_EQ(once.time(), 0.0);

  // The loop went on through all of it: 40 frames, 2/3 s, is six turns of 0.1 s and two thirds.
  EXPECT_TRUE(loop.isPlaying());
  EXPECT_NEAR(loop.time(), 0.1 * 2 / 3, 1e-6);
  loop.play();  // from the start again, on one channel still
  EXPECT_EQ(loop.time(), 0.0);
  // The other source has ended, so the one busy channel is the loop's: playing again replaced its
  // old play.
  EXPECT_EQ(mixer().busyChannels(), 1);
  loop.stop();
  EXPECT_FALSE(loop.isPlaying());
  EXPECT_EQ(mixer().busyChannels(), 0);
}

TEST_F(AudioTest, OneShotsMixOverTheClipWithoutTouchingIt) {
  load(kTwoSources);
  AudioSource& music = source("Music");
  music.play();
  engine.frames(3);
  // Channels are handed out from the lowest free one: the music has 0, and these two take 1 and 2.
  music.playOneShot(clip("sounds/short.wav"), 0.5f);
  music.playOneShot(clip("sounds/long.wav"));

  EXPECT_EQ(music.clip(), clip("sounds/music.wav"));
  EXPECT_TRUE(music.loop());
  EXPECT_TRUE(music.isPlaying());
  EXPECT_NEAR(music.time(), 3 * kFrame, 1e-6);
  ASSERT_EQ(mixer().busyChannels(), 3);
  // A channel's gain is the source's volume times the scale of the call: 0.8 times 0.5 is 0.4
  // here, and the second shot, given no scale, keeps 0.8.
  EXPECT_FLOAT_EQ(mixer().channel(1).gain, 0.8f * 0.5f);
  EXPECT_FLOAT_EQ(mixer().channel(2).gain, 0.8f);
  EXPECT_TRUE(mixer().channel(1).oneShot);

  // Six frames are the whole 0.1 s of the short clip, while the long one has 0.4 s left.
  engine.frames(6);  // the short one is over
  EXPECT_EQ(mixer().busyChannels(), 2);
  EXPECT_TRUE(music.isPlaying());
  // Stopping the music leaves the one-shot still sounding to its end.
  music.stop();
  EXPECT_EQ(mixer().busyChannels(), 1);

  // Record 0 is the music's own play. This one carries the frame count at the call and the scale
  // as it was passed, 0.5, not the gain of 0.4.
  nlohmann::json firstShot = sounds()[1];
  EXPECT_EQ(firstShot, nlohmann::json({{"frame", 3},
                                       {"clip", "sounds/short.wav"},
                                       {"volumeScale", 0.5},
                                       {"source", "Music"},
                                       {"muted", false}}));
}

TEST_F(AudioTest, MuteSilencesWhatPlaysAndWhatComesWithoutPausingIt) {
  load(kTwoSources);
  AudioSource& music = source("Music");
  AudioSource& sfx = source("Sfx");
  music.play();
  sfx.playOneShot(clip("sounds/long.wav"));
  // Muted after two plays have begun and before the third, so both kinds are covered: those
  // already sounding and one that starts silent.
  music.setMute(true);
  sfx.setMute(true);
  sfx.playOneShot(clip("sounds/short.wav"), 0.25f);
  engine.frames(3);

  EXPECT_TRUE(music.isPlaying());
  EXPECT_NEAR(music.time(), 3 * kFrame, 1e-6);
  // Three frames are 0.05 s, less than the shortest clip, so a missing channel here would mean
  // that mute had ended a play.
  ASSERT_EQ(mixer().busyChannels(), 3);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(mixer().channel(ch).gain, 0.0f) << ch;
  EXPECT_EQ(sounds().back()["muted"], true);

  music.setMute(false);
  sfx.setMute(false);
  // Unmuting brings back each play's own gain, including the 0.25 of the shot that started while
  // muted.
  EXPECT_FLOAT_EQ(mixer().channel(0).gain, 0.8f);
  EXPECT_FLOAT_EQ(mixer().channel(2).gain, 0.25f);
}

TEST_F(AudioTest, FullChannelsTakeTheOldestOneShotAndNeverTheMusic) {
  load(kTwoSources);
  AudioSource& music = source("Music");
  AudioSource& sfx = source("Sfx");
  // Three different clips serve as labels: which one a channel holds tells which play it belongs
  // to.
  AudioClipRef first = clip("sounds/short.wav");
  AudioClipRef burst = clip("sounds/long.wav");
  AudioClipRef late = clip("sounds/music.wav");
  music.play();  // the oldest play of all
  sfx.playOneShot(first);
  // The music and the first shot hold two channels, and these fill the rest. No frame runs in this
  // test, so the age of a play has to come from the order of the calls, not from the clock.
  for (int i = 0; i < AudioMixer::kChannels - 2; ++i) sfx.playOneShot(burst);
  ASSERT_EQ(mixer().busyChannels(), AudioMixer::kChannels);

  // The first late shot takes channel 1 and is then the newest play, so the second must move on to
  // channel 2 and not replace it.
  sfx.playOneShot(late);
  sfx.playOneShot(late);
  EXPECT_EQ(mixer().busyChannels(), AudioMixer::kChannels);
  EXPECT_EQ(mixer().channel(0).source, &music);
  EXPECT_FALSE(mixer().channel(0).oneShot);
  EXPECT_TRUE(music.isPlaying());
  EXPECT_EQ(mixer().channel(1).clip, late.get());  // was `first`, the oldest one-shot
  EXPECT_EQ(mixer().channel(2).clip, late.get());  // the next oldest
  EXPECT_EQ(mixer().channel(3).clip, burst.get());
  // Looks through all the channels, so the first shot cannot have been moved elsewhere instead of
  // dropped.
  int firstLeft = 0;
  for (int ch = 0; ch < AudioMixer::kChannels; ++ch)
    firstLeft += mixer().channel(ch).clip == first.get();
  EXPECT_EQ(firstLeft, 0);
}

TEST_F(AudioTest, PlayOnAwakeStartsTheMusicWithTheSceneAndOperationsAreRecorded) {
  load(R"({"objects": [
    {"name": "Music", "components": [{"type": "AudioSource", "clip": "sounds/music.wav",
                                      "loop": true, "playOnAwake": true, "mute": true}]}
  ]})");
  AudioSource& music = source("Music");
  EXPECT_FALSE(music.isPlaying());  // it starts with its first frame, once the scene is all there
  engine.frames(2);
  EXPECT_TRUE(music.isPlaying());
  music.pause();
  engine.frames(1);
  music.resume();
  music.stop();

  std::vector<std::pair<uint64_t, std::string>> ops;
  // Operations on a source's own clip carry an "op", which one-shot records lack; this works
  // because the test plays no one-shots.
  for (auto& e : sounds()) ops.emplace_back(e["frame"].get<uint64_t>(), e["op"].get<std::string>());
  using Op = std::pair<uint64_t, std::string>;
  // The start on awake falls in frame 1. Resume and stop come with no frame between them, so both
  // say 3 and their order in the trace tells them apart.
  EXPECT_EQ(ops, (std::vector<Op>{{1, "play"}, {2, "pause"}, {3, "resume"}, {3, "stop"}}));
  EXPECT_EQ(sounds()[0], nlohmann::json({{"frame", 1},
                                         {"op", "play"},
                                         {"clip", "sounds/music.wav"},
                                         {"source", "Music"},
                                         {"muted", true},
                                         {"loop", true}}));

  // Played again after a stop, the clip starts from 0, which gives the three frames of time in the
  // dump.
  music.play();
  engine.frames(3);
  Json fields = snapshotComponent(music)["fields"];
  EXPECT_EQ(fields["clip"], "sounds/music.wav");
  EXPECT_EQ(fields["loop"], true);
  EXPECT_EQ(fields["volume"], 1.0);
  EXPECT_EQ(fields["mute"], true);
  EXPECT_EQ(fields["playOnAwake"], true);
  EXPECT_EQ(fields["isPlaying"], true);
  EXPECT_NEAR(fields["time"].get<double>(), 3 * kFrame, 1e-6);
}

TEST_F(AudioTest, ASourceThatIsNotRunningPlaysNothingAndStopsWhatItPlayed) {
  load(R"({"objects": [
    {"name": "Off", "components": [{"type": "AudioSource", "enabled": false,
                                    "clip": "sounds/long.wav", "playOnAwake": true}]},
    {"name": "On", "components": [{"type": "AudioSource", "clip": "sounds/music.wav"}]}
  ]})");
  AudioSource& off = source("Off");
  // Both kinds of play are refused while the component is disabled, even though a clip is set.
  off.play();
  off.playOneShot(off.clip());
  EXPECT_EQ(mixer().busyChannels(), 0);
  EXPECT_TRUE(engine.logged(
      "AudioSource of Off did not play: the object is inactive or the AudioSource is disabled"));

  // Enabled, it plays on awake at its first frame; disabling ends the clip and its one-shots.
  off.setEnabled(true);
  engine.frames(1);
  EXPECT_TRUE(off.isPlaying());
  off.playOneShot(off.clip());
  EXPECT_EQ(mixer().busyChannels(), 2);
  off.setEnabled(false);
  EXPECT_EQ(mixer().busyChannels(), 0);
  EXPECT_FALSE(off.isPlaying());
  // The first frame after loading is behind it now, so enabling plays the clip without waiting for
  // another.
  off.setEnabled(true);  // again: at once this time
  EXPECT_TRUE(off.isPlaying());
  off.setEnabled(false);

  AudioSource& on = source("On");
  // Both sounds last far longer than one frame, so the empty channels below come from the object's
  // end and not from the clips running out.
  on.play();
  on.playOneShot(off.clip());
  engine->scene().destroy(on.object());
  // destroy takes effect as the frame runs, so the channels are counted after one.
  engine.frames(1);
  EXPECT_EQ(mixer().busyChannels(), 0);
}

// ---- the device ----

class ScopedEnv {
 public:
  // Sets a variable for as long as the object lives. The old value is copied into a string because
  // setenv may invalidate the pointer getenv returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value, 1);
  }
  // A variable that was not set before is removed, not left empty, since a program can tell the
  // two apart.
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Kept as a pointer, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(AudioTest, TheDeviceMirrorsTheChannelsThroughSdl) {
  // Has to come before openDevice, since SDL reads the variable when it starts its audio. The
  // dummy driver needs no sound hardware.
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  load(kTwoSources);
  AudioSource& music = source("Music");
  music.play();  // before the device: it starts there when the device opens
  ASSERT_TRUE(mixer().openDevice()) << ::testing::PrintToString(engine.log());
  EXPECT_TRUE(mixer().deviceChannelPlaying(0));

  source("Sfx").playOneShot(clip("sounds/short.wav"));
  // No frame has run since the device opened: plays and stops reach it at the call itself.
  EXPECT_TRUE(mixer().deviceChannelPlaying(1));
  music.stop();
  EXPECT_FALSE(mixer().deviceChannelPlaying(0));

  // SDL_mixer is one per program: a second engine runs silent, and says so once.
  TestEngine second(TestEngineOptions{.assets = {dir.path}});
  EXPECT_FALSE(AudioMixer::of(*second).openDevice());
  EXPECT_THAT(second.log(), ::testing::ElementsAre(StartsWith("No sound device (")));
}

TEST_F(AudioTest, WithoutADeviceEverythingRunsTheSame) {
  // A driver SDL does not have makes opening fail, as on a machine without sound.
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  EXPECT_FALSE(mixer().openDevice());
  EXPECT_EQ(linesMentioning("No sound device (").size(), 1u);
  load(kTwoSources);
  AudioSource& music = source("Music");
  music.play();
  source("Sfx").playOneShot(clip("sounds/short.wav"));
  engine.frames(3);
  EXPECT_TRUE(music.isPlaying());
  // The channels are the mixer's own record of what plays, so they stay busy while the device,
  // asked below, has nothing.
  EXPECT_EQ(mixer().busyChannels(), 2);
  EXPECT_FALSE(mixer().deviceChannelPlaying(0));
}

TEST_F(AudioTest, APitchIsTakenByEachPlayAsItStartsAndSpeedsItUp) {
  load(kTwoSources);
  AudioSource& sfx = source("Sfx");
  sfx.setPitch(2.0f);
  sfx.playOneShot(clip("sounds/long.wav"));  // 0.5 s at twice the speed: 0.25 s
  sfx.setPitch(1.0f);
  sfx.playOneShot(clip("sounds/long.wav"));
  // Setting the pitch back to 1 for the second shot did not reach the first: each channel holds
  // the pitch it started with.
  EXPECT_FLOAT_EQ(mixer().channel(0).pitch, 2.0f);
  EXPECT_FLOAT_EQ(mixer().channel(1).pitch, 1.0f);
  engine.frames(16);  // 0.267 s: the bent play is over, the plain one goes on
  EXPECT_EQ(mixer().busyChannels(), 1);
  // The survivor is still on channel 1; channels do not move down when an earlier one falls free.
  EXPECT_FLOAT_EQ(mixer().channel(1).pitch, 1.0f);
  // Only the bent play writes a pitch; nonsense is kept in range.
  EXPECT_EQ(sounds()[0].value("pitch", -1.0), 2.0);
  // A plain play leaves the key out of its record and does not write 1.
  EXPECT_FALSE(sounds()[1].contains("pitch"));
  // Values outside 0.25 to 4 go to the nearer bound. NaN has no nearer bound, as it compares false
  // with both, and becomes the plain pitch of 1.
  for (auto [asked, kept] : {std::pair{0.0f, 0.25f}, {100.0f, 4.0f}, {NAN, 1.0f}}) {
    sfx.setPitch(asked);
    EXPECT_FLOAT_EQ(sfx.pitch(), kept) << asked;
  }
}

TEST_F(AudioTest, ABentPitchPlaysOnTheDeviceForItsShorterLength) {
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  load(kTwoSources);
  ASSERT_TRUE(mixer().openDevice()) << ::testing::PrintToString(engine.log());
  AudioSource& sfx = source("Sfx");
  // One pitch above 1 and one below, so the device is given both a shortened sound, 0.5 s down to
  // a third of a second, and a stretched one, 0.1 s up to 0.2 s.
  sfx.setPitch(1.5f);
  sfx.playOneShot(clip("sounds/long.wav"));
  sfx.setPitch(0.5f);
  sfx.playOneShot(clip("sounds/short.wav"));
  EXPECT_TRUE(mixer().deviceChannelPlaying(0));
  EXPECT_TRUE(mixer().deviceChannelPlaying(1));
  // A sound the device refuses would leave a line in the log, so an empty result means that it
  // took both.
  EXPECT_TRUE(linesMentioning("cannot play").empty()) << ::testing::PrintToString(engine.log());
}

}  // namespace
}  // namespace swell
