// The collector's database: repeats count once, a batch is all or nothing, the data stays, and a
// file that is not its own is refused untouched.
#include "event_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "support/test_engine.h"

namespace swell::collector {
namespace {

namespace fs = std::filesystem;

/// An id from a small number, so tests can name events by number.
std::string eventId(int n) {
  char buf[33];
  std::snprintf(buf, sizeof buf, "%032x", n);
  return buf;
}

Event levelEvent(int n, const std::string& name, const std::string& level) {
  return {eventId(n), "social", name, R"({"fb_level":)" + level + "}", 1000 + n};
}

std::unique_ptr<EventStore> openStore(const fs::path& file) {
  std::string error;
  auto store = EventStore::open(file, error);
  EXPECT_TRUE(store) << error;
  return store;
}

Summary summaryOf(EventStore& store) {
  Summary s;
  std::string error;
  EXPECT_TRUE(store.summary(s, error)) << error;
  return s;
}

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void execSql(const fs::path& file, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(EventStore, KeepsTheFirstCopyOfAnIdAcrossBatchesAndWithinOne) {
  test::TempDir dir;
  auto store = openStore(dir.path / "c.db");
  StoreResult first =
      store->add({levelEvent(1, "level_started", "1"), levelEvent(2, "level_started", "2"),
                  levelEvent(1, "fb_mobile_level_achieved", "1")},
                 5);
  EXPECT_TRUE(first.ok()) << first.error;
  EXPECT_EQ(first.accepted, 2);
  EXPECT_EQ(first.duplicates, 1);
  StoreResult again = store->add(
      {levelEvent(2, "level_started", "2"), levelEvent(3, "fb_mobile_level_achieved", "1")}, 6);
  EXPECT_EQ(again.accepted, 1);
  EXPECT_EQ(again.duplicates, 1);

  Summary s = summaryOf(*store);
  EXPECT_EQ(s.events, 3);
  // Event 1's second copy claimed an achievement; only the first copy (a start) counts.
  ASSERT_EQ(s.levels.size(), 2u);
  EXPECT_EQ(s.levels[0].level, 1);
  EXPECT_EQ(s.levels[0].started, 1);
  EXPECT_EQ(s.levels[0].achieved, 1);
  EXPECT_EQ(s.levels[1].level, 2);
  EXPECT_EQ(s.levels[1].started, 1);
  EXPECT_EQ(s.levels[1].achieved, 0);
}

TEST(EventStore, CountsOnlyTheSocialSdksIntegerLevelsInLevelOrder) {
  test::TempDir dir;
  auto store = openStore(dir.path / "c.db");
  ASSERT_TRUE(store
                  ->add({levelEvent(1, "level_started", "10"),
                         levelEvent(2, "fb_mobile_level_achieved", "2"),
                         levelEvent(3, "level_started", "-1"),
                         levelEvent(4, "level_started", "\"3\""),
                         levelEvent(5, "level_started", "4.5"),
                         levelEvent(6, "fb_mobile_activate_app", "1"),
                         {eventId(7), "social", "level_started", "{}", 1},
                         {eventId(8), "progression", "level_started", R"({"fb_level":1})", 1},
                         {eventId(9), "progression", "progression",
                          R"({"level":"Level","score":1,"status":1})", 1}},
                        1)
                  .ok());
  Summary s = summaryOf(*store);
  EXPECT_EQ(s.events, 9);
  ASSERT_EQ(s.levels.size(), 3u);
  EXPECT_EQ(s.levels[0].level, -1);
  EXPECT_EQ(s.levels[0].started, 1);
  EXPECT_EQ(s.levels[1].level, 2);
  EXPECT_EQ(s.levels[1].started, 0);
  EXPECT_EQ(s.levels[1].achieved, 1);
  EXPECT_EQ(s.levels[2].level, 10);
  EXPECT_EQ(s.levels[2].achieved, 0);
}

TEST(EventStore, AFailingBatchStoresNothingOfIt) {
  test::TempDir dir;
  fs::path file = dir.path / "c.db";
  openStore(file);
  // A trigger makes the database itself refuse the third event, after two went in.
  execSql(file,
          "CREATE TRIGGER refuse BEFORE INSERT ON events WHEN NEW.name = 'refused' "
          "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
  auto store = openStore(file);
  StoreResult r = store->add({levelEvent(1, "level_started", "1"),
                              levelEvent(2, "level_started", "1"), levelEvent(3, "refused", "1")},
                             1);
  EXPECT_EQ(r.error, file.string() + ": refused by the test");
  EXPECT_EQ(r.accepted, 0);
  EXPECT_EQ(summaryOf(*store).events, 0);
  // And the store goes on working afterwards.
  EXPECT_EQ(store->add({levelEvent(1, "level_started", "1")}, 1).accepted, 1);
}

TEST(EventStore, DataSurvivesReopening) {
  test::TempDir dir;
  fs::path file = dir.path / "c.db";
  openStore(file)->add({levelEvent(1, "level_started", "1")}, 1);
  auto store = openStore(file);
  EXPECT_EQ(summaryOf(*store).events, 1);
  EXPECT_EQ(store->add({levelEvent(1, "level_started", "1")}, 2).duplicates, 1);
}

TEST(EventStore, RefusesAFileThatIsNotItsOwnAndLeavesItAlone) {
  test::TempDir dir;
  fs::path garbage = dir.path / "garbage.db";
  std::ofstream(garbage) << std::string(4096, 'x');
  fs::path other = dir.path / "other.db";
  execSql(other, "CREATE TABLE outbox (id TEXT)");
  fs::path damaged = dir.path / "damaged.db";
  openStore(damaged)->add({levelEvent(1, "level_started", "1")}, 1);
  {
    // A valid header over pages of noise: the file opens, and only a check finds the damage.
    std::string bytes = bytesOf(damaged);
    ASSERT_GT(bytes.size(), 4096u);
    for (size_t i = 4096 + 8; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    std::ofstream(damaged, std::ios::binary) << bytes;
  }
  fs::create_directory(dir.path / "folder");

  struct Case {
    fs::path file;
    std::string error;
  };
  const Case cases[] = {
      {garbage, garbage.string() + ": file is not a database"},
      {other, other.string() + ": not a swell-collector database"},
      {damaged, damaged.string() + ": "},
      {dir.path / "folder", (dir.path / "folder").string() + ": not a regular file"},
      {dir.path / "missing" / "c.db", (dir.path / "missing" / "c.db").string() + ": "},
  };
  for (auto& c : cases) {
    std::string before = bytesOf(c.file), error;
    EXPECT_FALSE(EventStore::open(c.file, error)) << c.file;
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_EQ(bytesOf(c.file), before) << c.file;
  }
}

}  // namespace
}  // namespace swell::collector
