// The physics layer's cost: a pile of 2,000 dynamic boxes on a floor, stepped through our layer
// (the physics system's step, as the frame loop calls it: transforms in, Bullet's step, poses
// out, contact reports) and the same world built directly in Bullet, in the same run; then one
// nearest-hit ray cast into the pile those steps leave, through our layer and bare.
// Goal: our step within 1.10x of bare Bullet's (the "ours_vs_bare" counter of BM_PileStep).
//
// The two piles run the same 500 steps (10 s: the fall, the pile-up, the settling) side by side,
// a step of one and then a step of the other, so that whatever else the machine is doing weighs
// on both alike; the counters give each one's mean step time over the whole story.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/frame/engine.h"
#include "engine/physics/box_collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"

namespace {

constexpr int kBoxes = 2000;
constexpr int kSteps = 500;
constexpr float kStep = 0.02f;

struct Placed {
  swell::Vec3 position;
  swell::Quat rotation;
};

/// 2,000 unit boxes in a 20 × 20 × 5 block above the floor, each a little turned and shifted so
/// that the block collapses into a pile rather than landing as a wall.
std::vector<Placed> pileLayout() {
  std::vector<Placed> out;
  uint32_t seed = 12345;
  auto jitter = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24) - 0.5f;
  };
  for (int i = 0; i < kBoxes; ++i) {
    int x = i % 20, z = (i / 20) % 20, layer = i / 400;
    swell::Vec3 p(float(x) * 1.3f - 12.35f + jitter() * 0.2f, 2.0f + float(layer) * 1.6f,
                  float(z) * 1.3f - 12.35f + jitter() * 0.2f);
    out.push_back(
        {p, swell::fromEulerDegrees({jitter() * 40.0f, jitter() * 90.0f, jitter() * 40.0f})});
  }
  return out;
}

/// Rays into the settled pile: straight down onto it and slanting in from the sides.
std::vector<std::pair<swell::Vec3, swell::Vec3>> probeRays() {
  std::vector<std::pair<swell::Vec3, swell::Vec3>> rays;
  for (int i = 0; i < 64; ++i) {
    float a = float(i) * 0.39f;
    if (i % 2)
      rays.push_back({{std::cos(a) * 10.0f, 40.0f, std::sin(a) * 10.0f}, {0, -1, 0}});
    else
      rays.push_back(
          {{std::cos(a) * 60.0f, 3.0f, std::sin(a) * 60.0f}, {-std::cos(a), -0.02f, -std::sin(a)}});
  }
  return rays;
}

// Angular drag 0.05 of our layer as Bullet's own damping, so both piles settle alike: Bullet
// multiplies by (1 - d)^dt, we by 1 / (1 + drag dt).
const float kBulletAngularDamping = 1.0f - std::pow(1.0f / (1.0f + 0.05f * kStep), 1.0f / kStep);

struct BareBullet {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  BareBullet() {
    world.setGravity(btVector3(0, -9.81f, 0));
    shapes.push_back(std::make_unique<btBoxShape>(btVector3(50, 0.5f, 50)));
    btRigidBody::btRigidBodyConstructionInfo floorInfo(0, nullptr, shapes.back().get());
    floorInfo.m_startWorldTransform.setOrigin(btVector3(0, -0.5f, 0));
    bodies.push_back(std::make_unique<btRigidBody>(floorInfo));
    world.addRigidBody(bodies.back().get());
    for (const Placed& p : pileLayout()) {
      shapes.push_back(std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f)));
      btVector3 inertia;
      shapes.back()->calculateLocalInertia(1.0f, inertia);
      btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, shapes.back().get(), inertia);
      info.m_startWorldTransform =
          btTransform(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w),
                      btVector3(p.position.x, p.position.y, p.position.z));
      bodies.push_back(std::make_unique<btRigidBody>(info));
      bodies.back()->setSleepingThresholds(0.1f, 0.1f);
      bodies.back()->setDamping(0.0f, kBulletAngularDamping);
      world.addRigidBody(bodies.back().get());
    }
  }
  ~BareBullet() {
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
};

struct OurPile {
  swell::Engine engine{[] {
    swell::EngineOptions o;
    o.echoLog = false;
    return o;
  }()};

  OurPile() {
    swell::Scene& s = engine.scene();
    swell::SceneObject& floor = s.createObject("Floor");
    floor.setLocalPosition({0, -0.5f, 0});
    floor.addComponent<swell::BoxCollider>().setSize({100, 1, 100});
    int i = 0;
    for (const Placed& p : pileLayout()) {
      swell::SceneObject& o = s.createObject("Box " + std::to_string(i++));
      o.setLocalPosition(p.position);
      o.setLocalRotation(p.rotation);
      o.addComponent<swell::Rigidbody>();
      o.addComponent<swell::BoxCollider>();
    }
  }
};

void BM_PileStep(benchmark::State& state) {
  BareBullet bare;
  OurPile ours;
  swell::Physics& physics = swell::Physics::of(ours.engine);
  using Clock = std::chrono::steady_clock;
  Clock::duration bareTime{}, ourTime{};
  for (auto _ : state) {
    auto t0 = Clock::now();
    bare.world.stepSimulation(kStep, 0, kStep);
    auto t1 = Clock::now();
    physics.physicsStep(kStep);
    auto t2 = Clock::now();
    bareTime += t1 - t0;
    ourTime += t2 - t1;
  }
  double n = double(state.iterations());
  double bareMs = std::chrono::duration<double, std::milli>(bareTime).count() / n;
  double ourMs = std::chrono::duration<double, std::milli>(ourTime).count() / n;
  state.counters["bare_ms"] = bareMs;
  state.counters["ours_ms"] = ourMs;
  state.counters["ours_vs_bare"] = ourMs / bareMs;
  int bareAwake = 0, ourAwake = 0;
  for (auto& b : bare.bodies) bareAwake += b->isActive() && !b->isStaticObject();
  ours.engine.scene().visit([&](swell::SceneObject& o) {
    if (auto* rb = o.getComponent<swell::Rigidbody>()) ourAwake += !rb->isSleeping();
    return true;
  });
  state.counters["bare_awake"] = bareAwake;
  state.counters["ours_awake"] = ourAwake;
}

// The piles after their 500 steps, for the ray casts, built once: the benchmark library calls a
// benchmark several times while it picks an iteration count.
BareBullet& settledBare() {
  static std::unique_ptr<BareBullet> bare = [] {
    auto b = std::make_unique<BareBullet>();
    for (int i = 0; i < kSteps; ++i) b->world.stepSimulation(kStep, 0, kStep);
    return b;
  }();
  return *bare;
}

OurPile& settledOurs() {
  static std::unique_ptr<OurPile> pile = [] {
    auto p = std::make_unique<OurPile>();
    for (int i = 0; i < kSteps; ++i) p->engine.frame(kStep);
    return p;
  }();
  return *pile;
}

// One nearest-hit ray, ours then bare, over 64 rays into the pile: down onto it and slanting in
// from the sides. Ours runs against the default layer mask with the scene's trigger setting.
void BM_Raycast(benchmark::State& state) {
  BareBullet& bare = settledBare();
  swell::Physics& physics = swell::Physics::of(settledOurs().engine);
  auto rays = probeRays();
  using Clock = std::chrono::steady_clock;
  Clock::duration bareTime{}, ourTime{};
  size_t i = 0, ourHits = 0, bareHits = 0;
  for (auto _ : state) {
    auto& [o, d] = rays[i++ % rays.size()];
    auto t0 = Clock::now();
    auto hit = physics.raycast(o, d);
    benchmark::DoNotOptimize(hit);
    auto t1 = Clock::now();
    btVector3 from(o.x, o.y, o.z), to = from + btVector3(d.x, d.y, d.z) * 200.0f;
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    bare.world.rayTest(from, to, cb);
    auto t2 = Clock::now();
    ourTime += t1 - t0;
    bareTime += t2 - t1;
    ourHits += hit.has_value();
    bareHits += cb.hasHit();
  }
  double n = double(state.iterations());
  state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ourTime).count() / n;
  state.counters["bare_us"] = std::chrono::duration<double, std::micro>(bareTime).count() / n;
  state.counters["ours_hits"] = double(ourHits) / n;
  state.counters["bare_hits"] = double(bareHits) / n;
}

}  // namespace

BENCHMARK(BM_PileStep)->Iterations(kSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raycast)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
