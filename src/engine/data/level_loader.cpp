/*
 * Builds scene objects from level JSON in two passes, so that references can point forward.
 * stageObject() makes the objects and bare components in a Staging, then readFields() fills in
 * their fields and checks the result. commit() moves a finished Staging into the scene, while
 * loading a file runs the same passes as a check and drops the Staging. Each FileContext holds one
 * file's place and ids, and errors travel up as LoadError to be returned as text or logged.
 * Templates named by asset path are shared through the cache in Assets.
 */
#include "engine/data/level_loader.h"

#include <stdexcept>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>

#include "engine/objects/scene.h"
#include "engine/reflection/registry.h"
#include "engine/reflection/type_name.h"

namespace swell {

namespace fs = std::filesystem;

namespace {

// The one exception the loading methods catch; an exception of another type passes through them.
// Its text is already complete, with file and place, when it is thrown.
struct LoadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Makes the key under which an id is stored and looked up. The number 7 and the string "7" give
// the same key, so they clash as ids and match as references. An empty result means the value
// cannot be an id: a fraction, a boolean, null, or an empty string.
std::string idKey(const Json& id) {
  if (id.is_string()) return id.get<std::string>();
  // Unsigned comes before the general integer test, which is true for unsigned numbers as well:
  // read as long long, 18446744073709551615 would turn into "-1".
  if (id.is_number_unsigned()) return std::to_string(id.get<unsigned long long>());
  if (id.is_number_integer()) return std::to_string(id.get<long long>());
  return {};
}

std::string withArticle(const std::string& name) {
  // Goes by the first letter alone: "Animator" gives "an Animator", "Rigidbody" gives "a
  // Rigidbody". The empty test guards name[0].
  bool vowel = !name.empty() && std::string_view("AEIOUaeiou").find(name[0]) != std::string::npos;
  return (vowel ? "an " : "a ") + name;
}

/// The registered name of a wanted type; the C++ name for one that is not registered.
std::string wantedName(std::type_index want) {
  if (const TypeInfo* t = TypeRegistry::global().find(want))
    return TypeRegistry::global().levelName(*t);
  return readableTypeName(want.name());
}

/// How a requirement's condition reads after the requirement: ` when "forPlayer" is on`.
std::string conditionText(const FieldDef<Component>& condition) {
  std::string name = "\"" + condition.name + "\"";
  switch (condition.kind) {
    case FieldKind::Flag:
      return " when " + name + " is on";
    case FieldKind::List:
    case FieldKind::References:
      return " when " + name + " is not empty";
    default:
      return " when " + name + " is set";
  }
}

}  // namespace

/// Builds objects from JSON off-scene (no hooks run), then either commits them to the scene or
/// throws them away, so a broken file leaves nothing behind.
class LevelLoader {
 public:
  // Holds nothing but the two references, so a loader can be made for a single call. FileContexts
  // refer back to it, so a Staging must not outlive the loader that filled it.
  explicit LevelLoader(Engine& engine) : engine_(engine), scene_(engine.scene()) {}

  // Declared early because the two structs below point to it before its definition.
  class FileContext;
  // One batch of fields still to be read: a placed component's own JSON or one override of it. The
  // component belongs to its staged object and the context to the Staging, but `json` points into
  // the file's or template's JSON, which must stay alive and unchanged until readFields() is done.
  // `pointer` keeps the place, since the context moves on while staging continues.
  struct PendingComponent {
    Component* component;
    const Json* json;
    std::vector<std::string> pointer;
    FileContext* ctx;
  };
  // Owns what is built for one file together with the templates it instances. Until commit() takes
  // the objects, dropping it destroys them and leaves the scene as it was.
  struct Staging {
    // A flat list, a parent before its children; the tree itself is in the objects' own parent and
    // child pointers.
    std::vector<std::unique_ptr<SceneObject>> objects;
    // The order carries meaning: a component's own entry comes first and its overrides after it,
    // the outermost instance's last. readFields() relies on this for which value wins and which
    // place an error names.
    std::vector<PendingComponent> components;
    // Held by unique_ptr so that a context keeps its address while the list grows;
    // PendingComponent and the callers of newContext() hold on to it.
    std::vector<std::unique_ptr<FileContext>> contexts;
    std::vector<const Template*> instancing;  // templates being expanded, to stop self-inclusion
    /// Whether the components' requirements are checked: not when a template is checked for
    /// being instanced elsewhere, whose instances' files check them after their overrides.
    bool requirements = true;
  };

  // The place and the ids of one file while it is read. Each instance of a template gets a context
  // of its own, so the same template can be instanced twice without its ids clashing.
  class FileContext : public ReadContext {
   public:
    /// `prefix` places a template's file inside the file that instances it (see instancePrefix).
    FileContext(LevelLoader& loader, std::string displayName, std::string prefix = {})
        : loader_(loader), name_(std::move(displayName)), prefix_(std::move(prefix)) {}

    // Never returns, so callers go on without an else branch. The text reads prefix, file, place,
    // message, as in "game.json: /objects/2/layer: a layer is a number from 0 to 31".
    [[noreturn]] void fail(const std::string& message) override {
      throw LoadError(prefix_ + name_ + ": " + pointer() + ": " + message);
    }
    /// What an error inside a template instanced at the current place starts with, so that it
    /// names the instance as well as the template's own file and place.
    std::string instancePrefix() const {
      // Starts with this context's own prefix, so for a template inside a template the message
      // names each instance on the way down.
      return prefix_ + name_ + ": " + pointer() + ": in the template it instances, ";
    }
    void push(const std::string& token) override { pointer_.push_back(token); }
    void pop() override { pointer_.pop_back(); }
    // Finds an object by an id of this same file. An instance's id stands for its root; ids inside
    // the template are not visible here. It can only be asked once the whole file is staged, and
    // `ref` must hold the key "ref", as indexing a const Json does not check for it.
    SceneObject* resolveObject(const Json& ref) override {
      PointerScope s(*this, "ref");
      std::string key = idKey(ref["ref"]);
      if (key.empty()) fail("expected an object id, got " + jsonKindName(ref["ref"]));
      auto it = ids_.find(key);
      if (it == ids_.end()) fail("dangling reference: no object with id \"" + key + "\" here");
      return it->second;
    }
    // A template a field names is cloned as it is, so it must be complete on its own.
    TemplateRef loadTemplate(const std::string& path) override {
      std::string error;
      TemplateRef t = loader_.templateByPath(path, error, this, true);
      // Failing here adds the place of the field that names the template to the template's own
      // error.
      if (!t) fail(error);
      return t;
    }
    // Checks that the path resolves but returns it in normalized form rather than as the path on
    // disk: "clips/./run.json" becomes "clips/run.json".
    std::string assetPath(const std::string& path) override {
      fs::path out;
      std::string why;
      if (!loader_.engine_.assets().resolve(path, out, why)) fail(why);
      return fs::path(path).lexically_normal().string();
    }

    Engine& engine() override { return loader_.engine_; }

    std::string pointer() const { return jsonPointer(pointer_); }
    const std::vector<std::string>& tokens() const { return pointer_; }
    // Replaces the whole place at once; readFields() uses it to return to where a component was
    // staged.
    void setTokens(std::vector<std::string> t) { pointer_ = std::move(t); }
    const std::string& name() const { return name_; }
    // emplace() leaves the first owner of an id in place, so a second use is noticed instead of
    // silently redirecting references.
    void addId(const std::string& key, SceneObject* o) {
      if (!ids_.emplace(key, o).second) fail("the id \"" + key + "\" is used twice in this file");
    }

   private:
    LevelLoader& loader_;
    std::string name_;
    std::string prefix_;
    std::vector<std::string> pointer_;
    std::unordered_map<std::string, SceneObject*> ids_;
  };

  FileContext& newContext(Staging& st, std::string displayName, std::string prefix = {}) {
    st.contexts.push_back(
        std::make_unique<FileContext>(*this, std::move(displayName), std::move(prefix)));
    return *st.contexts.back();
  }

  // ---- objects ----

  template <class V>
  static void readKey(FileContext& ctx, const Json& j, const char* key, V& out) {
    // An absent key leaves `out` alone. That is how a plain object keeps its defaults and an
    // instance keeps what its template set.
    if (!j.contains(key)) return;
    PointerScope s(ctx, key);
    Codec<V>::read(out, j[key], ctx);
  }

  // Runs on a new object to replace defaults and on an instance's root to replace the template's
  // values: if the template sets layer 3 and the instance has no "layer", 3 stays. It writes the
  // members directly, since the object is not in the scene yet.
  void readPoseAndFlags(FileContext& ctx, const Json& j, SceneObject& o) {
    if (j.contains("name")) {
      PointerScope s(ctx, "name");
      Codec<std::string>::read(o.name_, j["name"], ctx);
    }
    readKey(ctx, j, "tag", o.tag_);
    if (j.contains("layer")) {
      PointerScope s(ctx, "layer");
      Codec<int>::read(o.layer_, j["layer"], ctx);
      // The schema states the same range in transformKey(); change both together.
      if (o.layer_ < 0 || o.layer_ > 31) ctx.fail("a layer is a number from 0 to 31");
    }
    readKey(ctx, j, "active", o.activeSelf_);
    readKey(ctx, j, "position", o.localPosition_);
    // Gets the whole object because a rotation may stand under either of two keys, "rotation" or
    // "euler".
    readRotationKeys(j, o.localRotation_, ctx);
    readKey(ctx, j, "scale", o.localScale_);
  }

  // Builds one object with its subtree and returns it. A "template" key makes it an instance,
  // whose tree comes from a recursive call on the template's root; otherwise it is built from its
  // own keys. Component fields are only queued here. With a null parent the object stays unlinked
  // until commit().
  SceneObject* stageObject(FileContext& ctx, const Json& j, SceneObject* parent, Staging& st) {
    if (!j.is_object()) ctx.fail("expected an object, got " + jsonKindName(j));
    SceneObject* o = nullptr;
    if (j.contains("template")) {
      // The instance keys include neither "components" nor "children", so an instance can change
      // the template's components through overrides but not add to them.
      checkKeys(ctx, j, kInstanceKeys);
      TemplateRef tpl;
      {
        // This scope ends before instancePrefix() is called below, so the prefix names the
        // instance itself and not its "template" key.
        PointerScope s(ctx, "template");
        const Json& path = j["template"];
        if (path.is_null()) ctx.fail("expected a template path");
        if (!path.is_string()) ctx.fail("expected a template path, got " + jsonKindName(path));
        // Checked without its requirements: this file checks them below, after its overrides.
        std::string error;
        tpl = templateByPath(path.get<std::string>(), error, &ctx, false);
        if (!tpl) ctx.fail(error);
        // Comparing addresses is enough, since the cache shares one Template per path. Without
        // this test a loop would never end, because templateByPath() hands out a template still
        // being checked. If A instances B and B instances A, checking A loads B; B's check starts
        // with B in this list, expands A, meets B again and fails.
        for (auto* t : st.instancing)
          if (t == tpl.get()) ctx.fail("the template \"" + tpl->path + "\" contains itself");
      }
      // Holds only the chain of templates now open, so two instances of one template side by side
      // are fine. An error skips the pop, but then the whole Staging is dropped.
      st.instancing.push_back(tpl.get());
      // A separate context keeps the template's ids and references apart from those of the file
      // that instances it.
      FileContext& inner = newContext(st, tpl->displayName, ctx.instancePrefix());
      o = stageObject(inner, tpl->root, parent, st);
      st.instancing.pop_back();
      // A template root without a name takes the file's stem: "prefabs/barrel.json" gives
      // "barrel". This comes before the instance's own keys are read, so that a "name" there wins.
      if (!tpl->root.contains("name")) o->name_ = fs::path(tpl->path).stem().string();
      readPoseAndFlags(ctx, j, *o);
      if (j.contains("overrides")) stageOverrides(ctx, j["overrides"], *o, st);
    } else {
      checkKeys(ctx, j, kObjectKeys);
      // "Object" remains the name when the JSON gives none.
      st.objects.push_back(std::make_unique<SceneObject>(scene_, "Object"));
      o = st.objects.back().get();
      if (parent) {
        // Only the pointers are set on both sides; no hook runs and the scene is not told.
        o->parent_ = parent;
        parent->children_.push_back(o);
      }
      readPoseAndFlags(ctx, j, *o);
      if (j.contains("components")) {
        PointerScope s(ctx, "components");
        const Json& list = j["components"];
        if (!list.is_array())
          ctx.fail("expected an array of components, got " + jsonKindName(list));
        for (size_t i = 0; i < list.size(); ++i) {
          PointerScope si(ctx, std::to_string(i));
          stageComponent(ctx, list[i], *o, st);
        }
      }
      if (j.contains("children")) {
        PointerScope s(ctx, "children");
        const Json& list = j["children"];
        if (!list.is_array()) ctx.fail("expected an array of objects, got " + jsonKindName(list));
        for (size_t i = 0; i < list.size(); ++i) {
          PointerScope si(ctx, std::to_string(i));
          stageObject(ctx, list[i], o, st);
        }
      }
    }
    // Registered in the file that writes the id, even for an instance, whose template keeps its
    // root's own id in the inner context. Coming after the children does no harm, as references
    // are resolved later.
    if (j.contains("id")) {
      PointerScope s(ctx, "id");
      std::string key = idKey(j["id"]);
      if (key.empty()) ctx.fail("an id is a string or an integer");
      ctx.addId(key, o);
    }
    return o;
  }

  // An instance may change settings of the template's components: each override is read after
  // the template's own fields, in the instance's file, so its references name that file's ids.
  void stageOverrides(FileContext& ctx, const Json& list, SceneObject& root, Staging& st) {
    PointerScope s(ctx, "overrides");
    if (!list.is_array()) ctx.fail("expected an array of overrides, got " + jsonKindName(list));
    for (size_t i = 0; i < list.size(); ++i) {
      PointerScope si(ctx, std::to_string(i));
      const Json& e = list[i];
      if (!e.is_object())
        ctx.fail("expected an override {\"type\": ..., \"fields\": {...}}, got " + jsonKindName(e));
      checkKeys(ctx, e, kOverrideKeys);
      // An absent or empty path leaves the target at the instance's root.
      SceneObject* target = &root;
      if (e.contains("path")) {
        PointerScope sp(ctx, "path");
        std::string path;
        Codec<std::string>::read(path, e["path"], ctx);
        if (!path.empty()) target = root.find(path);
        if (!target) ctx.fail("\"" + path + "\" names no object of the template");
      }
      if (!e.contains("type")) ctx.fail("an override needs a \"type\"");
      Component* component = nullptr;
      {
        PointerScope sp(ctx, "type");
        std::string name;
        Codec<std::string>::read(name, e["type"], ctx);
        const TypeInfo* type = TypeRegistry::global().find(name);
        if (!type) ctx.fail("unknown component type \"" + name + "\"");
        // Takes the first match in component order. isInstance() also lets an override name a base
        // type and reach a component derived from it.
        for (auto& c : target->components_)
          if (type->isInstance(*c)) {
            component = c.get();
            break;
          }
        if (!component) ctx.fail(target->name_ + " has no " + name);
      }
      if (!e.contains("fields")) ctx.fail("an override needs its \"fields\"");
      PointerScope sf(ctx, "fields");
      const Json& fields = e["fields"];
      if (!fields.is_object())
        ctx.fail("expected an object of fields, got " + jsonKindName(fields));
      // readFields() skips the key "type", so without this test it would be ignored without a
      // word.
      if (fields.contains("type")) {
        PointerScope st2(ctx, "type");
        ctx.fail("an override cannot change a component's type");
      }
      // Queued after the template's own entries, so its values are read last and win. The "fields"
      // scope is still open, so errors point below it.
      st.components.push_back({component, &fields, ctx.tokens(), &ctx});
    }
  }

  // Creates the component with its default values, hangs it on the object and queues its JSON for
  // readFields().
  void stageComponent(FileContext& ctx, const Json& j, SceneObject& o, Staging& st) {
    if (!j.is_object()) ctx.fail("expected a component {\"type\": ...}, got " + jsonKindName(j));
    if (!j.contains("type")) ctx.fail("a component needs a \"type\"");
    // Stays open to the end of the method, which is why the last token is dropped from the copy
    // made below.
    PointerScope s(ctx, "type");
    if (!j["type"].is_string()) ctx.fail("expected a type name, got " + jsonKindName(j["type"]));
    std::string name = j["type"].get<std::string>();
    const TypeInfo* type = TypeRegistry::global().find(name);
    if (!type) ctx.fail("unknown component type \"" + name + "\"");
    if (!type->create) ctx.fail("\"" + name + "\" is abstract and cannot be placed");
    auto c = type->create();
    c->object_ = &o;
    // Taken before the move, after which `c` is empty.
    Component* raw = c.get();
    o.components_.push_back(std::move(c));
    auto tokens = ctx.tokens();
    tokens.pop_back();  // the component itself, not its "type"
    st.components.push_back({raw, &j, std::move(tokens), &ctx});
  }

  // Fields are read once every object of the file exists, so references can point anywhere.
  void readFields(Staging& st) {
    for (auto& p : st.components) {
      FileContext& ctx = *p.ctx;
      ctx.setTokens(p.pointer);
      // The component's actual type, not the one an override may have named, so fields of a
      // derived type are found too.
      const TypeInfo& type = *p.component->type_;
      for (auto& [key, value] : p.json->items()) {
        if (key == "type") continue;
        PointerScope s(ctx, key);
        if (key == "enabled") {
          Codec<bool>::read(p.component->enabled_, value, ctx);
          continue;
        }
        const FieldDef<Component>* f = type.field(key);
        if (!f) ctx.fail("unknown field \"" + key + "\" of " + type.name);
        if (!f->setting)
          ctx.fail("\"" + key + "\" of " + type.name + " is run-time state, not a setting");
        // May resolve references or load another template through the context; such a load uses a
        // Staging of its own.
        f->read(*p.component, value, ctx);
      }
    }
    // Requirements once every field is in place, overrides included. A component is checked at
    // its own place (the first entry of it; its overrides follow).
    if (st.requirements) {
      std::unordered_set<const Component*> seen;
      for (auto& p : st.components) {
        // Later entries of a component are its overrides, so the first one gives the place where
        // it was put.
        if (!seen.insert(p.component).second) continue;
        p.ctx->setTokens(p.pointer);
        checkRequirements(*p.component, *p.ctx);
      }
    }
    // What only the finished objects can tell, now that every field of the file is in place.
    // A component an instance overrides is checked once, at its override, which set it last.
    std::unordered_set<const Component*> checked;
    // Going backwards meets a component's last entry first. It also means that of two failing
    // components the later one is reported. These checks run even when `requirements` is off.
    for (auto it = st.components.rbegin(); it != st.components.rend(); ++it) {
      auto& p = *it;
      if (p.component->type_->checks.empty() || !checked.insert(p.component).second) continue;
      p.ctx->setTokens(p.pointer);
      for (auto& check : p.component->type_->checks) check(*p.component, *p.ctx);
    }
  }

  // Reports the first unmet requirement of a component. The fields must have been read and the
  // object's other components staged. `when` and `field` must name fields registered for the type,
  // as the lookups are used without a test.
  static void checkRequirements(const Component& c, FileContext& ctx) {
    const TypeInfo& type = *c.type_;
    for (const Requirement& r : type.requirements) {
      std::string when;
      if (!r.when.empty()) {
        const FieldDef<Component>& condition = *type.field(r.when);
        // A requirement whose condition is not set does not apply.
        if (!condition.isSet(c)) continue;
        when = conditionText(condition);
      }
      const FieldDef<Component>* f = r.field.empty() ? nullptr : type.field(r.field);
      // A wanted plain SceneObject adds nothing to the message; another type adds, for example, "
      // to a Rigidbody".
      std::string wants =
          r.want == typeid(SceneObject) ? std::string() : " to " + withArticle(wantedName(r.want));
      switch (r.kind) {
        case Requirement::Kind::Reference:
          if (!f->isSet(c)) {
            PointerScope at(ctx, r.field);
            ctx.fail("the reference \"" + r.field + "\" of " + type.name + " must be set" + wants +
                     when);
          }
          break;
        case Requirement::Kind::Template:
          if (!f->isSet(c)) {
            PointerScope at(ctx, r.field);
            ctx.fail("the template \"" + r.field + "\" of " + type.name + " must be set" + when);
          }
          break;
        case Requirement::Kind::Entries:
          // A negative index means that no entry is empty.
          if (long i = f->firstEmptyEntry(c); i >= 0) {
            PointerScope at(ctx, r.field);
            PointerScope entry(ctx, std::to_string(i));
            ctx.fail("every entry of \"" + r.field + "\" of " + type.name + " must be set" + wants +
                     when);
          }
          break;
        case Requirement::Kind::Sibling: {
          bool found = false;
          // The component itself does not count, even when it is of the wanted kind. The schema's
          // siblingRules() expresses the same rule by asking for two.
          for (auto& other : c.object_->components_)
            found = found || (other.get() != &c && r.isWanted(*other));
          if (found) break;
          ctx.fail(type.name + " needs " + withArticle(wantedName(r.want)) + " on its own object" +
                   when + " (\"" + c.object_->name_ + "\" has none)");
        }
      }
    }
  }

  /// Moves staged objects into the scene under `parent` and runs their creation hooks.
  void commit(Staging& st, const std::vector<SceneObject*>& roots, SceneObject* parent,
              const Vec3* worldPos = nullptr, const Quat* worldRot = nullptr) {
    // Children were linked to their parents during staging, so after the scene takes ownership
    // only the roots still need a place.
    for (auto& o : st.objects) scene_.adopt(std::move(o));
    st.objects.clear();
    for (auto* r : roots) {
      r->parent_ = parent;
      if (parent)
        parent->children_.push_back(r);
      else
        scene_.roots_.push_back(r);
      // World values are set after the parent, because the local pose they lead to depends on it.
      if (worldPos) r->setPosition(*worldPos);
      if (worldRot) r->setRotation(*worldRot);
    }
    scene_.touchStructure();
    // A second loop, so that each root is linked and placed before the first one is activated and
    // its hooks can look around the scene.
    for (auto* r : roots) r->refreshActive();
  }

  // ---- files ----

  Json readJsonFile(const fs::path& file, const std::string& displayName) {
    Json j;
    std::string error;
    // The qualifier is needed: inside the class the plain name means this method. It turns the
    // function's false result into a LoadError.
    if (!swell::readJsonFile(file, displayName, j, error)) throw LoadError(error);
    return j;
  }

  /// Checks a template by building it off-scene once, with its components' requirements when
  /// `complete` (it is cloned as it is); throws the first error.
  void check(const Template& tpl, bool complete) {
    Staging st;
    st.requirements = complete;
    FileContext& ctx = newContext(st, tpl.displayName);
    // The template counts as open from the start, so that one naming itself directly is caught at
    // the first level.
    st.instancing.push_back(&tpl);
    stageObject(ctx, tpl.root, nullptr, st);
    readFields(st);
  }

  /// The template at `path`, loaded and checked once and then cached: `complete` when it is to be
  /// cloned as it is (a field names it), else for being instanced in another file.
  TemplateRef templateByPath(const std::string& path, std::string& error, FileContext* from,
                             bool complete) {
    Assets& assets = engine_.assets();
    fs::path full;
    std::string why;
    if (!assets.resolve(path, full, why)) {
      error = why;
      return nullptr;
    }
    // Normalized, so that "prefabs/../a.json" and "a.json" share one entry.
    std::string key = fs::path(path).lexically_normal().string();
    auto& cache = assets.templates();
    std::shared_ptr<Template> tpl;
    if (auto it = cache.find(key); it != cache.end()) {
      Assets::CacheEntry& entry = it->second;
      // One being checked now is named from inside itself: accepted, and made complete at the
      // end of its check when that asks for it.
      if (entry.checking) entry.wantedComplete = entry.wantedComplete || complete;
      // Going on past this line means the template passed its check for instancing but is now to
      // be cloned as it is, so it is checked again with its requirements.
      if (entry.checking || entry.complete || !complete) return entry.tpl;
      tpl = entry.tpl;
      entry.checking = true;
    } else {
      tpl = std::make_shared<Template>();
      tpl->path = key;
      tpl->displayName = assets.displayName(key);
    }
    try {
      // A file is read only when it has no entry yet. The entry goes in before check() runs, so a
      // template that names itself finds it instead of being read again and again.
      if (!cache.count(key)) {
        tpl->root = readJsonFile(full, tpl->displayName);
        cache[key] = {tpl, true};
      }
      check(*tpl, complete);
      // Something inside the template asked for it complete during the first check, such as a
      // field that clones the template itself. With `complete` false and `wantedComplete` true, a
      // second check follows and the entry ends up complete.
      if (!complete && cache[key].wantedComplete) check(*tpl, true);
      Assets::CacheEntry& entry = cache[key];
      entry.complete = complete || entry.wantedComplete;
      entry.checking = false;
    } catch (const LoadError& e) {
      // Dropped so that the next request reads the file again instead of getting a template that
      // failed.
      cache.erase(key);
      error = from ? std::string("in the template it names, ") + e.what() : e.what();
      return nullptr;
    }
    return tpl;
  }

  // Works outside the cache, so each call reads the file anew. The file is noted before it is
  // read, and so also when loading it fails.
  TemplateRef templateFromFile(const fs::path& file, std::string& error) {
    auto tpl = std::make_shared<Template>();
    tpl->path = file.string();
    tpl->displayName = file.string();
    engine_.assets().noteUsed(file);
    try {
      tpl->root = readJsonFile(file, tpl->displayName);
      check(*tpl, true);
    } catch (const LoadError& e) {
      error = e.what();
      return nullptr;
    }
    return tpl;
  }

  // Stages the whole scene once to find errors, then keeps only its JSON and settings;
  // instantiateScene() stages it again from those.
  std::shared_ptr<const SceneFile> sceneFromFile(const fs::path& file, std::string& error) {
    auto sf = std::make_shared<SceneFile>();
    sf->name = file.stem().string();
    sf->displayName = file.string();
    engine_.assets().noteUsed(file);
    try {
      Json j = readJsonFile(file, sf->displayName);
      Staging st;
      FileContext& ctx = newContext(st, sf->displayName);
      if (!j.is_object()) ctx.fail("a scene file is an object {\"objects\": [...]}");
      checkKeys(ctx, j, kSceneKeys);
      if (j.contains("physics")) {
        PointerScope s(ctx, "physics");
        const Json& p = j["physics"];
        if (!p.is_object()) ctx.fail("expected an object, got " + jsonKindName(p));
        checkKeys(ctx, p, kScenePhysicsKeys);
        // Keys the file leaves out keep the defaults of the settings struct.
        readKey(ctx, p, "gravity", sf->physics.gravity);
        readKey(ctx, p, "queriesHitTriggers", sf->physics.queriesHitTriggers);
      }
      if (j.contains("render")) {
        PointerScope s(ctx, "render");
        const Json& r = j["render"];
        if (!r.is_object()) ctx.fail("expected an object, got " + jsonKindName(r));
        checkKeys(ctx, r, kSceneRenderKeys);
        readKey(ctx, r, "glowProperty", sf->render.glowProperty);
        readKey(ctx, r, "markProperty", sf->render.markProperty);
      }
      // A scene file without "objects" is an empty scene. Staging works from this copy, which
      // outlives the queued pointers into it.
      sf->objects = j.contains("objects") ? j["objects"] : Json::array();
      PointerScope s(ctx, "objects");
      if (!sf->objects.is_array()) ctx.fail("expected an array of objects");
      for (size_t i = 0; i < sf->objects.size(); ++i) {
        PointerScope si(ctx, std::to_string(i));
        stageObject(ctx, sf->objects[i], nullptr, st);
      }
      // Runs after the last root is staged, so objects can refer to each other across the file's
      // roots.
      readFields(st);
    } catch (const LoadError& e) {
      error = e.what();
      return nullptr;
    }
    return sf;
  }

  // Stages the kept JSON again without reading the scene file. Only objects are made here; the
  // physics and render settings are not applied. After an error the scene is left unchanged.
  void instantiateScene(const SceneFile& sf) {
    Staging st;
    std::vector<SceneObject*> roots;
    try {
      FileContext& ctx = newContext(st, sf.displayName);
      PointerScope s(ctx, "objects");
      for (size_t i = 0; i < sf.objects.size(); ++i) {
        PointerScope si(ctx, std::to_string(i));
        roots.push_back(stageObject(ctx, sf.objects[i], nullptr, st));
      }
      readFields(st);
    } catch (const LoadError& e) {
      engine_.log(e.what());  // the file was checked when it was loaded; this is not expected
      return;
    }
    // Outside the try block, so what a hook throws is not taken for a loading error.
    commit(st, roots, nullptr);
  }

  // Returns null, with the error logged and the scene unchanged, when staging fails. A null `pos`
  // or `rot` keeps the template's own local value.
  SceneObject* instantiate(const Template& tpl, SceneObject* parent, const Vec3* pos,
                           const Quat* rot) {
    Staging st;
    SceneObject* root = nullptr;
    try {
      FileContext& ctx = newContext(st, tpl.displayName);
      st.instancing.push_back(&tpl);
      root = stageObject(ctx, tpl.root, nullptr, st);
      // The same naming rule as for an instance in a file, needed here because this path does not
      // go through one.
      if (!tpl.root.contains("name")) root->name_ = fs::path(tpl.path).stem().string();
      readFields(st);
    } catch (const LoadError& e) {
      engine_.log(e.what());
      return nullptr;
    }
    commit(st, {root}, parent, pos, rot);
    return root;
  }

 private:
  Engine& engine_;
  Scene& scene_;
};

std::shared_ptr<const SceneFile> loadSceneFile(Engine& engine, const fs::path& file,
                                               std::string& error) {
  return LevelLoader(engine).sceneFromFile(file, error);
}

TemplateRef loadTemplate(Engine& engine, const std::string& path, std::string& error) {
  // No file names this template, so its errors get no "in the template it names"; it will be
  // cloned as it is, so its requirements count.
  return LevelLoader(engine).templateByPath(path, error, nullptr, true);
}

TemplateRef loadTemplateFile(Engine& engine, const fs::path& file, std::string& error) {
  return LevelLoader(engine).templateFromFile(file, error);
}

void instantiateScene(Engine& engine, const SceneFile& file) {
  LevelLoader(engine).instantiateScene(file);
}

SceneObject* instantiate(Engine& engine, const Template& tpl, SceneObject* parent) {
  return LevelLoader(engine).instantiate(tpl, parent, nullptr, nullptr);
}

SceneObject* instantiate(Engine& engine, const Template& tpl, Vec3 position, Quat rotation,
                         SceneObject* parent) {
  return LevelLoader(engine).instantiate(tpl, parent, &position, &rotation);
}

}  // namespace swell
