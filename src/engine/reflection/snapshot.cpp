/*
 * Gathers an engine's state into one JSON object. The scene visit writes each object with its live
 * components, and a component writes its fields through the writers held in its TypeInfo.
 * Class-wide state takes another path: it comes from the global registry through static getters,
 * so the engine has to be made current around that step.
 */
#include "engine/reflection/snapshot.h"

#include "engine/analytics/analytics_hub.h"
#include "engine/data/assets.h"
#include "engine/frame/engine.h"
#include "engine/reflection/registry.h"
#include "engine/ui/ui.h"

namespace swell {

Json snapshotComponent(const Component& c) {
  Json out = Json::object();
  out["type"] = c.typeName();
  out["enabled"] = c.enabled();
  Json fields = Json::object();
  WriteContext w;
  // The field list already has the base's fields merged in, so no walk up the bases is needed. A
  // component without type info still gets an empty fields object.
  if (const TypeInfo* t = c.type())
    for (auto& f : t->fields) fields[f.name] = f.write(c, w);
  out["fields"] = std::move(fields);
  return out;
}

Json snapshotObject(const SceneObject& o) {
  WriteContext w;
  Json out = Json::object();
  out["path"] = o.path();
  out["name"] = o.name();
  out["active"] = o.activeSelf();
  out["activeInHierarchy"] = o.activeInHierarchy();
  out["tag"] = o.tag();
  out["layer"] = o.layer();
  out["position"] = Codec<Vec3>::write(o.position(), w);
  out["rotation"] = Codec<Quat>::write(o.rotation(), w);
  out["localScale"] = Codec<Vec3>::write(o.localScale(), w);
  Json comps = Json::array();
  for (auto& c : o.components())
    if (c->alive()) comps.push_back(snapshotComponent(*c));
  out["components"] = std::move(comps);
  return out;
}

namespace {
Json snapshotStatics() {
  Json out = Json::object();
  WriteContext w;
  for (const TypeInfo* t : TypeRegistry::global().all()) {
    // A type lists only its own statics, so a base's state appears once, under the base's name.
    if (t->statics.empty()) continue;
    Json fields = Json::object();
    for (auto& s : t->statics) fields[s.name] = s.write(w);
    out[t->name] = std::move(fields);
  }
  return out;
}
}  // namespace

Json snapshot(Engine& engine) {
  Json out = Json::object();
  out["frame"] = engine.time().frameCount;
  out["time"] = engine.time().time;
  Json objects = Json::array();
  engine.scene().visit([&](SceneObject& o) {
    objects.push_back(snapshotObject(o));
    return true;
  });
  out["objects"] = std::move(objects);
  {
    // The classes' getters read the current engine.
    Engine::CurrentScope scope(engine);
    out["statics"] = snapshotStatics();
  }
  out["log"] = engine.log().lines();
  // Both keys are written even when nothing was recorded: a missing trace becomes an empty array,
  // so a reader of the dump need not test for the key.
  for (const char* name : {"sounds", "analytics"}) {
    auto it = engine.traces().find(name);
    out[name] = it == engine.traces().end() ? Json::array() : Json(it->second);
  }
  // The control calls asked for since this frame's clicks were handled; they run in the next.
  out["calls"] = UIEvents::pendingCalls(engine);
  out["outbox"] = Json(engine.analytics().state());
  Json settings = Json::object();
  for (auto& [k, v] : engine.settings().values()) settings[k] = v;
  out["settings"] = std::move(settings);
  // Where this run read its data: says whether an installed game used its own.
  Json folders = Json::array();
  for (auto& f : engine.assets().folders()) folders.push_back(f.string());
  out["assets"] = {{"folders", std::move(folders)}};
  return out;
}

}  // namespace swell
