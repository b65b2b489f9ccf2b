// Shared by the physics tests: a component that writes down every report it hears, and a
// fixture that builds bodies and colliders and steps the engine one physics step per frame.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/objects/scene.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "support/sink.h"
#include "support/test_engine.h"

namespace swell::test {

struct Report {
  std::string receiver;  // the hearing component's object
  std::string kind;      // begin, stay, end, enter, inside, exit
  std::string other;     // the other collider's object ("" once destroyed)
  Collision collision;   // contacts only
  uint64_t frame = 0;
};

inline Sink<Report> g_reports;

/// Writes down every contact and trigger report of its object.
class Listener : public Component {
 public:
  void onContactBegin(const Collision& c) override { note("begin", c); }
  void onContactStay(const Collision& c) override { note("stay", c); }
  void onContactEnd(const Collision& c) override { note("end", c); }
  void onTriggerEnter(Collider& other) override { noteTrigger("enter", other); }
  void onTriggerStay(Collider& other) override { noteTrigger("inside", other); }
  void onTriggerExit(Collider& other) override { noteTrigger("exit", other); }

 private:
  void note(const char* kind, const Collision& c) {
    g_reports.push({object().name(), kind, c.collider ? c.collider->object().name() : "", c,
                    engine().time().frameCount});
  }
  void noteTrigger(const char* kind, Collider& other) {
    g_reports.push({object().name(),
                    kind,
                    other.alive() ? other.object().name() : "",
                    {},
                    engine().time().frameCount});
  }
};

class PhysicsTest : public ::testing::Test {
 protected:
  void SetUp() override { TypeRegistry::global().add<Listener>("TestPhysicsListener"); }

  Physics& physics() { return Physics::of(*e); }
  Scene& scene() { return e->scene(); }
  /// One frame of exactly one physics step, `n` times.
  void steps(int n) {
    for (int i = 0; i < n; ++i) e->frame(0.02);
  }

  /// An object with a box collider of `size`, and a rigid body when `mass` > 0.
  SceneObject& box(const std::string& name, Vec3 position, Vec3 size = Vec3(1.0f),
                   float mass = 1.0f, SceneObject* parent = nullptr) {
    SceneObject& o = scene().createObject(name, parent);
    o.setLocalPosition(position);
    if (mass > 0.0f) o.addComponent<Rigidbody>().setMass(mass);
    o.addComponent<BoxCollider>().setSize(size);
    return o;
  }
  /// A static floor whose top is at y = 0.
  SceneObject& floor() { return box("Floor", Vec3(0, -0.5f, 0), Vec3(40, 1, 40), 0.0f); }
  Listener& listen(SceneObject& o) { return o.addComponent<Listener>(); }
  Rigidbody& body(SceneObject& o) { return *o.getComponent<Rigidbody>(); }

  int count(const std::string& receiver, const std::string& kind) const {
    int n = 0;
    for (auto& r : reports) n += r.receiver == receiver && r.kind == kind;
    return n;
  }
  const Report* first(const std::string& receiver, const std::string& kind) const {
    for (auto& r : reports)
      if (r.receiver == receiver && r.kind == kind) return &r;
    return nullptr;
  }
  /// The kinds `receiver` heard, in order, with runs of "stay"/"inside" folded into one.
  std::vector<std::string> story(const std::string& receiver) const {
    std::vector<std::string> out;
    for (auto& r : reports) {
      if (r.receiver != receiver) continue;
      std::string line = r.kind + " " + r.other;
      if (!out.empty() && out.back() == line && (r.kind == "stay" || r.kind == "inside")) continue;
      out.push_back(line);
    }
    return out;
  }

  std::vector<Report> reports;
  TestEngine e;
  Sink<Report>::Scope listening{g_reports, reports};
};

using Lines = std::vector<std::string>;

}  // namespace swell::test
