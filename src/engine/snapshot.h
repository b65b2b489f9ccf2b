// A JSON picture of the running game: every object with its components' fields and state,
// the log so far, the recorded sounds and analytics, and the settings store.
#pragma once

#include "engine/json.h"

namespace swell {

class Engine;
class SceneObject;
class Component;

Json snapshot(Engine& engine);
Json snapshotObject(const SceneObject& object);
Json snapshotComponent(const Component& component);

}  // namespace swell
