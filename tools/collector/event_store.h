// The collector's own SQLite database: one row per distinct event id, first copy kept, so the
// uploader's repeats (at-least-once delivery) count once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "batch_parser.h"
#include "summary.h"

struct sqlite3;

namespace swell::collector {

/// What storing one batch did.
struct StoreResult {
  int64_t accepted = 0;    ///< events new to the store
  int64_t duplicates = 0;  ///< events whose id was already held (or repeated in the batch)
  std::string error;       ///< empty on success; on failure nothing of the batch is stored
  bool ok() const { return error.empty(); }
};

/// The event database; safe to use from several threads at once.
class EventStore {
 public:
  /// Opens `file`, creating it when absent; null with `error` naming the file when it cannot be
  /// opened, is damaged or belongs to something else. It never rewrites a file it refuses.
  static std::unique_ptr<EventStore> open(const std::filesystem::path& file, std::string& error);
  ~EventStore();
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  /// Stores a batch in one transaction, all or nothing; `receivedMs` is the arrival time in ms
  /// since the Unix epoch.
  StoreResult add(const std::vector<Event>& events, int64_t receivedMs);
  /// Counts the events and the level funnel; false with `error` when the database fails.
  bool summary(Summary& out, std::string& error);

 private:
  EventStore(sqlite3* db, std::filesystem::path file) : db_(db), file_(std::move(file)) {}
  sqlite3* db_;
  std::filesystem::path file_;
  std::mutex mutex_;
};

}  // namespace swell::collector
