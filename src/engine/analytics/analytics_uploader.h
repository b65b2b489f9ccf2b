// The thread that delivers the outbox's waiting rows to the collector: batches of up to 100 rows
// and 512 KiB, oldest first, POSTed as JSON to BASE/v1/events with the device's install id.
//
// The answer decides what becomes of a batch's rows:
// - 2xx: all of them are sent.
// - A 4xx that names refused events ({"refused": [{"index", "id", "error"}, ...]}, as the
//   collector answers a batch with damaged events): those rows are marked refused with the
//   reason and never sent again, the rest of the batch is sent.
// - 413 for a batch of several rows: the batches are halved for the rest of the run, and the
//   rows go again at once.
// - Anything else (no answer, 5xx, a 4xx naming no event, such as a wrong URL's 404 or a wrong
//   write key's 401): nothing
//   is marked; the same rows go again after a back-off (0.25 s doubling to 8 s).
// After a delivery it turns the waiting rows the outbox dropped at its caps into one event
// reporting their count. It also copies the outbox's log into the database when the game asks
// (and after each delivery), so the log stays small while the collector cannot be reached.
// The main thread only ever wakes it; it never waits on the network.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "engine/util/noncopyable.h"

namespace swell {

class AnalyticsUploader : NonCopyable {
 public:
  struct Settings {
    /// The outbox's database file (made by AnalyticsOutbox).
    std::filesystem::path database;
    /// The collector's base URL, such as http://127.0.0.1:8123 (a trailing '/' is allowed).
    std::string collectorUrl;
    /// How long the destructor lets the thread deliver what waits.
    double drainSeconds = 2.0;
    /// The device's install id, sent in every batch's envelope ({"install": ..., "events":
    /// [...]}) rather than in the stored rows, so rows written before it existed go with it
    /// too; empty sends the envelope without it.
    std::string installId;
    /// The collector's write key, sent in each post's X-Swell-Key header when not empty. A
    /// collector that wants another answers 401: the rows wait, retried after the back-off,
    /// until the key is right (a build or settings with the right one).
    std::string writeKey;
  };
  /// What the thread has done so far.
  struct Stats {
    uint64_t batchesSent = 0;
    uint64_t rowsSent = 0;
    uint64_t rowsRefused = 0;
    uint64_t failures = 0;
    /// Posts answered 401 or 403: the collector wants another write key.
    uint64_t unauthorized = 0;
    /// Times the log was copied into the database.
    uint64_t checkpoints = 0;
    /// Waiting rows dropped at the outbox's caps and reported in an event.
    uint64_t droppedReported = 0;
    /// True while nothing waits and the thread sleeps until a row is written.
    bool idle = false;
  };

  static constexpr int kBatchSize = 100;
  /// A batch's body stays under this (a single larger row goes alone); the collector reads up
  /// to 1 MiB.
  static constexpr size_t kMaxBatchBytes = 512 << 10;
  static constexpr double kFirstBackoff = 0.25;
  static constexpr double kMaxBackoff = 8.0;
  /// Parameters nested deeper than this are sent as their text, which the collector refuses
  /// for that event alone; nested as deep as its limit for a whole body, they would cost the
  /// batch.
  static constexpr int kMaxParamsNesting = 16;

  /// Starts the thread; it sends what the outbox already holds at once.
  explicit AnalyticsUploader(Settings settings);
  /// Gives the thread up to drainSeconds to deliver what waits, then stops it.
  ~AnalyticsUploader();

  /// Tells the thread that a new row waits. Takes a lock only for a flag.
  void wake();
  /// Asks the thread to copy the log into the database soon, even while it waits out a
  /// back-off. Takes a lock only for a flag.
  void requestCheckpoint();
  /// A copy of the counters.
  Stats stats() const;

 private:
  using Clock = std::chrono::steady_clock;

  void run();
  bool draining() const { return draining_.load(); }
  bool pastDeadline() const;

  Settings settings_;
  std::string endpoint_;
  mutable std::mutex mutex_;
  std::condition_variable wakeUp_;
  bool pending_ = false;
  bool checkpointWanted_ = false;
  std::atomic<bool> draining_{false};
  std::atomic<Clock::rep> deadline_{0};
  Stats stats_;
  // Only the thread touches these.
  int batchLimit_ = kBatchSize;
  std::mt19937_64 ids_;
  std::thread thread_;
};

}  // namespace swell
