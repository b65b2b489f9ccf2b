// A database read the way another program reads it while the game writes: opened read-only for
// the length of one look, waiting out a writer's lock, every column as text.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace swell::test {

class ReadOnlyDb {
 public:
  explicit ReadOnlyDb(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
    }
    if (db_) sqlite3_busy_timeout(db_, 2000);
  }
  ~ReadOnlyDb() { sqlite3_close(db_); }
  ReadOnlyDb(const ReadOnlyDb&) = delete;
  ReadOnlyDb& operator=(const ReadOnlyDb&) = delete;

  /// Calls `row` with each row's columns as text; false when the query fails (a missing file,
  /// a table not made yet).
  template <class F>
  bool each(const std::string& sql, F&& row) {
    if (!db_) return false;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return false;
    int rc;
    std::vector<std::string> columns;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      columns.clear();
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        auto* text = sqlite3_column_text(st, c);
        columns.push_back(text ? reinterpret_cast<const char*>(text) : "");
      }
      row(columns);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE;
  }
  /// The answer of a one-value query, or "" when it fails.
  std::string one(const std::string& sql) {
    std::string out;
    each(sql, [&](const std::vector<std::string>& c) { out = c.at(0); });
    return out;
  }
  /// The answer of a one-number query, or -1 when it fails or is not a number.
  int64_t number(const std::string& sql) {
    std::string s = one(sql);
    return s.empty() || s.find_first_not_of("-0123456789") != std::string::npos ? -1
                                                                                : std::stoll(s);
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace swell::test
