// The JSON Schema (draft 2020-12) of level data, written from the type registry and the readers'
// own key lists: every component type with its settings, their kinds and defaults, enumerations
// by name, references and template paths, and what each type requires; the object and instance
// shapes the loader takes; and the scene, animator controller and clip files. A designer's editor
// checks files against it as they are typed.
//
// The definitions of the file kinds sit under "$defs" ("scene", "template" for level templates
// and prefabs, "controller", "clip"); the root takes any of them.
#pragma once

#include "engine/reflection/json.h"

namespace swell {

class TypeRegistry;

Json levelDataSchema(const TypeRegistry& registry);

}  // namespace swell
