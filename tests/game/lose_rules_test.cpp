// The lose rules and the lose panel, played in the headless game: small levels of one box (tried
// as the only level of the shipped game scene) and the shipped fight levels left alone.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

/// The fields of the first component `type` in a snapshot, at any depth, or null.
Json fieldsOf(const Json& snapshot, const std::string& type) {
  Json found;
  std::function<void(const Json&)> walk = [&](const Json& objects) {
    for (const Json& o : objects) {
      for (const Json& c : o["components"])
        if (c["type"] == type && found.is_null()) found = c["fields"];
      if (o.contains("children")) walk(o["children"]);
    }
  };
  walk(snapshot["objects"]);
  return found;
}

/// A level of one box starting at `height` (tag `tag`) above a floor at 0, or no floor, with a
/// goal that never fills (or none, which wins at once) and `rules` beside its Level.
std::string boxLevel(const std::string& rules, float height, bool floor, bool goal = true,
                     const std::string& tag = "Untagged") {
  std::string s = R"({"name": "Test Level", "components": [{"type": "Level", "TriggerObject": true,
      "checkBoxes": [)" +
                  std::string(goal ? R"({"ref": "zone"})" : "") + "]}" +
                  (rules.empty() ? "" : ", " + rules) + R"(], "children": [
      {"id": "zone", "name": "Goal", "components": [{"type": "CheckBox"}]},
      {"id": "box", "name": "Box", "tag": ")" +
                  tag + R"(", "position": [0, )" + std::to_string(height) + R"(, 0],
       "components": [{"type": "Rigidbody", "mass": 1}, {"type": "BoxCollider"}]})";
  if (floor)
    s += R"(, {"name": "Floor", "position": [0, -0.5, 0], "scale": [20, 1, 20],
       "components": [{"type": "BoxCollider"}]})";
  return s + "]}";
}

struct Played {
  test::SimRun run;
  /// The snapshot after each frame asked for, in order, then the last.
  std::vector<Json> at;
};

/// Plays `level` (a level file's text) for `frames` frames with input `events`, dumping after
/// each of `dumpAt`.
Played playLevelText(const std::string& level, int frames, const std::vector<int>& dumpAt,
                     const std::string& events = "[]") {
  test::TempDir dir;
  fs::path file = test::writeFile(dir.path, "level.json", level);
  fs::path input = test::writeFile(dir.path, "input.json", R"({"events": )" + events + "}");
  std::string list;
  for (int f : dumpAt) list += (list.empty() ? "" : ",") + std::to_string(f);
  Played p;
  std::vector<std::string> args = {
      "--quiet", "--level-file", file.string(), "--frames", std::to_string(frames),
      "--input", input.string(), "--dump",      "-"};
  if (!list.empty()) args.insert(args.end(), {"--dump-at", list});
  p.run = test::runSim(args);
  EXPECT_EQ(p.run.status, 0) << p.run.err;
  Json d = p.run.dumps();
  if (d.is_array())
    for (const Json& s : d) p.at.push_back(s);
  return p;
}

std::string stateOf(const Json& snapshot) {
  return fieldsOf(snapshot, "LevelsManager")["gameState"].get<std::string>();
}

int lossesLogged(const Json& snapshot) {
  int n = 0;
  for (const Json& line : snapshot["log"])
    if (line.get<std::string>().find(": level lost: ") != std::string::npos) ++n;
  return n;
}

// A box dropped with no floor: a height rule loses once it is below the height, a bounds rule once
// it leaves the box, not before; a level won at its first frame is never lost by the fall.
TEST(LoseOnFall, LosesOnceTheObjectIsBelowTheHeightOrOutsideTheBoundsNeverAfterAWin) {
  struct Case {
    const char* name;
    std::string rule;
    bool goal;
    int before, after;  // frames at which the level is still in play, and lost
    const char* state;  // at the end
  };
  // Falling from 3 m, the box is at 2 m after 0.45 s (frame 27) and at 0 after 0.78 s (frame 47).
  const Case cases[] = {
      {"height", R"({"type": "LoseOnFall", "objects": [{"ref": "box"}], "useMinHeight": true,
                     "minHeight": 0})",
       true, 44, 50, "Lose"},
      {"bounds", R"({"type": "LoseOnFall", "objects": [{"ref": "box"}], "useBounds": true,
                     "boundsMin": [-1, 2, -1], "boundsMax": [1, 4, 1]})",
       true, 24, 30, "Lose"},
      {"won first", R"({"type": "LoseOnFall", "objects": [{"ref": "box"}], "useMinHeight": true,
                        "minHeight": 0})",
       false, 44, 50, "Win"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Played p = playLevelText(boxLevel(c.rule, 3.0f, false, c.goal), 120, {c.before, c.after});
    ASSERT_EQ(p.at.size(), 3u);
    EXPECT_EQ(stateOf(p.at[0]), c.goal ? "Playing" : "Win");
    EXPECT_EQ(stateOf(p.at[1]), c.state);
    EXPECT_EQ(stateOf(p.at[2]), c.state);
    Json rule = fieldsOf(p.at[2], "LoseOnFall");
    EXPECT_EQ(rule["fired"], c.goal);
    EXPECT_EQ(rule["lostBy"], c.goal ? "Box" : "");
    EXPECT_EQ(lossesLogged(p.at[2]), c.goal ? 1 : 0);
  }
}

// A box dropped 4 m onto a floor lands after 0.9 s; with a 1 s rule the level is lost about a
// second after it has come to rest, not a second after the start. A finger held keeps it in play;
// an ignored tag leaves only the clock.
TEST(LoseWhenStill, LosesTheSetTimeAfterTheLastMoveOrHold) {
  const std::string rule = R"({"type": "LoseWhenStill", "delay": 1)";
  struct Case {
    const char* name;
    std::string rule, tag, events;
    int before, after;
  };
  const Case cases[] = {
      {"falling then resting", rule + "}", "Untagged", "[]", 100, 150},
      {"held until frame 200", rule + "}", "Untagged",
       R"([{"frame": 5, "pointer": "down", "at": [540, 2200]}, {"frame": 200, "pointer": "up"}])",
       250, 275},
      {"ignored while falling", rule + R"(, "ignoredTags": ["Shot"]})", "Shot", "[]", 55, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Played p = playLevelText(boxLevel(c.rule, 4.0f, true, true, c.tag), 300, {c.before, c.after},
                             c.events);
    ASSERT_EQ(p.at.size(), 3u);
    EXPECT_EQ(stateOf(p.at[0]), "Playing");
    EXPECT_EQ(stateOf(p.at[1]), "Lose");
    EXPECT_EQ(lossesLogged(p.at[2]), 1);
  }
}

// A level that nothing moves in and that is won at its first frame is never lost by stillness.
TEST(LoseWhenStill, NeverLosesAWonLevel) {
  Played p = playLevelText(
      boxLevel(R"({"type": "LoseWhenStill", "delay": 0.5})", 0.5f, true, false), 120, {});
  ASSERT_EQ(p.at.size(), 1u);
  EXPECT_EQ(stateOf(p.at[0]), "Win");
  EXPECT_EQ(fieldsOf(p.at[0], "LoseWhenStill")["fired"], false);
}

// Left alone, the runner of level 26 and the brawler of level 32 die; the level is lost in the
// very frame the death is marked, and was in play the frame before.
TEST(LoseOnDeath, LosesInTheFrameTheWatchedCharacterDies) {
  struct Case {
    const char* file;
    const char* type;
  };
  for (const Case& c : {Case{"level_26", "Player"}, Case{"level_32", "HyperCasualController"}}) {
    SCOPED_TRACE(c.file);
    auto play = [&](int from, int to, int step) {
      std::string list;
      for (int f = from; f <= to; f += step) list += (list.empty() ? "" : ",") + std::to_string(f);
      test::SimRun r = test::runSim({"--quiet", "--frames", std::to_string(to), "--set",
                                     "CurrentLevel=" + std::to_string(test::levelNumber(c.file)),
                                     "--dump-at", list, "--dump", "-"});
      EXPECT_EQ(r.status, 0) << r.err;
      return r.dumps();
    };
    // Every 20 frames to find the death, then every frame of those 20: the run is the same.
    Json coarse = play(20, 600, 20);
    int found = 0;
    for (const Json& s : coarse)
      if (!found && fieldsOf(s, c.type)["isDead"] == true) found = s["frame"].get<int>();
    ASSERT_GT(found, 20);
    Json d = play(found - 20, found, 1);
    std::optional<size_t> death;
    for (size_t i = 0; i < d.size() && !death; ++i)
      if (fieldsOf(d[i], c.type)["isDead"] == true) death = i;
    ASSERT_TRUE(death.has_value());
    ASSERT_GT(*death, 0u);
    EXPECT_EQ(stateOf(d[*death - 1]), "Playing");
    EXPECT_EQ(stateOf(d[*death]), "Lose");
    EXPECT_EQ(fieldsOf(d.back(), "LoseOnDeath")["fired"], true);
    EXPECT_EQ(lossesLogged(d.back()), 1);
  }
}

// The panel of a lost level shows after its beat (0.8 s), the beam stays off however long the
// finger is down, and a tap on the retry restarts the level: in play again, the panel gone.
TEST(LosePanel, ShowsAfterTheBeatAndItsRetryRestartsTheLevel) {
  // Lost at frame 47 (see above); the finger is held over the box from frame 40 to 150.
  std::string level = boxLevel(R"({"type": "LoseOnFall", "objects": [{"ref": "box"}],
                                   "useMinHeight": true, "minHeight": 0})",
                               3.0f, false);
  // The retry's middle on the 1080x2340 screen: the screen's middle, 60 pixels down.
  std::string events = R"([{"frame": 40, "pointer": "down", "at": [540, 900]},
      {"frame": 150, "pointer": "up"},
      {"frame": 160, "pointer": "down", "at": [540, 1110]}, {"frame": 162, "pointer": "up"}])";
  Played p = playLevelText(level, 164, {50, 90, 110, 159}, events);
  ASSERT_EQ(p.at.size(), 5u);
  Json lost = p.at[0], beat = p.at[1], shown = p.at[2], beforeRetry = p.at[3], after = p.at[4];
  EXPECT_EQ(stateOf(lost), "Lose");
  EXPECT_EQ(fieldsOf(lost, "LosePanel")["shown"], false);
  EXPECT_EQ(fieldsOf(beat, "LosePanel")["shown"], false);  // 0.72 s after the loss
  EXPECT_EQ(fieldsOf(shown, "LosePanel")["shown"], true);
  EXPECT_EQ(fieldsOf(beforeRetry, "LosePanel")["shown"], true);
  for (const Json* s : {&lost, &shown}) {
    EXPECT_EQ(fieldsOf(*s, "EnlargeLight")["isShooting"], false);
    EXPECT_EQ(fieldsOf(*s, "EnlargeLight")["chargingProgress"], 0.0);
  }

  EXPECT_EQ(stateOf(after), "Playing");
  EXPECT_EQ(fieldsOf(after, "LosePanel")["shown"], false);
  EXPECT_EQ(fieldsOf(after, "LoseOnFall")["fired"], false);  // a fresh copy of the level
  int starts = 0;
  for (const Json& e : after["analytics"])
    if (e.value("name", "") == "level_started") ++starts;
  EXPECT_EQ(starts, 2);
}

}  // namespace
}  // namespace swell
