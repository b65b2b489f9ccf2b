// An input script as a bug report might carry it: either events in frame order or one error
// that names the file and the place.
#include <string>
#include <vector>

#include "app/registration.h"
#include "app/sim_options.h"
#include "engine/reflection/registry.h"
#include "fuzz_targets.h"

namespace swell::fuzz {

int inputScriptTarget(const uint8_t* data, size_t size) {
  registerGameComponents(TypeRegistry::global());
  std::string text(reinterpret_cast<const char*>(data), size);
  InputScript script;
  std::string error;
  if (!parseInputScript(text, "input.json", script, error)) {
    if (error.rfind("input.json: ", 0) != 0)
      broken("input_script", "an error that does not name the file: \"" + error + "\"");
    return 0;
  }
  // What is written reads back as the same script.
  InputScript again;
  if (!parseInputScript(writeInputScript(script), "input.json", again, error))
    broken("input_script", "a written script does not read back: " + error);
  else if (writeInputScript(again) != writeInputScript(script))
    broken("input_script", "a written script reads back changed");
  const std::vector<InputEvent>& events = script.events;
  for (size_t i = 1; i < events.size(); ++i)
    if (events[i - 1].frame > events[i].frame) broken("input_script", "events out of frame order");
  for (const InputEvent& e : events)
    if (e.frame < 1) broken("input_script", "an event before frame 1");
  return 0;
}

}  // namespace swell::fuzz
