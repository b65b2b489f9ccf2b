// Level data: scene files and templates (JSON) turned into scene objects.
//
// A template file holds one root object; a scene file is
// {"objects": [...], "physics": {...}, "render": {...}}.
// An object is {"id", "name", "tag", "layer", "active", "position", "rotation" | "euler",
// "scale", "components": [{"type": "...", "enabled": true, ...fields}], "children": [...]},
// or an instance of another template: {"template": "prefabs/x.json", "id", "name", "position",
// ..., "overrides": [{"path": "Arm/Hand", "type": "Rigidbody", "fields": {"mass": 2}}]} (an
// override changes settings of the first component of that type on the object at `path` below
// the instance's root, the root itself when the path is empty or absent). Loading is strict: any
// error names the file and the JSON pointer, and nothing of that file is instantiated.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/data/assets.h"
#include "engine/frame/engine.h"
#include "engine/reflection/json.h"

namespace swell {

/// The keys the loader takes, for its own checks and for the level data schema: an object, an
/// instance of a template, an override, a component besides its fields, a scene file and its
/// physics and render settings.
inline constexpr std::string_view kObjectKeys[] = {"id",     "name",       "tag",      "layer",
                                                   "active", "position",   "rotation", "euler",
                                                   "scale",  "components", "children"};
inline constexpr std::string_view kInstanceKeys[] = {"template", "id",     "name",     "tag",
                                                     "layer",    "active", "position", "rotation",
                                                     "euler",    "scale",  "overrides"};
inline constexpr std::string_view kOverrideKeys[] = {"path", "type", "fields"};
inline constexpr std::string_view kComponentKeys[] = {"type", "enabled"};
inline constexpr std::string_view kSceneKeys[] = {"objects", "physics", "render"};
inline constexpr std::string_view kScenePhysicsKeys[] = {"gravity", "queriesHitTriggers"};
inline constexpr std::string_view kSceneRenderKeys[] = {"glowProperty", "markProperty"};

/// A loaded, checked scene file: what a reload creates again.
struct SceneFile {
  std::string name;  // file stem: "game"
  std::string displayName;
  Json objects;
  PhysicsSettings physics;
  RenderSettings render;
};

/// Loads and checks a scene file given by a path on disk. Null with `error` set on failure.
std::shared_ptr<const SceneFile> loadSceneFile(Engine& engine, const std::filesystem::path& file,
                                               std::string& error);

/// Loads and checks a template named by its path relative to the assets root (cached).
TemplateRef loadTemplate(Engine& engine, const std::string& path, std::string& error);
/// Loads and checks a template file given by a path on disk (a designer's level under test).
TemplateRef loadTemplateFile(Engine& engine, const std::filesystem::path& file, std::string& error);

/// Creates the scene file's objects in the scene; their creation and enable hooks run now.
void instantiateScene(Engine& engine, const SceneFile& file);

/// Clones a template as the last child of `parent` (null: a new root) at the template's own
/// local position and rotation; its creation and enable hooks run before this returns.
SceneObject* instantiate(Engine& engine, const Template& tpl, SceneObject* parent = nullptr);
/// Clones a template at a world position and rotation.
SceneObject* instantiate(Engine& engine, const Template& tpl, Vec3 position, Quat rotation,
                         SceneObject* parent = nullptr);

}  // namespace swell
