// The settings store: defaults, atomic replacement, and recovery from a file it cannot read.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "engine/data/settings_store.h"
#include "engine/util/log.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::string s;
  readFile(p, s);
  return s;
}

TEST(SettingsStore, ValuesPersistAcrossRunsAndEveryWriteLeavesAWholeFile) {
  test::TempDir dir;
  fs::path file = dir.path / "settings.json";
  Log log;
  log.setEcho(false);
  {
    SettingsStore s(file, log);
    EXPECT_EQ(s.getInt("CurrentLevel", 1), 1);
    s.setInt("CurrentLevel", 4);
    // After each write the file on disk is complete and no temporary is left beside it.
    EXPECT_EQ(nlohmann::json::parse(slurp(file))["CurrentLevel"], 4);
    EXPECT_FALSE(fs::exists(dir.path / "settings.json.tmp"));
    s.setInt("MusicPreference", 0);
  }
  SettingsStore again(file, log);
  EXPECT_EQ(again.getInt("CurrentLevel", 1), 4);
  EXPECT_EQ(again.getInt("MusicPreference", 1), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST(SettingsStore, AnUnreadableFileIsKeptAsideAndDefaultsServe) {
  struct Case {
    const char* name;
    const char* contents;
    const char* problem;
  };
  const Case cases[] = {
      {"truncated", "{\"CurrentLevel\": 3", "is not valid JSON"},
      {"not an object", "[1, 2]", "/: expected an object of integers"},
      {"not an integer", "{\"CurrentLevel\": \"three\"}",
       "/CurrentLevel: expected a 32-bit integer"},
      {"too large", "{\"CurrentLevel\": 99999999999}", "/CurrentLevel: expected a 32-bit integer"},
      {"beyond any number", "{\"CurrentLevel\": 1e999}", "is not valid JSON"},
      {"not a number", "{\"CurrentLevel\": NaN}", "is not valid JSON"},
      // Keys are read in order: the good one comes first and must not survive the bad one.
      {"a valid key before the bad one", "{\"CurrentLevel\": 5, \"SoundPreference\": \"loud\"}",
       "/SoundPreference: expected a 32-bit integer"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    fs::path file = dir.path / "settings.json";
    std::ofstream(file) << c.contents;
    Log log;
    log.setEcho(false);
    SettingsStore s(file, log);
    EXPECT_EQ(s.getInt("CurrentLevel", 1), 1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "settings: " + file.string() + ": " + c.problem + "; kept as " +
                                  file.string() + ".corrupt, using defaults");
    EXPECT_TRUE(s.values().empty());  // every key at its default, as the log says
    EXPECT_EQ(slurp(dir.path / "settings.json.corrupt"), c.contents);  // nothing lost
    // The first save writes what this run set, and nothing read from the broken file.
    s.setInt("MusicPreference", 0);
    EXPECT_EQ(SettingsStore(file, log).values(), (decltype(s.values()){{"MusicPreference", 0}}));
    EXPECT_EQ(slurp(dir.path / "settings.json.corrupt"), c.contents);
  }
}

TEST(SettingsStore, ASecondCorruptFileDoesNotOverwriteTheFirst) {
  test::TempDir dir;
  fs::path file = dir.path / "settings.json";
  Log log;
  log.setEcho(false);
  std::ofstream(file) << "first";
  { SettingsStore s(file, log); }
  std::ofstream(file) << "second";
  { SettingsStore s(file, log); }
  EXPECT_EQ(slurp(dir.path / "settings.json.corrupt"), "first");
  EXPECT_EQ(slurp(dir.path / "settings.json.corrupt-2"), "second");
}

TEST(SettingsStore, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
  test::TempDir dir;
  fs::path file = dir.path / "settings.json";
  const std::string old = "{\"CurrentLevel\": 7}";
  std::ofstream(file) << old;
  Log log;
  log.setEcho(false);
  SettingsStore s(file, log);
  {
    // The disk fills up a few bytes into the write: the process may not grow any file further.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = 8;
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    s.setInt("CurrentLevel", 8);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_EQ(slurp(file), old);
  EXPECT_FALSE(fs::exists(dir.path / "settings.json.tmp"));
  EXPECT_EQ(SettingsStore(file, log).getInt("CurrentLevel", 1), 7);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("cannot be written"), std::string::npos);
}

TEST(SettingsStore, AFailedWriteIsReportedAndTheValueKeptForTheRun) {
  test::TempDir dir;
  fs::path blocker = dir.path / "not-a-folder";
  std::ofstream(blocker) << "x";
  Log log;
  log.setEcho(false);
  SettingsStore s(blocker / "settings.json", log);
  s.setInt("CurrentLevel", 3);
  EXPECT_EQ(s.getInt("CurrentLevel", 1), 3);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("cannot be written"), std::string::npos);
}

}  // namespace
}  // namespace swell
