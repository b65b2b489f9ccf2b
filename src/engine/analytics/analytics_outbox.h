// The durable outbox of analytics events: an SQLite database, analytics.db in the player's data
// folder, one row per event, written on the main thread before the SDK call returns.
//
// A row waits until the uploader (its own connection) marks it sent, once the collector has
// taken it, or refused, with the collector's reason, once the collector has said it never will.
// The outbox is bounded: past kMaxRows rows or kMaxTextBytes of their text, the oldest rows go
// (down to 1 % below the cap), sent and refused ones first in practice since they are the
// oldest; each waiting row that goes is counted in the file, and the uploader reports that
// count to the collector once delivery resumes. The write-ahead log is copied into the database
// by the uploader once it holds kUploaderCheckpointFrames pages, and by the game itself past
// kGameCheckpointFrames, so it stays small however long the collector cannot be reached.
//
// A file that cannot be opened or is not a database is left as it is: the open fails and says
// why. An outbox of an earlier version is brought up to this one in place, its rows kept.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <string_view>

#include "engine/util/noncopyable.h"

struct sqlite3;
struct sqlite3_stmt;

namespace swell {

class AnalyticsOutbox : NonCopyable {
 public:
  /// The database's file name inside the data folder.
  static constexpr const char* kFileName = "analytics.db";

  /// The states of a row (the "sent" column).
  enum State : int { kWaiting = 0, kSent = 1, kRefused = 2 };

  /// The most rows the outbox keeps.
  static constexpr int64_t kMaxRows = 10000;
  /// The most text its rows may hold together: id, sdk, name and parameters, plus 8 bytes for
  /// the time. A refused row's reason, at most kMaxReasonBytes, comes on top.
  static constexpr int64_t kMaxTextBytes = 2 << 20;
  /// The longest reason stored with a refused row.
  static constexpr size_t kMaxReasonBytes = 200;
  /// The log size, in pages, at which the game asks the uploader to copy the log into the
  /// database.
  static constexpr int kUploaderCheckpointFrames = 128;
  /// The log size, in pages, at which the game copies the log itself (SQLite's own default):
  /// without an uploader, or when the uploader fell behind. An fsync on the main thread, so
  /// rare.
  static constexpr int kGameCheckpointFrames = 1000;
  /// What a log that has been copied whole is cut back to when it starts over: about
  /// kGameCheckpointFrames pages, so that only a log grown past its schedule (by an older
  /// version of the game) is cut; cutting each time would make the file grow anew each time.
  static constexpr int64_t kLogKeepBytes = 4 << 20;
  /// What the database and its log stay under together. The rows' text, their reasons and
  /// their own overhead (about 4.3 MiB at most) in pages at worst half full, and a log of
  /// kGameCheckpointFrames pages of 4 KiB with their headers (4 MiB), with room for the pages
  /// written while it is copied.
  static constexpr int64_t kMaxFileBytes = 16 << 20;

  /// The event that reports waiting rows dropped at the cap: an app event of the social SDK
  /// with the parameter "count". The collector's funnel counts only level events.
  static constexpr const char* kDroppedEvent = "outbox_dropped";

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

  /// Writes one event in its own committed transaction, making room at the caps first. False
  /// (reason in error()) when the outbox is not open or the write failed.
  bool append(std::string_view sdk, std::string_view name, const nlohmann::json& params);

  /// Hands the copying of the log into the database to another connection (the uploader's):
  /// `ask` is called on the main thread when the log has grown to kUploaderCheckpointFrames
  /// pages. The game still copies it itself past kGameCheckpointFrames.
  void leaveCheckpointsTo(std::function<void()> ask);

  /// Events written and waiting rows dropped at the caps by this connection in this run.
  int64_t written() const { return written_; }
  int64_t dropped() const { return dropped_; }

  /// A new event id: 32 lowercase hex characters.
  std::string newId();

  /// SQL for a row's size as the caps count it.
  static constexpr const char* kRowBytesSql =
      "(length(CAST(id AS BLOB)) + length(CAST(sdk AS BLOB)) + length(CAST(name AS BLOB)) + "
      "length(CAST(params AS BLOB)) + 8)";

 private:
  bool fail(const std::string& what);
  bool prepareSchema(sqlite3* db, std::string& why);
  bool makeRoom(int64_t& count, int64_t& bytes, int64_t& dropped);
  static int onLogCommit(void* self, sqlite3* db, const char* name, int frames);

  std::filesystem::path dataDir_;
  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* range_ = nullptr;
  sqlite3_stmt* oldest_ = nullptr;
  sqlite3_stmt* dropUpTo_ = nullptr;
  sqlite3_stmt* countDropped_ = nullptr;
  bool tried_ = false;
  std::string error_;
  // The rows and their text as the caps count them, read at open and kept up to date by this
  // connection: the uploader's reports of drops (a row of a few dozen bytes each time delivery
  // resumes) are counted when the outbox next makes room, or at the next open.
  int64_t rows_ = 0;
  int64_t bytes_ = 0;
  int64_t written_ = 0;
  int64_t dropped_ = 0;
  std::function<void()> askForCheckpoint_;
  int askedAtFrames_ = 0;
  // Ids come from the machine's entropy, never from the game's seeded random numbers: a
  // replayed run must draw the same game numbers whatever analytics did.
  std::mt19937_64 ids_;
};

/// A new event id: 32 lowercase hex characters, the time in ms and then 80 bits from `random`.
std::string newEventId(std::mt19937_64& random);
/// A generator of event ids seeded from the machine's entropy.
std::mt19937_64 seededEventIds();
/// An event's time: milliseconds since the Unix epoch, by the wall clock.
int64_t eventTimeNow();

}  // namespace swell
