// Placeholder until the audio layer exists.
#include "engine/systems.h"

namespace swell {
void installAudio(Engine&) {}
void registerAudioTypes(TypeRegistry&) {}
}  // namespace swell
