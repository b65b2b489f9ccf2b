// A JSON picture of the running game: every object with its components' fields and state, the
// class-wide state of the registered types, the log so far, the recorded sounds and analytics,
// and the settings store.
#pragma once

#include "engine/reflection/json.h"

namespace swell {

class Engine;
class SceneObject;
class Component;

/// The whole picture. "statics" holds, by type name in name order, the class-wide state of
/// every registered type that declares some; it is left out unless `engine` is the current one.
Json snapshot(Engine& engine);
Json snapshotObject(const SceneObject& object);
Json snapshotComponent(const Component& component);

}  // namespace swell
