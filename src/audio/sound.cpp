#include "audio/sound.h"

namespace swell {

void Sound::reflect(Fields<Sound>& f) {
  f.field("clip", &Sound::clip);
  // Run-time state, shown in dumps; level data cannot set it.
  FieldDef<Sound> count;
  count.name = "simultaneousPlayCount";
  count.setting = false;
  count.write = [](const Sound& s, WriteContext&) { return Json(s.simultaneousPlayCount()); };
  f.defs.push_back(std::move(count));
}

}  // namespace swell
