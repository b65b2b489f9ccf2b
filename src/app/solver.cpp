#include "app/solver.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <tuple>

#include "aim/enlarge_light.h"
#include "aim/ui_manager.h"
#include "app/flags.h"
#include "app/registration.h"
#include "app/sim_session.h"
#include "engine/objects/scene.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/reflection/registry.h"
#include "engine/reflection/snapshot.h"
#include "engine/render/camera.h"
#include "game/check_box.h"
#include "game/level.h"
#include "game/levels_manager.h"
#include "props/box.h"

namespace swell {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSolveFlags[] = {"--all",  "--budget", "--out",    "--plays",
                                            "--jobs", "--seed",   "--screen", "--assets"};
// The game's clock: swell-sim plays the scene's 60 frames a second, and so do the plays here.
constexpr double kFps = 60.0;

double seconds(int frames) {
  return frames / kFps;
}

SimOptions sessionOptions(const SolveOptions& o) {
  SimOptions s;
  s.quiet = true;
  s.memoryOnly = true;
  s.frames = o.horizon;
  s.screenWidth = o.screenWidth;
  s.screenHeight = o.screenHeight;
  s.assets = o.assets;
  if (!o.levelFile.empty())
    s.levelFile = o.levelFile;
  else
    s.settings = {{"CurrentLevel", o.level}};
  return s;
}

LevelsManager::State outcome(Engine& e) {
  auto* levels = e.scene().findObjectOfType<LevelsManager>();
  return levels ? levels->GameState() : LevelsManager::State::Playing;
}

/// What one look at the level before any play tells: its name, the growable objects, how many
/// levels the game has, and where the crosshair sits from the finger.
struct Probe {
  std::string name;
  std::vector<std::string> growable;
  int levelCount = 0;
  Vec2 crosshairOffset{0.0f};
  /// Ways to push a loose body into its goal zone with the level's draggable object, the
  /// shortest path first (empty when the level has nothing to drag or nothing to push).
  std::vector<Target> pushes;
};

Vec2 onScreen(Camera& cam, const SceneObject& obj, Vec2 screen) {
  Vec3 p = cam.worldToScreenPoint(obj.position(), screen);
  return {p.x, p.y};
}

/// How far an object reaches on the screen from its centre: half its larger side across the
/// view (the colliders pushed about are primitives of unit size, scaled).
float screenRadius(Camera& cam, const SceneObject& obj, Vec2 screen) {
  Vec3 s = obj.lossyScale();
  Vec3 right = cam.object().rotation() * Vec3(1.0f, 0.0f, 0.0f);
  Vec3 edge = cam.worldToScreenPoint(obj.position() + right * (0.5f * std::max(s.x, s.y)), screen);
  return glm::length(Vec2(edge.x, edge.y) - onScreen(cam, obj, screen));
}

/// Whether a body of `radius` can slide from `a` to `b` (world) without meeting a solid collider
/// other than those `ignored`: three rays, along its middle and its two sides. Cheap, and blind to
/// what the rays pass between.
bool clearPath(Engine& e, Vec3 a, Vec3 b, float radius, Vec3 viewAxis,
               const std::vector<const SceneObject*>& ignored) {
  Vec3 along = b - a;
  float length = glm::length(along);
  if (length < 1e-4f) return true;
  along /= length;
  Vec3 side = glm::cross(along, viewAxis);
  if (glm::length(side) > 1e-6f) side = glm::normalize(side) * radius;
  for (float k : {0.0f, -1.0f, 1.0f}) {
    Vec3 from = a + side * k;
    float left = length;
    for (int tries = 0; tries < 8 && left > 0.0f; ++tries) {
      auto hit =
          Physics::of(e).raycast(from, along, left, kDefaultRaycastLayers, QueryTriggers::Ignore);
      if (!hit) break;
      if (std::find(ignored.begin(), ignored.end(), hit->object.get()) == ignored.end())
        return false;
      // Past what may be crossed (a ray that starts inside a collider does not hit it).
      float step = hit->distance + 1e-3f;
      from += along * step;
      left -= step;
    }
  }
  return true;
}

/// The level's pushes: its draggable object (one carrying a Box, which follows the crosshair),
/// and a goal zone (a CheckBox asking for a tag) with the first loose body of that tag. Each
/// push goes straight, or by one or two waypoints of a coarse grid over the screen that the
/// body's path to them and on to the goal keeps clear of colliders; the shortest first.
void findPushes(Engine& e, SceneObject& root, Vec2 screen, Probe& probe) {
  SceneObject* dragged = nullptr;
  std::vector<std::pair<SceneObject*, SceneObject*>> goals;  // body, zone
  root.visit([&](SceneObject& obj) {
    if (!dragged && obj.getComponent<Box>()) dragged = &obj;
    return true;
  });
  root.visit([&](SceneObject& obj) {
    CheckBox* box = obj.getComponent<CheckBox>();
    if (!box || box->objectWithTag.empty()) return true;
    SceneObject* body = nullptr;
    root.visit([&](SceneObject& b) {
      Rigidbody* rb = b.getComponent<Rigidbody>();
      if (!body && &b != dragged && b.compareTag(box->objectWithTag) && rb &&
          !rb->effectivelyKinematic())
        body = &b;
      return true;
    });
    if (body) goals.push_back({body, &obj});
    return true;
  });
  Camera* cam = Camera::main(e.scene());
  if (!dragged || goals.empty() || !cam) return;
  // The first zone's body is the one pushed (a level of several is won by pushes one after
  // another, which this does not search); the others are loose too, and no obstacle.
  auto [body, zone] = goals.front();
  Vec3 viewAxis = cam->screenPointToRay(screen * 0.5f, screen).direction;
  Vec3 b3 = body->position();
  // A screen point's place in the world, at the body's depth.
  auto world = [&](Vec2 q) {
    CameraRay ray = cam->screenPointToRay(q, screen);
    float t = glm::dot(b3 - ray.origin, viewAxis) / glm::dot(ray.direction, viewAxis);
    return ray.origin + ray.direction * t;
  };
  float radius = 0.5f * std::max(body->lossyScale().x, body->lossyScale().y);
  std::vector<const SceneObject*> ignored = {body, dragged};
  for (auto& [b, z] : goals) ignored.push_back(b);
  auto clear = [&](Vec3 a, Vec3 c) { return clearPath(e, a, c, radius, viewAxis, ignored); };

  Vec2 from = onScreen(*cam, *body, screen), goal = onScreen(*cam, *zone, screen);
  Vec3 g3 = world(goal);
  float near = screenRadius(*cam, *body, screen) * 2.0f;
  std::vector<Vec2> points;
  std::vector<Vec3> at;
  for (int j = 1; j <= 9; ++j)
    for (int i = 0; i < 5; ++i) {
      Vec2 q(std::round(screen.x * (0.1f + 0.2f * float(i))), std::round(screen.y * 0.1f * j));
      if (glm::length(q - from) < near || glm::length(q - goal) < near) continue;
      points.push_back(q);
      at.push_back(world(q));
    }
  size_t n = points.size();
  std::vector<char> fromBody(n), toGoal(n);
  for (size_t i = 0; i < n; ++i) {
    fromBody[i] = clear(b3, at[i]);
    toGoal[i] = clear(at[i], g3);
  }
  std::vector<std::pair<float, std::vector<Vec2>>> ways;
  if (clear(b3, g3)) ways.push_back({glm::length(goal - from), {}});
  std::vector<std::pair<float, std::vector<Vec2>>> one, two;
  for (size_t i = 0; i < n; ++i)
    if (fromBody[i] && toGoal[i])
      one.push_back({glm::length(points[i] - from) + glm::length(goal - points[i]), {points[i]}});
  for (size_t i = 0; i < n; ++i) {
    if (!fromBody[i]) continue;
    for (size_t k = 0; k < n; ++k)
      if (k != i && toGoal[k] && clear(at[i], at[k]))
        two.push_back({glm::length(points[i] - from) + glm::length(points[k] - points[i]) +
                           glm::length(goal - points[k]),
                       {points[i], points[k]}});
  }
  auto cheapest = [](auto& list, size_t keep) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (list.size() > keep) list.resize(keep);
  };
  cheapest(one, 8);
  cheapest(two, 8);
  ways.insert(ways.end(), one.begin(), one.end());
  ways.insert(ways.end(), two.begin(), two.end());
  if (ways.empty()) ways.push_back({0.0f, {}});  // nothing looks clear: try it straight
  for (auto& [cost, via] : ways) {
    Target t;
    t.path = dragged->path();
    t.body = body->path();
    t.zone = zone->path();
    t.via = via;
    probe.pushes.push_back(std::move(t));
  }
}

bool probeLevel(const SolveOptions& o, Probe& probe, std::string& error) {
  SimSession s(sessionOptions(o));
  if (!s.open(error)) return false;
  Engine& e = s.engine();
  // In the Drag mechanic the crosshair rides above the finger: hold the finger still for a while
  // and see where the crosshair settles. The level's objects are read on the way (a press does
  // not change which of them carry the beam's tag).
  Vec2 finger(float(o.screenWidth / 2), float(o.screenHeight / 2));
  e.onInput = [&] {
    if (e.time().frameCount == 1) e.input().pointerPress(finger);
  };
  s.step();
  s.step();
  auto* levels = e.scene().findObjectOfType<LevelsManager>();
  auto* beam = e.scene().findObjectOfType<EnlargeLight>();
  if (!levels || !beam) {
    error = "the scene has no level manager or no beam to solve with";
    return false;
  }
  probe.levelCount = int(levels->LevelsList.size());
  if (o.levelFile.empty() && (o.level < 1 || o.level > probe.levelCount)) {
    error = "level " + std::to_string(o.level) + ": the game has levels 1 to " +
            std::to_string(probe.levelCount);
    return false;
  }
  SceneObject* root = levels->Level() ? &levels->Level()->object() : nullptr;
  if (!root) {
    error = "the level did not load";
    return false;
  }
  probe.name = root->name();
  root->visit([&](SceneObject& obj) {
    if (obj.compareTag(beam->resizableTag)) probe.growable.push_back(obj.path());
    return true;
  });
  findPushes(e, *root, Vec2(float(o.screenWidth), float(o.screenHeight)), probe);
  for (int i = 2; i < 60; ++i) s.step();
  auto* ui = e.scene().findObjectOfType<UIManager>();
  if (ui && ui->CrossHair()) {
    Vec3 c = ui->CrossHair()->position();
    probe.crosshairOffset = Vec2(c.x, c.y) - finger;
  }
  return true;
}

/// The pointer position that puts the crosshair on the target now: on a point of the object that
/// the beam's ray reaches, the nearest to the projection of its origin.
Vec2 aimAt(Engine& e, const Target& t, Vec2 offset, Vec2 screen) {
  Vec2 aim = t.point;
  if (!t.path.empty()) {
    aim = screen * 0.5f;
    SceneObject* obj = e.scene().findByPath(t.path);
    Camera* cam = Camera::main(e.scene());
    if (obj && obj->activeInHierarchy() && cam) {
      Vec3 p = cam->worldToScreenPoint(obj->position(), screen);
      if (p.z > 0.0f) aim = {p.x, p.y};
      bool found = false;
      for (float r : {0.0f, 20.0f, 40.0f, 70.0f, 100.0f, 140.0f, 190.0f, 250.0f}) {
        for (int k = 0; k < (r == 0.0f ? 1 : 12) && !found; ++k) {
          float a = float(k) * 6.2831853f / 12.0f;
          Vec2 q = aim + r * Vec2(std::cos(a), std::sin(a));
          if (q.x < 0 || q.y < 0 || q.x >= screen.x || q.y >= screen.y) continue;
          CameraRay ray = cam->screenPointToRay(q, screen);
          auto hit = Physics::of(e).raycast(ray.origin, ray.direction);
          if (hit && hit->object.get() == obj) {
            aim = q;
            found = true;
          }
        }
        if (found) break;
      }
    }
    aim -= offset;
  }
  aim.x = std::clamp(std::round(aim.x), 0.0f, screen.x - 1);
  aim.y = std::clamp(std::round(aim.y), 0.0f, screen.y - 1);
  return aim;
}

// A push's finger speeds, in pixels a frame: a finger's quick move to get behind the body, and a
// slower one pushing it, slower still as it nears where it goes, so that it does not coast on.
constexpr float kApproachSpeed = 20.0f;
constexpr float kPushSpeed = 8.0f, kPushSpeedNear = 3.0f;

float distanceToSegment(Vec2 q, Vec2 a, Vec2 b) {
  Vec2 ab = b - a;
  float t = glm::dot(ab, ab) > 0.0f ? std::clamp(glm::dot(q - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f)
                                    : 0.0f;
  return glm::length(q - (a + ab * t));
}

/// Where the finger goes this frame in a push, from `finger`: it brings the draggable object
/// round the body (never through it) to behind it as seen from where the body goes next (the
/// `stage`th waypoint, then the zone), and then pushes it there. Everything is read from the
/// frame as it is, the way a player looks before moving.
Vec2 steer(Engine& e, const Target& t, Vec2 offset, Vec2 screen, Vec2 finger, int& stage) {
  SceneObject* dragged = e.scene().findByPath(t.path);
  SceneObject* body = e.scene().findByPath(t.body);
  SceneObject* zone = e.scene().findByPath(t.zone);
  Camera* cam = Camera::main(e.scene());
  if (!dragged || !body || !zone || !cam) return finger;
  Vec2 p = onScreen(*cam, *dragged, screen), b = onScreen(*cam, *body, screen);
  float rb = screenRadius(*cam, *body, screen), rp = screenRadius(*cam, *dragged, screen);
  auto next = [&] {
    return stage < int(t.via.size()) ? t.via[size_t(stage)] : onScreen(*cam, *zone, screen);
  };
  Vec2 to = next();
  if (stage < int(t.via.size()) && glm::length(to - b) < std::max(rb, 40.0f)) {
    ++stage;
    to = next();
  }
  float left = glm::length(to - b);
  if (left < 1.0f) return finger;
  Vec2 d = (to - b) / left;
  Vec2 rel = p - b;
  float along = glm::dot(rel, d), side = rel.x * d.y - rel.y * d.x;
  float contact = rb + rp;
  Vec2 want;
  float speed = kApproachSpeed;
  if (along < -rb && along > -(contact + 40.0f) && std::abs(side) < 0.5f * rp) {
    // Behind it: push along the line to where it goes, a little into it.
    want = b - d * (contact - 30.0f);
    speed = std::clamp(left / 8.0f, kPushSpeedNear, kPushSpeed);
  } else {
    Vec2 behind = b - d * (contact + 15.0f);
    float round = rb + rp * 1.45f + 10.0f;  // clear of the body, corners and all
    float from = std::atan2(rel.y, rel.x), target = std::atan2(-d.y, -d.x);
    float turn = std::remainder(target - from, 6.2831853f);
    if (std::abs(turn) < 0.35f || distanceToSegment(b, p, behind) >= round) {
      want = behind;
    } else {
      // Round the body on a circle, a step at a time towards behind it.
      float a = from + std::clamp(turn, -0.6f, 0.6f);
      want = b + (round + 20.0f) * Vec2(std::cos(a), std::sin(a));
    }
  }
  Vec2 move = want - offset - finger;
  float length = glm::length(move);
  // Rounded to whole pixels after, so kept a little short of the speed.
  if (length > speed - 0.71f) move *= (speed - 0.71f) / length;
  Vec2 out = finger + move;
  out.x = std::clamp(std::round(out.x), 0.0f, screen.x - 1);
  out.y = std::clamp(std::round(out.y), 0.0f, screen.y - 1);
  return out;
}

/// Where a push presses: under its draggable object, so that the crosshair, which it follows,
/// stays where it is.
Vec2 pressOn(Engine& e, const Target& t, Vec2 offset, Vec2 screen) {
  SceneObject* dragged = e.scene().findByPath(t.path);
  Camera* cam = Camera::main(e.scene());
  Vec2 at = dragged && cam ? onScreen(*cam, *dragged, screen) - offset : screen * 0.5f;
  return {std::clamp(std::round(at.x), 0.0f, screen.x - 1),
          std::clamp(std::round(at.y), 0.0f, screen.y - 1)};
}

/// One thing the finger does in a play, at the start of a frame: press (at a target, or at a
/// point when `target` is -1), move to a point while held, steer a push (`target`) while held,
/// or lift.
struct Action {
  enum class Kind { Down, Move, Steer, Up };
  int frame = 0;
  Kind kind = Kind::Down;
  int target = -1;
  Vec2 point{0.0f};
  bool operator==(const Action& b) const {
    return frame == b.frame && kind == b.kind && target == b.target && point.x == b.point.x &&
           point.y == b.point.y;
  }
  bool operator<(const Action& b) const {
    return std::tie(frame, kind, target, point.x, point.y) <
           std::tie(b.frame, b.kind, b.target, b.point.x, b.point.y);
  }
};
using Actions = std::vector<Action>;

/// A plan as the finger plays it, frame by frame. A drag presses at its path's first point and
/// moves on along the path at its speed until it is lifted.
Actions actionsOf(const std::vector<Hold>& plan) {
  Actions out;
  for (const Hold& h : plan) {
    int up = h.start + h.frames;
    if (h.push) {
      out.push_back({h.start, Action::Kind::Down, h.target, Vec2(0.0f)});
      for (int f = h.start + 1; f < up; ++f)
        out.push_back({f, Action::Kind::Steer, h.target, Vec2(0.0f)});
    } else if (h.path.empty()) {
      out.push_back({h.start, Action::Kind::Down, h.target, Vec2(0.0f)});
    } else {
      out.push_back({h.start, Action::Kind::Down, -1, h.path[0]});
      Vec2 at = h.path[0];
      int frame = h.start + 1;
      for (size_t k = 1; k < h.path.size() && frame < up; ++k) {
        Vec2 to = h.path[k];
        float length = glm::length(to - at);
        int steps = std::max(1, int(std::ceil(length / float(std::max(1, h.speed)))));
        Vec2 from = at;
        for (int i = 1; i <= steps && frame < up; ++i, ++frame) {
          at = from + (to - from) * (float(i) / float(steps));
          out.push_back({frame, Action::Kind::Move, -1, Vec2(std::round(at.x), std::round(at.y))});
        }
      }
    }
    out.push_back({up, Action::Kind::Up, -1, Vec2(0.0f)});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Action& a, const Action& b) { return a.frame < b.frame; });
  return out;
}

/// Feeds a frame's actions to the engine. `events`, when given, receives the input as played.
/// A push's stage is the one thing it keeps between frames (a play forked from another carries
/// it along, as the plays are alike up to the fork).
struct Finger {
  const std::vector<Target>* targets = nullptr;
  Vec2 offset{0.0f}, screen{0.0f};
  const Action* begin = nullptr;
  const Action* end = nullptr;
  std::vector<InputEvent>* events = nullptr;
  mutable int stage = 0;

  void apply(Engine& e) const {
    for (const Action* a = begin; a != end; ++a) {
      int frame = a->frame;
      switch (a->kind) {
        case Action::Kind::Down: {
          Vec2 at = a->point;
          if (a->target >= 0) {
            const Target& t = (*targets)[size_t(a->target)];
            at = t.isPush() ? pressOn(e, t, offset, screen) : aimAt(e, t, offset, screen);
            stage = 0;
          }
          e.input().pointerPress(at);
          if (events) events->push_back({frame, InputEvent::Kind::PointerDown, at});
          break;
        }
        case Action::Kind::Steer: {
          Vec2 was = e.input().pointerPosition();
          Vec2 at = steer(e, (*targets)[size_t(a->target)], offset, screen, was, stage);
          if (at == was) break;
          e.input().pointerMove(at);
          if (events) events->push_back({frame, InputEvent::Kind::PointerMove, at});
          break;
        }
        case Action::Kind::Move:
          e.input().pointerMove(a->point);
          if (events) events->push_back({frame, InputEvent::Kind::PointerMove, a->point});
          break;
        case Action::Kind::Up:
          e.input().pointerRelease();
          if (events) events->push_back({frame, InputEvent::Kind::PointerUp});
          break;
      }
    }
  }
};

/// Steps one frame with `finger`'s actions and says whether the play has an outcome.
bool stepFrame(SimSession& s, Finger& finger, PlayResult& r, int frame) {
  Engine& e = s.engine();
  e.onInput = [&] { finger.apply(e); };
  s.step();
  r.endFrame = frame;
  LevelsManager::State st = outcome(e);
  r.won = st == LevelsManager::State::Win;
  r.lost = st == LevelsManager::State::Lose;
  return st != LevelsManager::State::Playing;
}

/// What a play ended on, for tests that compare two ways of playing: a hash of the full dump.
uint64_t fingerprint(Engine& e) {
  return std::hash<std::string>{}(snapshot(e).dump());
}

/// Plays one plan in a session of its own, loaded for it.
PlayResult playFresh(const SolveOptions& o, const std::vector<Target>& targets, Vec2 offset,
                     const Actions& actions, std::vector<InputEvent>* events) {
  PlayResult r;
  SimSession s(sessionOptions(o));
  std::string error;
  if (!s.open(error)) return r;
  Finger finger{&targets, offset, Vec2(float(o.screenWidth), float(o.screenHeight))};
  finger.events = events;
  r.ran = true;
  size_t next = 0;
  for (int f = 1; f <= o.horizon; ++f) {
    finger.begin = finger.end = actions.data() + next;
    while (next < actions.size() && actions[next].frame == f) ++next;
    finger.end = actions.data() + next;
    if (stepFrame(s, finger, r, f)) break;
  }
  if (o.fingerprint) r.fingerprint = fingerprint(s.engine());
  return r;
}

int holdFrames(const std::vector<Hold>& plan) {
  int n = 0;
  for (const Hold& h : plan) n += h.frames;
  return n;
}

/// The events as an input script written for the screen they were played on, so that it plays
/// the same on any other.
std::string scriptText(const std::vector<InputEvent>& events, int width, int height) {
  std::string out = "{\"screen\": [" + std::to_string(width) + ", " + std::to_string(height) +
                    "],\n \"events\": [\n";
  for (size_t i = 0; i < events.size(); ++i) {
    const InputEvent& ev = events[i];
    char buf[160];
    if (ev.kind == InputEvent::Kind::PointerDown || ev.kind == InputEvent::Kind::PointerMove)
      std::snprintf(buf, sizeof buf, "  {\"frame\": %d, \"pointer\": \"%s\", \"at\": [%d, %d]}",
                    ev.frame, ev.kind == InputEvent::Kind::PointerDown ? "down" : "move",
                    int(ev.at.x), int(ev.at.y));
    else
      std::snprintf(buf, sizeof buf, "  {\"frame\": %d, \"pointer\": \"up\"}", ev.frame);
    out += buf;
    out += i + 1 < events.size() ? ",\n" : "\n";
  }
  return out + "]}\n";
}

/// Plays the script from a file as swell-sim would: true when the level is won.
bool scriptWins(const SolveOptions& o, const std::string& script) {
  char tmpl[] = "/tmp/swell-solve-XXXXXX";
  int fd = ::mkstemp(tmpl);
  if (fd < 0) return false;
  bool ok = ::write(fd, script.data(), script.size()) == ssize_t(script.size());
  ::close(fd);
  if (ok) {
    SimOptions so = sessionOptions(o);
    so.inputFile = tmpl;
    SimSession s(so);
    std::string error;
    ok = s.open(error);
    if (ok) {
      s.run();
      ok = outcome(s.engine()) == LevelsManager::State::Win;
    }
  }
  ::unlink(tmpl);
  return ok;
}

int workerCount(const SolveOptions& o) {
  if (o.jobs > 0) return o.jobs;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return 1;
}

}  // namespace

std::string Target::label() const {
  if (isPush()) {
    std::string out = "push " + body + " with " + path;
    for (Vec2 q : via) out += " by " + Target{"", q}.label();
    return out + " into " + zone;
  }
  if (!path.empty()) return path;
  char buf[64];
  std::snprintf(buf, sizeof buf, "point (%d, %d)", int(point.x), int(point.y));
  return buf;
}

namespace {

/// The shared page of a batch of plays: the next group to take, the seconds of play done (each
/// play counted from its first frame, as a play of its own would run), the frames really
/// stepped, and the best winning plan so far (with `stopAtWin` plans come cheapest first, so none
/// after it need playing).
struct Shared {
  std::atomic<int64_t> next{0};
  std::atomic<int64_t> frames{0};
  std::atomic<int64_t> stepped{0};
  std::atomic<int64_t> firstWin{INT64_MAX};
};

/// One batch played as a tree: plans that press alike up to a frame share the play up to it,
/// and each way they part there goes on in a process forked from that frame's state.
class Tree {
 public:
  Tree(const SolveOptions& o, const std::vector<Target>& targets, Vec2 offset,
       const std::vector<Actions>& plans, Shared& shared, PlayResult* results, bool stopAtWin,
       int64_t frameBudget)
      : o_(o),
        plans_(plans),
        shared_(shared),
        results_(results),
        stopAtWin_(stopAtWin),
        frameBudget_(frameBudget) {
    finger_.targets = &targets;
    finger_.offset = offset;
    finger_.screen = Vec2(float(o.screenWidth), float(o.screenHeight));
    cursor_.assign(plans.size(), 0);
  }

  /// Plays `ids` on from `s`, `f` frames in, where they have pressed alike so far. Returns when
  /// each of them has its result; `s` is played on (callers fork before).
  void play(SimSession& s, int f, std::vector<int> ids) {
    PlayResult r;
    r.ran = true;
    while (true) {
      if (stopAtWin_) prune(ids);
      if (ids.empty() || spent()) return;
      int g = INT32_MAX;
      for (int id : ids)
        if (cursor_[size_t(id)] < plans_[size_t(id)].size())
          g = std::min(g, plans_[size_t(id)][cursor_[size_t(id)]].frame);
      // Up to the frame where they part, nothing is pressed: one play for all of them.
      finger_.begin = finger_.end = nullptr;
      while (f + 1 < g && f < o_.horizon) {
        ++f;
        ++shared_.stepped;
        if (stepFrame(s, finger_, r, f)) return finish(s, ids, r);
      }
      if (f >= o_.horizon) return finish(s, ids, r);
      // Frame g: the plans part by what they do in it.
      std::map<Actions, std::vector<int>> ways;
      for (int id : ids) ways[now(id, g)].push_back(id);
      auto last = std::prev(ways.end());
      for (auto it = ways.begin(); it != last; ++it) {
        if (stopAtWin_ && (prune(it->second), it->second.empty())) continue;
        if (spent()) return;
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
          playFrame(s, g, it->second, it->first);
          ::_exit(0);
        }
        if (pid < 0) {
          playAlone(it->second);
        } else {
          int status = 0;
          ::waitpid(pid, &status, 0);
        }
      }
      ids = last->second;
      const Actions& actions = last->first;
      advance(ids, actions.size());
      finger_.begin = actions.data();
      finger_.end = actions.data() + actions.size();
      ++f;
      ++shared_.stepped;
      if (stepFrame(s, finger_, r, f)) return finish(s, ids, r);
    }
  }

  /// When no process can be forked: each play in a session of its own.
  void playAlone(const std::vector<int>& ids) {
    for (int id : ids) {
      PlayResult r = playActions(size_t(id));
      shared_.frames += r.endFrame;
      results_[id] = r;
      noteWin(id, r);
    }
  }

 private:
  /// What plan `id` does in frame g (the plans of a group have done the same before it).
  Actions now(int id, int g) const {
    const Actions& p = plans_[size_t(id)];
    Actions out;
    for (size_t k = cursor_[size_t(id)]; k < p.size() && p[k].frame == g; ++k) out.push_back(p[k]);
    return out;
  }
  void advance(const std::vector<int>& ids, size_t n) {
    for (int id : ids) cursor_[size_t(id)] += n;
  }
  void playFrame(SimSession& s, int g, std::vector<int> ids, const Actions& actions) {
    advance(ids, actions.size());
    finger_.begin = actions.data();
    finger_.end = actions.data() + actions.size();
    PlayResult r;
    r.ran = true;
    ++shared_.stepped;
    if (stepFrame(s, finger_, r, g)) return finish(s, ids, r);
    play(s, g, std::move(ids));
  }
  void finish(SimSession& s, const std::vector<int>& ids, const PlayResult& r) {
    PlayResult done = r;
    if (o_.fingerprint) done.fingerprint = fingerprint(s.engine());
    for (int id : ids) {
      shared_.frames += done.endFrame;
      results_[id] = done;
      noteWin(id, done);
    }
  }
  void noteWin(int id, const PlayResult& r) {
    if (!r.won) return;
    int64_t best = shared_.firstWin.load();
    while (id < best && !shared_.firstWin.compare_exchange_weak(best, id)) {
    }
  }
  void prune(std::vector<int>& ids) const {
    int64_t best = shared_.firstWin.load();
    std::erase_if(ids, [&](int id) { return id > best; });
  }
  PlayResult playActions(size_t id);
  /// A group as large as a batch must stop inside it when the budget is spent.
  bool spent() const { return frameBudget_ > 0 && shared_.frames.load() >= frameBudget_; }

  const SolveOptions& o_;
  const std::vector<Actions>& plans_;
  Shared& shared_;
  PlayResult* results_;
  bool stopAtWin_;
  int64_t frameBudget_;
  Finger finger_;
  std::vector<size_t> cursor_;  // per plan: its next action
};

/// Plays one plan from a copy of `base` and says what the finger did, as `events`.
PlayResult playRecorded(const SolveOptions& o, SimSession& base, const std::vector<Target>& targets,
                        Vec2 offset, const Actions& actions, std::vector<InputEvent>& events) {
  struct Event {
    int frame;
    InputEvent::Kind kind;
    Vec2 at;
  };
  struct Page {
    PlayResult result;
    size_t count;
  };
  size_t room = actions.size();
  size_t bytes = sizeof(Page) + room * sizeof(Event);
  void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return playFresh(o, targets, offset, actions, &events);
  auto* page = new (mem) Page{};
  auto* out = reinterpret_cast<Event*>(static_cast<char*>(mem) + sizeof(Page));
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<InputEvent> played;
    Finger finger{&targets, offset, Vec2(float(o.screenWidth), float(o.screenHeight))};
    finger.events = &played;
    PlayResult r;
    r.ran = true;
    size_t next = 0;
    for (int f = 1; f <= o.horizon; ++f) {
      finger.begin = actions.data() + next;
      while (next < actions.size() && actions[next].frame == f) ++next;
      finger.end = actions.data() + next;
      if (stepFrame(base, finger, r, f)) break;
    }
    page->result = r;
    page->count = std::min(room, played.size());
    for (size_t i = 0; i < page->count; ++i)
      out[i] = {played[i].frame, played[i].kind, played[i].at};
    ::_exit(0);
  }
  PlayResult r;
  if (pid < 0) {
    r = playFresh(o, targets, offset, actions, &events);
  } else {
    int status = 0;
    ::waitpid(pid, &status, 0);
    r = page->result;
    for (size_t i = 0; i < page->count; ++i)
      events.push_back({out[i].frame, out[i].kind, out[i].at});
  }
  ::munmap(mem, bytes);
  return r;
}

PlayResult Tree::playActions(size_t id) {
  return playFresh(o_, *finger_.targets, finger_.offset, plans_[id], nullptr);
}

/// Plays every plan: in worker processes forked from `base` (a session loaded and not yet
/// stepped), each taking groups of plans that begin alike, or with `o.shareOpenings` off in a
/// session of its own each.
std::vector<PlayResult> playBatch(const SolveOptions& o, SimSession& base,
                                  const std::vector<Target>& targets, Vec2 offset,
                                  const std::vector<std::vector<Hold>>& holds, int64_t frameBudget,
                                  bool stopAtWin, int64_t& framesPlayed,
                                  int64_t* framesStepped = nullptr) {
  size_t n = holds.size();
  std::vector<PlayResult> out(n);
  if (n == 0) return out;
  std::vector<Actions> plans;
  plans.reserve(n);
  for (const auto& h : holds) plans.push_back(actionsOf(h));
  size_t bytes = sizeof(Shared) + n * sizeof(PlayResult);
  void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return out;
  auto* shared = new (mem) Shared;
  auto* results = reinterpret_cast<PlayResult*>(static_cast<char*>(mem) + sizeof(Shared));
  for (size_t i = 0; i < n; ++i) new (&results[i]) PlayResult;
  int workers = workerCount(o);

  // The groups the workers take: plans alike in their first actions, enough of them to keep
  // every worker busy, the earliest first so that a worker's base only ever plays on.
  std::vector<std::vector<int>> groups;
  for (size_t depth = 1; depth <= 4; ++depth) {
    std::map<Actions, std::vector<int>> byOpening;
    for (size_t i = 0; i < n; ++i) {
      const Actions& p = plans[i];
      byOpening[Actions(p.begin(), p.begin() + std::min(depth, p.size()))].push_back(int(i));
    }
    groups.clear();
    for (auto& [opening, ids] : byOpening) groups.push_back(std::move(ids));
    if (!o.shareOpenings || groups.size() >= size_t(4 * workers)) break;
  }
  if (!o.shareOpenings) {
    groups.clear();
    for (size_t i = 0; i < n; ++i) groups.push_back({int(i)});
  }
  auto firstFrame = [&](const std::vector<int>& g) {
    const Actions& p = plans[size_t(g.front())];
    return p.empty() ? INT32_MAX : p.front().frame;
  };
  std::stable_sort(groups.begin(), groups.end(),
                   [&](const auto& a, const auto& b) { return firstFrame(a) < firstFrame(b); });

  auto work = [&] {
    Tree tree(o, targets, offset, plans, *shared, results, stopAtWin, frameBudget);
    int f = 0;
    PlayResult idle;
    idle.ran = true;
    bool over = false;  // the level ended with no input at all
    Finger none{&targets, offset, Vec2(0.0f)};
    while (true) {
      int64_t i = shared->next++;
      if (i >= int64_t(groups.size())) return;
      if (frameBudget > 0 && shared->frames.load() >= frameBudget) return;
      std::vector<int>& ids = groups[size_t(i)];
      if (stopAtWin && *std::min_element(ids.begin(), ids.end()) > shared->firstWin.load())
        continue;
      if (!o.shareOpenings) {
        tree.playAlone(ids);
        continue;
      }
      int g = firstFrame(ids);
      while (!over && f + 1 < g && f < o.horizon) {
        ++f;
        ++shared->stepped;
        over = stepFrame(base, none, idle, f);
      }
      if (over || f >= o.horizon) {
        if (o.fingerprint) idle.fingerprint = fingerprint(base.engine());
        for (int id : ids) {
          results[id] = idle;
          shared->frames += idle.endFrame;
        }
        continue;
      }
      std::fflush(nullptr);
      pid_t pid = ::fork();
      if (pid == 0) {
        tree.play(base, f, ids);
        ::_exit(0);
      }
      if (pid < 0) {
        tree.playAlone(ids);
      } else {
        int status = 0;
        ::waitpid(pid, &status, 0);
      }
    }
  };
  workers = std::min<int>(workers, int(groups.size()));
  std::fflush(nullptr);
  std::vector<pid_t> pids;
  for (int w = 0; w < workers; ++w) {
    pid_t pid = ::fork();
    if (pid == 0) {
      work();
      ::_exit(0);
    }
    if (pid > 0) pids.push_back(pid);
  }
  if (pids.empty()) {
    // No process could be made: every play in a session of its own, here.
    Tree tree(o, targets, offset, plans, *shared, results, stopAtWin, frameBudget);
    for (auto& ids : groups) tree.playAlone(ids);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  framesPlayed += shared->frames.load();
  if (framesStepped) *framesStepped += shared->stepped.load();
  for (size_t i = 0; i < n; ++i) out[i] = results[i];
  shared->~Shared();
  ::munmap(mem, bytes);
  return out;
}

}  // namespace

std::vector<PlayResult> playAll(const SolveOptions& options, const std::vector<Target>& targets,
                                const std::vector<std::vector<Hold>>& plans, int64_t frameBudget,
                                int64_t& framesPlayed) {
  registerGameComponents(TypeRegistry::global());
  Probe probe;
  std::string error;
  SimSession base(sessionOptions(options));
  if (!probeLevel(options, probe, error) || !base.open(error))
    return std::vector<PlayResult>(plans.size());
  return playBatch(options, base, targets, probe.crosshairOffset, plans, frameBudget, false,
                   framesPlayed);
}

bool solveLevel(const SolveOptions& o, LevelReport& report, std::string& error) {
  auto wallStart = std::chrono::steady_clock::now();
  registerGameComponents(TypeRegistry::global());
  Probe probe;
  if (!probeLevel(o, probe, error)) return false;
  report.name = probe.name;
  Vec2 offset = probe.crosshairOffset;
  // Loaded once: every play of the level starts from a copy of it.
  SimSession base(sessionOptions(o));
  if (!base.open(error)) return false;

  // Where to hold: every growable object, then blind points on a grid over the screen, three
  // across and five up.
  std::vector<Target>& targets = report.targets;
  for (const std::string& p : probe.growable) targets.push_back({p, Vec2(0.0f)});
  size_t objects = targets.size();
  float w = float(o.screenWidth), h = float(o.screenHeight);
  std::vector<Vec2> grid;
  for (float fy : {0.1f, 0.25f, 0.5f, 0.75f, 0.9f})
    for (float fx : {0.25f, 0.5f, 0.75f}) grid.push_back({std::round(w * fx), std::round(h * fy)});
  for (Vec2 p : grid) targets.push_back({"", p});

  int64_t budget = std::max<int64_t>(1, int64_t(o.budget * kFps));
  int64_t onTop = 0;  // the random plays' frames, which the budget does not count
  auto searched = [&] { return report.framesPlayed - onTop; };
  auto spent = [&] { return searched() >= budget; };

  // One hold: every target, from a few starts, for a few lengths; the growable objects first, and
  // for each the shortest holds first.
  const int starts1[] = {2, 30, 60, 120, 180, 240};
  const int lengths1[] = {10, 20, 30, 45, 60, 90, 120, 180, 240, 300};
  std::vector<std::vector<Hold>> singles;
  for (bool blind : {false, true})
    for (int len : lengths1)
      for (int s : starts1)
        for (size_t t = 0; t < targets.size(); ++t)
          if ((t >= objects) == blind) singles.push_back({{int(t), s, len}});
  std::vector<PlayResult> single = playBatch(o, base, targets, offset, singles, budget, false,
                                             report.framesPlayed, &report.framesStepped);
  auto consider = [&](const std::vector<std::vector<Hold>>& plans,
                      const std::vector<PlayResult>& results) {
    for (size_t i = 0; i < plans.size(); ++i) {
      if (results[i].lost) report.lossSeen = true;
      if (!results[i].won) continue;
      const auto& best = report.solution;
      bool better =
          !best || plans[i].size() < best->size() ||
          (plans[i].size() == best->size() && (holdFrames(plans[i]) < holdFrames(*best) ||
                                               (holdFrames(plans[i]) == holdFrames(*best) &&
                                                results[i].endFrame < report.solutionWinFrame)));
      if (better) {
        report.solution = plans[i];
        report.solutionWinFrame = results[i].endFrame;
      }
    }
  };
  consider(singles, single);

  // Pushes, when one hold does not do and the level has something to drag and something to
  // push: the press on the draggable object, held and steered, the shortest way first. A win
  // ends the play, and the hold ends with it.
  if (!report.solution && !probe.pushes.empty() && !spent()) {
    std::vector<std::vector<Hold>> pushes;
    for (const Target& t : probe.pushes) {
      targets.push_back(t);
      Hold push{int(targets.size() - 1), 2, o.horizon - 1};
      push.push = true;
      pushes.push_back({push});
    }
    std::vector<PlayResult> pushed =
        playBatch(o, base, targets, offset, pushes, budget - searched(), true, report.framesPlayed,
                  &report.framesStepped);
    for (size_t i = 0; i < pushes.size(); ++i)
      if (pushed[i].won) pushes[i][0].frames = pushed[i].endFrame - pushes[i][0].start + 1;
    consider(pushes, pushed);
  }

  // Two holds, when one does not do: on the growable objects, the second some time after the
  // first; the plays stop at the first win, as the plans come cheapest first.
  if (!report.solution && !spent()) {
    size_t pool = objects > 0 ? objects : targets.size();
    std::vector<std::vector<Hold>> pairs;
    for (int d1 : {15, 30, 60, 120, 180})
      for (int d2 : {15, 30, 60, 120, 180})
        for (int s1 : {2, 30})
          for (int gap : {20, 60, 120, 180, 240})
            for (size_t t1 = 0; t1 < pool; ++t1)
              for (size_t t2 = 0; t2 < pool; ++t2)
                pairs.push_back({{int(t1), s1, d1}, {int(t2), s1 + d1 + gap, d2}});
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return holdFrames(a) < holdFrames(b); });
    std::vector<PlayResult> two = playBatch(o, base, targets, offset, pairs, budget - searched(),
                                            true, report.framesPlayed, &report.framesStepped);
    consider(pairs, two);
  }
  // Random plays (the model is in the README): 1 to 3 holds at uniform points of the screen.
  std::mt19937_64 rng(o.seed);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Target> randomTargets;
  std::vector<std::vector<Hold>> randoms;
  for (int p = 0; p < o.plays; ++p) {
    std::vector<Hold> plan;
    int holds = uniform(1, 3), at = uniform(1, 180);
    for (int k = 0; k < holds; ++k) {
      randomTargets.push_back(
          {"", Vec2(float(uniform(0, o.screenWidth - 1)), float(uniform(0, o.screenHeight - 1)))});
      int len = uniform(6, 120);
      plan.push_back({int(randomTargets.size() - 1), at, len});
      at += len + uniform(1, 120);
    }
    randoms.push_back(std::move(plan));
  }
  int64_t before = report.framesPlayed;
  std::vector<PlayResult> random = playBatch(o, base, randomTargets, offset, randoms, 0, false,
                                             report.framesPlayed, &report.framesStepped);
  onTop += report.framesPlayed - before;
  for (const PlayResult& r : random) {
    report.randomPlays += r.ran;
    report.randomWins += r.won;
    report.lossSeen = report.lossSeen || r.lost;
  }

  // Near a win by chance, or when the grid missed a narrow window: the winning random plays are
  // wins too, and a finer grid of starts and lengths around the cheapest finds a cheaper one.
  std::vector<std::vector<Hold>> randomWon;
  for (size_t i = 0; i < randoms.size(); ++i)
    if (random[i].won) {
      std::vector<Hold> plan = randoms[i];
      for (Hold& hold : plan) {
        targets.push_back(randomTargets[size_t(hold.target)]);
        hold.target = int(targets.size() - 1);
      }
      randomWon.push_back(std::move(plan));
    }
  if (!report.solution && !randomWon.empty() && !spent()) {
    std::vector<PlayResult> again = playBatch(o, base, targets, offset, randomWon, 0, false,
                                              report.framesPlayed, &report.framesStepped);
    consider(randomWon, again);
    if (report.solution) {
      std::vector<Hold> best = *report.solution;
      std::vector<std::vector<Hold>> finer;
      for (size_t k = 0; k < best.size(); ++k) {
        std::vector<Hold> fewer = best;
        fewer.erase(fewer.begin() + std::ptrdiff_t(k));
        if (!fewer.empty()) finer.push_back(fewer);
        for (int ds = -30; ds <= 30; ds += 6)
          for (int len = 3; len <= best[k].frames; len += 3) {
            std::vector<Hold> plan = best;
            plan[k].start = std::max(1, plan[k].start + ds);
            plan[k].frames = len;
            finer.push_back(plan);
          }
      }
      std::vector<PlayResult> tried = playBatch(o, base, targets, offset, finer, 0, false,
                                                report.framesPlayed, &report.framesStepped);
      consider(finer, tried);
    }
  }

  // Drags, when no press wins: the finger goes down on a point of the grid and moves to
  // another, then on to a third, and stays down there a second.
  if (!report.solution && !spent()) {
    std::vector<std::vector<Hold>> drags;
    auto drag = [&](std::vector<Vec2> path) {
      Hold d;
      d.start = 2;
      d.path = std::move(path);
      float length = 0.0f;
      for (size_t k = 1; k < d.path.size(); ++k) length += glm::length(d.path[k] - d.path[k - 1]);
      d.frames = int(std::ceil(length / float(d.speed))) + int(d.path.size()) + 60;
      drags.push_back({d});
    };
    for (Vec2 a : grid)
      for (Vec2 b : grid)
        if (a != b) drag({a, b});
    for (Vec2 a : grid)
      for (Vec2 b : grid)
        for (Vec2 c : grid)
          if (a != b && b != c) drag({a, b, c});
    std::vector<PlayResult> dragged =
        playBatch(o, base, targets, offset, drags, budget - searched(), true, report.framesPlayed,
                  &report.framesStepped);
    consider(drags, dragged);
  }
  report.budgetSpent = spent();

  // The solution as a script, replayed from the script as swell-sim plays it.
  if (report.solution) {
    std::vector<InputEvent> events;
    PlayResult again = playRecorded(o, base, targets, offset, actionsOf(*report.solution), events);
    // A win while the finger is down ends the play there; the script still lifts it.
    const Hold& last = report.solution->back();
    if (events.back().kind != InputEvent::Kind::PointerUp)
      events.push_back({last.start + last.frames, InputEvent::Kind::PointerUp});
    report.script = scriptText(events, o.screenWidth, o.screenHeight);
    report.solutionVerified = again.won && scriptWins(o, report.script);
  }

  // The hold windows: for each target one hold won on, every length from its earliest winning
  // start, a twentieth of a second apart.
  constexpr int kStep = 3;
  std::vector<std::vector<Hold>> sweeps;
  for (size_t t = 0; t < targets.size(); ++t) {
    int start = 0;
    for (size_t i = 0; i < singles.size() && !start; ++i)
      if (single[i].won && singles[i][0].target == int(t)) start = singles[i][0].start;
    if (!start) continue;
    report.windows.push_back({int(t), start, {}, 0, kStep});
    for (int len = kStep; len <= 300; len += kStep) sweeps.push_back({{int(t), start, len}});
  }
  std::vector<PlayResult> swept = playBatch(o, base, targets, offset, sweeps, 0, false,
                                            report.framesPlayed, &report.framesStepped);
  for (size_t i = 0; i < sweeps.size(); ++i) {
    if (swept[i].lost) report.lossSeen = true;
    for (auto& win : report.windows) {
      if (win.target != sweeps[i][0].target) continue;
      int len = sweeps[i][0].frames;
      if (len + kStep > 300) win.longest = swept[i].won ? 'W' : swept[i].lost ? 'L' : '-';
      if (!swept[i].won) continue;
      ++win.winningFrames;
      if (!win.ranges.empty() && win.ranges.back().second + kStep == len)
        win.ranges.back().second = len;
      else
        win.ranges.push_back({len, len});
    }
  }

  report.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  return true;
}

// ---- the program ----

const char* solveUsage() {
  static const std::string usage = [] {
    std::string u = flagUsage("swell-solve LEVEL|--all", kSolveFlags);
    return u + "LEVEL is a level number of the game scene or a level file.\n";
  }();
  return usage.c_str();
}

bool parseSolveOptions(const std::vector<std::string>& args, SolveOptions& o, std::string& error) {
  std::vector<std::string> flags;
  std::string level;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.rfind("-", 0) == 0) {
      flags.push_back(a);
      const Flag* f = findFlag(a);
      if (f && !f->value.empty() && i + 1 < args.size()) flags.push_back(args[++i]);
      continue;
    }
    if (!level.empty()) {
      error = "one level at a time: \"" + level + "\" and \"" + a + "\"";
      return false;
    }
    level = a;
  }
  FlagValues v;
  if (!parseFlags(flags, kSolveFlags, v, error)) return false;
  o.help = v.help;
  o.all = v.all;
  o.budget = v.budget.value_or(o.budget);
  o.out = v.out.value_or(o.out);
  o.plays = v.plays.value_or(o.plays);
  o.jobs = v.jobs.value_or(o.jobs);
  o.seed = v.seed.value_or(o.seed);
  if (v.screen) std::tie(o.screenWidth, o.screenHeight) = *v.screen;
  o.assets = v.assets.value_or(o.assets);
  if (o.help) return true;
  if (o.all == !level.empty()) {
    error = o.all ? "--all solves every level: give no LEVEL beside it"
                  : "give a LEVEL (a number or a level file) or --all";
    return false;
  }
  if (o.all && !o.out.empty()) {
    error = "--out writes one level's script: not with --all";
    return false;
  }
  if (!level.empty()) {
    bool number =
        std::all_of(level.begin(), level.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number && level.size() <= 6) {
      o.level = std::stoi(level);
    } else {
      std::error_code ec;
      if (!fs::is_regular_file(level, ec)) {
        error = level + ": not a level number, nor a level file that can be read";
        return false;
      }
      o.levelFile = level;
    }
  }
  return true;
}

namespace {

std::string windowText(const LevelReport& r, const LevelReport::Window& w) {
  char buf[96];
  std::snprintf(buf, sizeof buf, " from %.2f s:", seconds(w.start - 1));
  std::string out = r.targets[size_t(w.target)].label() + buf;
  for (size_t i = 0; i < w.ranges.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s %.2f-%.2f s", i ? "," : "", seconds(w.ranges[i].first),
                  seconds(w.ranges[i].second));
    out += buf;
  }
  std::snprintf(buf, sizeof buf, " (%.2f s of holding win; a 5 s hold %s)",
                seconds(w.winningFrames * w.step),
                w.longest == 'W'   ? "wins"
                : w.longest == 'L' ? "loses"
                                   : "is undecided at the play's end");
  return out + buf;
}

/// How a 5 s hold ended on the target with the widest window ("-" without a single-hold win;
/// "no win" when the play's 10 s end first, which the level's stillness rule turns into a loss).
const char* longestHold(const LevelReport& r) {
  const LevelReport::Window* widest = nullptr;
  for (auto& w : r.windows)
    if (!widest || w.winningFrames > widest->winningFrames) widest = &w;
  if (!widest) return "-";
  return widest->longest == 'W' ? "wins" : widest->longest == 'L' ? "loses" : "no win";
}

double widestWindow(const LevelReport& r) {
  double best = 0.0;
  for (auto& w : r.windows) best = std::max(best, seconds(w.winningFrames * w.step));
  return best;
}

std::string holdsText(const LevelReport& r) {
  std::string out;
  for (const Hold& h : *r.solution) {
    std::string where = r.targets[size_t(h.target)].label();
    if (!h.path.empty()) {
      where = "drag";
      for (size_t k = 0; k < h.path.size(); ++k)
        where += (k ? " to " : " ") + Target{"", h.path[k]}.label();
    }
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s%s from %.2f s for %.2f s", out.empty() ? "" : "; ",
                  where.c_str(), seconds(h.start - 1), seconds(h.frames));
    out += buf;
  }
  return out;
}

void printSpeed(const LevelReport& r, int workers) {
  double played = double(r.framesPlayed) / kFps;
  std::printf(
      "  plays: %.0f s of play in %.2f s on %d workers: %.0f s of play a second (%.0f s stepped, "
      "the rest shared)\n",
      played, r.wallSeconds, workers, r.wallSeconds > 0 ? played / r.wallSeconds : 0.0,
      double(r.framesStepped) / kFps);
}

}  // namespace

int runSolve(const SolveOptions& options) {
  int workers = workerCount(options);
  if (!options.all) {
    LevelReport r;
    std::string error;
    if (!solveLevel(options, r, error)) {
      std::fprintf(stderr, "swell-solve: %s\n", error.c_str());
      return 2;
    }
    std::string what =
        options.levelFile.empty() ? "level " + std::to_string(options.level) : options.levelFile;
    std::printf("%s (%s): %zu targets\n", what.c_str(), r.name.c_str(), r.targets.size());
    if (r.solution) {
      std::printf("  solution: %zu hold%s, %.2f s of holding, won at %.2f s%s: %s\n",
                  r.solution->size(), r.solution->size() == 1 ? "" : "s",
                  seconds(holdFrames(*r.solution)), seconds(r.solutionWinFrame),
                  r.solutionVerified ? "" : " (NOT won when replayed from its script)",
                  holdsText(r).c_str());
    } else {
      std::printf("  no winning script found within the budget of %.0f s of play\n",
                  options.budget);
    }
    std::printf("  random plays: %d of %d won (%.1f %%)\n", r.randomWins, r.randomPlays,
                r.randomPlays ? 100.0 * r.randomWins / r.randomPlays : 0.0);
    for (auto& w : r.windows) std::printf("  hold window: %s\n", windowText(r, w).c_str());
    std::printf("  loss: %s\n", r.lossSeen ? "possible (a play lost)" : "none seen");
    printSpeed(r, workers);
    if (r.solution && !options.out.empty()) {
      std::ofstream out(options.out, std::ios::binary);
      out << r.script;
      if (!out) {
        std::fprintf(stderr, "swell-solve: cannot write the script to %s\n", options.out.c_str());
        return 2;
      }
    }
    return r.solution && r.solutionVerified ? 0 : 1;
  }

  // Every level: the game scene says how many there are.
  SolveOptions first = options;
  first.level = 1;
  registerGameComponents(TypeRegistry::global());
  Probe probe;
  std::string error;
  if (!probeLevel(first, probe, error)) {
    std::fprintf(stderr, "swell-solve: %s\n", error.c_str());
    return 2;
  }
  std::printf("%-5s %-9s %-7s %5s %6s %7s %8s %7s %-7s %-5s %8s %7s\n", "level", "name", "targets",
              "holds", "held s", "win at", "random", "window", "5s hold", "loss", "play s",
              "play/s");
  bool allSolved = true;
  int64_t frames = 0;
  double wall = 0.0;
  for (int n = 1; n <= probe.levelCount; ++n) {
    SolveOptions o = options;
    o.level = n;
    LevelReport r;
    if (!solveLevel(o, r, error)) {
      std::fprintf(stderr, "swell-solve: level %d: %s\n", n, error.c_str());
      return 2;
    }
    bool solved = r.solution && r.solutionVerified;
    allSolved = allSolved && solved;
    frames += r.framesPlayed;
    wall += r.wallSeconds;
    char random[32];
    std::snprintf(random, sizeof random, "%.1f%%",
                  r.randomPlays ? 100.0 * r.randomWins / r.randomPlays : 0.0);
    double played = seconds(int(r.framesPlayed));
    if (solved)
      std::printf("%-5d %-9s %-7zu %5zu %6.2f %7.2f %8s %6.2fs %-7s %-5s %8.0f %7.0f\n", n,
                  r.name.c_str(), r.targets.size(), r.solution->size(),
                  seconds(holdFrames(*r.solution)), seconds(r.solutionWinFrame), random,
                  widestWindow(r), longestHold(r), r.lossSeen ? "yes" : "no", played,
                  played / r.wallSeconds);
    else
      std::printf("%-5d %-9s %-7zu %5s %6s %7s %8s %6.2fs %-7s %-5s %8.0f %7.0f\n", n,
                  r.name.c_str(), r.targets.size(), "none", "-", "-", random, widestWindow(r),
                  longestHold(r), r.lossSeen ? "yes" : "no", played, played / r.wallSeconds);
    std::fflush(stdout);
  }
  double played = double(frames) / kFps;
  std::printf("all: %.0f s of play in %.1f s on %d workers: %.0f s of play a second\n", played,
              wall, workers, wall > 0 ? played / wall : 0.0);
  return allSolved ? 0 : 1;
}

}  // namespace swell
