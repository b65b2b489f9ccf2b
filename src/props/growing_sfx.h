// Level data puts it on objects that grow. It does nothing in any hook: a growing object plays
// the beam's own sound, and this leaves room for one of its own without touching the levels.
#pragma once

#include "engine/objects/component.h"

namespace swell {

class GrowingSFX : public Component {};

}  // namespace swell
