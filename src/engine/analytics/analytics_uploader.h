// The thread that delivers the outbox's waiting rows to the collector: batches of up to 100,
// oldest first, POSTed as JSON to BASE/v1/events. A row is marked sent only after a 2xx answer;
// a failure backs off (0.25 s doubling to 8 s) and the same rows go again. The main thread only
// ever wakes it; it never waits on the network.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "engine/noncopyable.h"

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
  };
  /// What the thread has done so far.
  struct Stats {
    uint64_t batchesSent = 0;
    uint64_t rowsSent = 0;
    uint64_t failures = 0;
  };

  static constexpr int kBatchSize = 100;
  static constexpr double kFirstBackoff = 0.25;
  static constexpr double kMaxBackoff = 8.0;

  /// Starts the thread; it sends what the outbox already holds at once.
  explicit AnalyticsUploader(Settings settings);
  /// Gives the thread up to drainSeconds to deliver what waits, then stops it.
  ~AnalyticsUploader();

  /// Tells the thread that a new row waits. Takes a lock only for a flag.
  void wake();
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
  std::atomic<bool> draining_{false};
  std::atomic<Clock::rep> deadline_{0};
  Stats stats_;
  std::thread thread_;
};

}  // namespace swell
