// Where the collector keeps events: one row per distinct event id, first copy kept, so the
// uploader's repeats (at-least-once delivery) count once.
//
// EventStore is the interface every backend implements; open() picks one from the --db text.
// SQLite is the embedded one. A backend stores each batch in one transaction together with the
// counts the summary needs, bumped only for the events that were new to it, and answers
// summary() from those counts (never a scan), so reading costs the same at ten million events
// as at ten and never waits behind ingestion. Counting rules live in summary.h, shared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "batch_parser.h"
#include "summary.h"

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
  /// Opens the SQLite file `file`, creating it when absent; null with `error` naming the file
  /// when it cannot be opened, is damaged or belongs to something else. It never rewrites a
  /// file it refuses. A file from an older collector is upgraded: its counts are made once.
  /// A `file` of the form "postgresql://..." is a PostgreSQL database instead (pg_event_store.h).
  static std::unique_ptr<EventStore> open(const std::filesystem::path& file, std::string& error);
  virtual ~EventStore() = default;
  EventStore(const EventStore&) = delete;
  EventStore& operator=(const EventStore&) = delete;

  /// Stores a batch in one transaction, all or nothing, with its counts; `receivedMs` is the
  /// arrival time in ms since the Unix epoch. Returns once the batch is durable.
  virtual StoreResult add(const std::vector<Event>& events, int64_t receivedMs) = 0;
  /// The counts as kept: cheap, and never waits for a batch being stored. False with `error`
  /// when the store cannot answer.
  virtual bool summary(Summary& out, std::string& error) = 0;
  /// The counts made again from every event held, without the kept ones: slow, for checking
  /// that the kept counts are right. It does not hold ingestion up either.
  virtual bool recount(Summary& out, std::string& error) = 0;
  /// The store's settings and what it has done in this run, for the collector's dump.
  virtual nlohmann::json state() = 0;

 protected:
  EventStore() = default;
};

}  // namespace swell::collector
