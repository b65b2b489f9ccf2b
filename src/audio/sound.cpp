/*
 * Exposes a sound record's clip as a setting and its running play count as state.
 */
#include "audio/sound.h"

namespace swell {

void Sound::reflect(Fields<Sound>& f) {
  f.field("clip", &Sound::clip).state("simultaneousPlayCount", &Sound::simultaneousPlayCount);
}

}  // namespace swell
