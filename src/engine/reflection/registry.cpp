/*
 * Answers lookups in the table of component types and stops the program on a registration that
 * cannot stand. TypeRegistry::add calls the detail functions while it builds an entry and stores
 * it in the two maps only at the end, so a rejected type never becomes visible. One map owns the
 * entries by name; the other points to them by C++ type.
 */
#include "engine/reflection/registry.h"

#include <cstdio>
#include <cstdlib>

#include "engine/objects/component.h"
#include "engine/reflection/type_name.h"

namespace swell {

namespace {

std::string cppName(std::type_index type) {
  return readableTypeName(type.name());
}

// Callers count on this not returning: add dereferences the base right after failBaseMissing, and
// collectRequirements would otherwise record the bad requirement.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "fatal: %s\n", message.c_str());
  std::abort();
}

}  // namespace

namespace detail {

void failNameTaken(const std::string& name, std::type_index holder, std::type_index newcomer) {
  fatal("the type name \"" + name + "\" is taken by " + cppName(holder) + "; " + cppName(newcomer) +
        " cannot be registered under it too");
}

void failRenamed(std::type_index type, const std::string& registeredAs, const std::string& name) {
  fatal(cppName(type) + " is registered as \"" + registeredAs +
        "\"; it cannot be registered as \"" + name + "\" too");
}

void failBaseMissing(const std::string& name, std::type_index type, std::type_index base) {
  fatal("\"" + name + "\" (" + cppName(type) + ") names the base " + cppName(base) +
        ", which is not registered; register the base first");
}

// Reads info.fields after add has merged the base's fields with the type's own, so an inherited
// required field yields its requirement here. That is why baseSiblings carries only sibling
// requirements: passing the base's field ones too would list them twice.
void collectRequirements(TypeInfo& info, std::vector<Requirement> baseSiblings,
                         std::vector<Requirement> ownSiblings) {
  auto onField = [&](const std::string& field) { return "\"" + info.name + "\"." + field; };
  auto checkCondition = [&](const std::string& condition, const std::string& what) {
    if (condition.empty()) return;
    const FieldDef<Component>* c = info.field(condition);
    // isSet is empty for plain values and also for state worked out by a getter, so even a bool
    // getter is refused as a condition.
    if (!c || !c->isSet)
      fatal("the requirement " + what + " depends on \"" + condition +
            "\", which is no bool, list, reference or template of the type");
  };
  info.requirements.clear();
  for (auto& f : info.fields) {
    if (!f.required) continue;
    Requirement r;
    r.field = f.name;
    r.want = f.want;
    r.when = f.requiredWhen;
    switch (f.kind) {
      case FieldKind::Reference:
        r.kind = Requirement::Kind::Reference;
        break;
      case FieldKind::Template:
        r.kind = Requirement::Kind::Template;
        break;
      case FieldKind::References:
        r.kind = Requirement::Kind::Entries;
        break;
      default:
        fatal(onField(f.name) +
              " is marked required, but only a reference, a template or a list of references "
              "can be left empty");
    }
    // A Ref member added with state() also has the kind Reference, so it passes the switch and is
    // caught here.
    if (!f.setting) fatal(onField(f.name) + " is marked required, but it is run-time state");
    checkCondition(f.requiredWhen, "on " + onField(f.name));
    info.requirements.push_back(std::move(r));
  }
  for (auto* list : {&baseSiblings, &ownSiblings})
    for (auto& r : *list) {
      checkCondition(r.when, "of \"" + info.name + "\" for " + cppName(r.want));
      info.requirements.push_back(std::move(r));
    }
}

}  // namespace detail

TypeRegistry& TypeRegistry::global() {
  static TypeRegistry registry;
  return registry;
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::find(std::type_index type) const {
  auto it = byType_.find(type);
  return it == byType_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
  std::vector<const TypeInfo*> out;
  for (auto& [n, t] : byName_) out.push_back(t.get());
  return out;
}

// Walks down while the type has no factory and exactly one direct child. If A has only B, and B
// has only C with a factory, A reads as C; if B has two children instead, the walk stops and A
// reads as B.
const std::string& TypeRegistry::levelName(const TypeInfo& type) const {
  const TypeInfo* named = &type;
  while (!named->create) {
    const TypeInfo* only = nullptr;
    int kinds = 0;
    for (auto& [n, t] : byName_)
      if (t->base == named) {
        only = t.get();
        ++kinds;
      }
    if (kinds != 1) break;
    named = only;
  }
  return named->name;
}

const FieldDef<Component>* TypeInfo::field(std::string_view n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const Operation* TypeInfo::operation(std::string_view n) const {
  for (auto& o : operations)
    if (o.name == n) return &o;
  return nullptr;
}

}  // namespace swell
