// A sound setting: the clip to play and the count of its plays that started and are not yet
// released. Every sound-making component holds its own records in its settings and hands them to
// SoundManager::PlaySound; level data writes one as {"clip": "sounds/laser.wav"} (the clip may
// be left out: the record then plays nothing, but its plays are counted all the same).
//
// The count sits in a small shared cell that the record owns, not in the record itself: a play
// lowers it at the next frame, when the component that held the record may already be destroyed
// and its memory reclaimed. The play keeps the cell alive until then. Copies of a record share
// its cell (they name the same record); records read from level data, even of the same clip or
// the same setting of two clones, each have their own.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/audio/audio_clip.h"
#include "engine/reflection/registry.h"

namespace swell {

class SoundManager;

struct Sound {
  AudioClipRef clip;

  /// Plays of this record that have started and are not yet released.
  int32_t simultaneousPlayCount() const { return *count_; }

  static void reflect(Fields<Sound>& f);

 private:
  friend class SoundManager;
  std::shared_ptr<int32_t> count_ = std::make_shared<int32_t>(0);
};

}  // namespace swell
