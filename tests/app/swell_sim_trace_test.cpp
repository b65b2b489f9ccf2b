// swell-sim --trace: a trace viewer's file of where each frame's time went, and nothing at all
// (nor any change to the game) without the flag.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/registration.h"
#include "engine/objects/component.h"
#include "engine/reflection/registry.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

TEST(SwellSimTrace, EveryFrameIsTracedWithTheLevelsComponentTypesAndTheDumpStaysTheSame) {
  test::TempDir dir;
  fs::path solution =
      fs::path(SWELL_TEST_FIXTURES).parent_path() / "levels" / "level_09.solution.json";
  // Level 9 has figures, whose animators run, and reports its start and win to the outbox.
  std::vector<std::string> args = {"--quiet",
                                   "--frames",
                                   "240",
                                   "--set",
                                   "CurrentLevel=" + std::to_string(test::levelNumber("level_09")),
                                   "--input",
                                   solution.string(),
                                   "--dump",
                                   "-"};
  fs::path traceFile = dir.path / "trace.json";
  std::vector<std::string> traced = args;
  traced.insert(traced.end(), {"--trace", traceFile.string()});
  test::SimRun withTrace = test::runSim(traced);
  ASSERT_EQ(withTrace.status, 0) << withTrace.err;

  // Without the flag, from an empty working folder: the same dump, and no file anywhere in it.
  fs::path cwd = dir.path / "cwd";
  fs::create_directories(cwd);
  test::SimRun without = test::runBinary(SWELL_SIM_BINARY, args, "cd '" + cwd.string() + "' && ");
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.out, withTrace.out);
  EXPECT_TRUE(fs::is_empty(cwd));

  std::string text;
  ASSERT_TRUE(readFile(traceFile, text));
  Json trace = Json::parse(text);
  const Json& events = trace["traceEvents"];
  ASSERT_TRUE(events.is_array());
  std::map<int, std::pair<double, double>> frames;  // frame: its start and end in microseconds
  for (const Json& e : events) {
    for (const char* key : {"name", "cat", "ph", "ts", "dur", "pid", "tid", "args"})
      ASSERT_TRUE(e.contains(key)) << key << " missing in " << e.dump();
    ASSERT_EQ(e["ph"], "X");
    ASSERT_GE(e["dur"].get<double>(), 0.0);
    if (e["cat"] == "frame")
      frames[e["args"]["frame"].get<int>()] = {e["ts"].get<double>(),
                                               e["ts"].get<double>() + e["dur"].get<double>()};
  }
  ASSERT_EQ(frames.size(), 240u);
  EXPECT_EQ(frames.begin()->first, 1);
  EXPECT_EQ(frames.rbegin()->first, 240);

  std::set<std::string> hookTypes, categories;
  for (const Json& e : events) {
    SCOPED_TRACE(e.dump());
    auto f = frames.find(e["args"]["frame"].get<int>());
    ASSERT_NE(f, frames.end());
    // Times are written to the nanosecond: a microsecond's thousandth of slack for rounding.
    EXPECT_GE(e["ts"].get<double>(), f->second.first - 1e-3);
    EXPECT_LE(e["ts"].get<double>() + e["dur"].get<double>(), f->second.second + 1e-3);
    categories.insert(e["cat"].get<std::string>());
    if (e["cat"] == "hook") hookTypes.insert(e["name"].get<std::string>());
  }
  for (const char* c : {"step", "hook", "physics", "routine", "animator", "outbox"})
    EXPECT_TRUE(categories.count(c)) << c;

  // Every component of the last frame that runs a per-frame hook shows up under its type.
  registerGameComponents(TypeRegistry::global());
  Json dumps = withTrace.dumps();
  const Json& last = dumps.back();
  const uint32_t everyFrame = kHookUpdate | kHookLateUpdate | kHookPhysicsStep;
  size_t checked = 0;
  for (const Json& o : last["objects"]) {
    if (!o["activeInHierarchy"].get<bool>()) continue;
    for (const Json& c : o["components"]) {
      const TypeInfo* t = TypeRegistry::global().find(c["type"].get<std::string>());
      if (!c["enabled"].get<bool>() || !t || !(t->hooks & everyFrame)) continue;
      EXPECT_TRUE(hookTypes.count(t->name)) << t->name << " of " << o["path"];
      ++checked;
    }
  }
  EXPECT_GT(checked, 5u);
}

}  // namespace
}  // namespace swell
