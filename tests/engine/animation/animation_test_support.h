// Shared by the animation tests: an assets folder the test writes controllers and clips into, a
// scene loaded from JSON on top of it, and a component whose operations animation events call.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/animator.h"
#include "engine/objects/scene.h"
#include "support/sink.h"
#include "support/test_engine.h"

namespace swell::test {

inline Sink<std::string> g_eventCalls;

/// Writes down every operation an event calls on it, as "Object.Operation"; "Cut" also
/// destroys, at once, the component after it on the same object.
class EventSink : public Component {
 public:
  void Start() { note("Start"); }
  void Half() { note("Half"); }
  void Cut() {
    note("Cut");
    auto& all = object().components();
    for (size_t i = 0; i + 1 < all.size(); ++i)
      if (all[i].get() == this) scene().destroyImmediate(*all[i + 1]);
  }
  static void reflect(TypeBuilder<EventSink>& t) {
    t.op("Start", &EventSink::Start).op("Half", &EventSink::Half).op("Cut", &EventSink::Cut);
  }

 private:
  void note(const char* op) { g_eventCalls.push(object().name() + "." + op); }
};

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override { TypeRegistry::global().add<EventSink>("TestAnimationEventSink"); }

  /// Writes a file below the assets root ("animations/run.json").
  void write(const std::string& relative, const std::string& text) {
    writeFile(assets, relative, text);
  }
  /// Loads a scene of these objects (a JSON array), failing the test on an error.
  void load(const std::string& objects) {
    std::string error;
    ASSERT_TRUE(loadSceneText(*e, R"({"objects": )" + objects + "}", error)) << error;
  }
  /// Loads a scene that must fail, and returns the message after the scene file's name.
  std::string loadError(const std::string& objects) {
    std::string error;
    auto before = e->scene().roots();
    EXPECT_FALSE(loadSceneText(*e, R"({"objects": )" + objects + "}", error));
    EXPECT_EQ(e->scene().roots(), before);  // nothing of a broken file is instantiated
    auto at = error.find(".json: ");
    return at == std::string::npos ? error : error.substr(at + 7);
  }
  SceneObject& object(const char* path) { return *e->scene().findByPath(path); }
  Animator& animator(const char* path = "Figure") { return *object(path).getComponent<Animator>(); }
  /// `n` frames of `seconds` each.
  void frames(int n, double seconds) {
    for (int i = 0; i < n; ++i) e->frame(seconds);
  }

  TempDir dir;
  std::filesystem::path assets = dir.path / "assets";
  TestEngine e{TestEngineOptions{{assets}}};
  std::vector<std::string> calls;
  Sink<std::string>::Scope listening{g_eventCalls, calls};
};

}  // namespace swell::test
