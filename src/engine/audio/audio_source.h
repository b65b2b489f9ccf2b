// A sound emitter on a scene object: its own clip (music, a hum) played, paused, resumed and
// stopped, and any number of one-shot plays mixed over it.
//
//   source.setClip(mixer.clip("sounds/theme.wav"));
//   source.setLoop(true);
//   source.play();                                    // from the start
//   source.playOneShot(bellClip, 0.5f);               // over the theme, at half volume
//   source.setMute(true);                             // both go on, silently
//
// play, pause, resume, stop and isPlaying concern the source's own clip; one-shots are fire and
// forget: they keep the clip and loop setting as they are, and only volume and mute reach them.
// Every play takes the source's pitch as it starts.
// A source that is disabled, or whose object is deactivated or destroyed, ends everything it
// plays. Level data: "clip", "loop", "volume", "mute", "pitch", "playOnAwake" (start the clip at
// the source's first frame and whenever it is enabled again, which is how the first scene gets its
// music).
#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"

namespace swell {

class AudioSource : public Component {
 public:
  const AudioClipRef& clip() const { return clip_; }
  /// Takes effect at the next play; what already sounds goes on.
  void setClip(const AudioClipRef& clip) { clip_ = clip; }
  bool loop() const { return loop_; }
  /// Takes effect at the next play.
  void setLoop(bool loop) { loop_ = loop; }
  float volume() const { return volume_; }
  /// 0 to 1; applies at once to everything the source plays.
  void setVolume(float volume);
  bool mute() const { return mute_; }
  /// Silences (or restores) everything the source plays, now and later, without pausing it.
  void setMute(bool mute);
  float pitch() const { return pitch_; }
  /// Playback speed, and so pitch: 2 is an octave up and twice as fast. Held by each play from
  /// its start: what already sounds keeps its pitch. Kept to 0.25..4.
  void setPitch(float pitch);
  bool playOnAwake() const { return playOnAwake_; }
  void setPlayOnAwake(bool on) { playOnAwake_ = on; }

  /// Plays the source's clip from its beginning, replacing its earlier play.
  void play();
  /// Holds the source's clip where it is; resume goes on from there.
  void pause();
  void resume();
  void stop();
  /// The source's own clip is sounding (audibly or muted) and not paused.
  bool isPlaying() const;
  bool isPaused() const;
  /// Position in the source's own clip, in seconds (0 when it is not playing).
  double time() const;

  /// Plays `clip` once at `volumeScale` times the source's volume, over whatever the source
  /// already plays. An empty or silent clip plays nothing, but the play is still recorded.
  void playOneShot(const AudioClipRef& clip, float volumeScale = 1.0f);

  void onCreate() override;
  void onEnable() override;
  void onStart() override;
  void onDisable() override;
  void onDestroy() override;
  static void reflect(TypeBuilder<AudioSource>& t);

 private:
  AudioMixer& mixer();
  bool canPlay(const char* what);
  void recordOperation(const char* op);

  AudioClipRef clip_;
  bool loop_ = false;
  float volume_ = 1.0f;
  bool mute_ = false;
  float pitch_ = 1.0f;
  bool playOnAwake_ = false;
  AudioMixer* mixer_ = nullptr;  // the engine's; it outlives every component
  AudioMixer::Voice voice_;
};

}  // namespace swell
