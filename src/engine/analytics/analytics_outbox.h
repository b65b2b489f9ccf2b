// The durable outbox of analytics events: an SQLite database, analytics.db in the player's data
// folder, one row per event, written on the main thread before the SDK call returns.
//
// Rows are never deleted here; the uploader (its own connection) marks them sent once the
// collector has taken them. A file that cannot be opened or is not a database is left as it is:
// the open fails and says why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>

#include "engine/noncopyable.h"

struct sqlite3;
struct sqlite3_stmt;

namespace swell {

class AnalyticsOutbox : NonCopyable {
 public:
  /// The database's file name inside the data folder.
  static constexpr const char* kFileName = "analytics.db";

  /// An outbox in `dataDir`; an empty folder keeps the events in memory for this run only.
  explicit AnalyticsOutbox(std::filesystem::path dataDir);
  ~AnalyticsOutbox();

  /// Opens the database, once: later calls give the first answer. False with the reason in
  /// error(); nothing on disk is removed or rewritten then.
  bool open();
  /// Whether open() succeeded.
  bool isOpen() const { return db_ != nullptr; }
  /// Why the last open or write failed, naming the file.
  const std::string& error() const { return error_; }
  /// The database file; empty for an outbox in memory.
  const std::filesystem::path& file() const { return file_; }

  /// Writes one event in its own committed transaction. False (reason in error()) when the
  /// outbox is not open or the write failed.
  bool append(std::string_view sdk, std::string_view name, const nlohmann::json& params);

  /// Stops this connection from copying the log into the database file now and then (an fsync
  /// on the main thread); the uploader's connection does it instead.
  void leaveCheckpointsToOthers();

  /// A new event id: 32 lowercase hex characters.
  std::string newId();

 private:
  bool fail(const std::string& what);

  std::filesystem::path dataDir_;
  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  bool tried_ = false;
  std::string error_;
  // Ids come from the machine's entropy, never from the game's seeded random numbers: a
  // replayed run must draw the same game numbers whatever analytics did.
  std::mt19937_64 ids_;
};

}  // namespace swell
