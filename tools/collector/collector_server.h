// The collector's HTTP side: POST /v1/events into the store, GET /v1/summary and GET / out of it.
// Kept apart from main so tests run it in-process on a free port.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "event_store.h"
#include "http_front.h"
#include "secrets.h"

namespace swell::collector {

/// How the server takes its connections.
struct ServerSettings {
  /// Threads answering requests. Connections wait without one (any number, up to the open-file
  /// limit); a request holds one while it is answered, mostly waiting for the store.
  int workers = int(std::max(4u, std::thread::hardware_concurrency()));
  /// Connections the system queues before the server accepts them (the system's own maximum,
  /// net.core.somaxconn, bounds it).
  int backlog = 4096;
  /// A connection idle this long is closed (the uploader opens another when it next sends).
  int keepAliveSeconds = 5;
  /// Requests a second each client address may make, on average; 0 for no limit. Beyond it a
  /// request is answered 429 with a Retry-After, so one client cannot flood the store.
  double ratePerAddress = 0;
  /// How many requests an address may make at once before the rate applies.
  double burstPerAddress = 20;
  /// Addresses whose buckets are remembered, bounding the table however many addresses a flood
  /// comes from; past it the longest unseen are forgotten (and start again with a full burst).
  size_t addressesKept = 100000;
  /// Set: GET / and GET /v1/summary need "Authorization: Bearer TOKEN", else 401.
  Secret readToken;
  /// Set: POST /v1/events needs the game's key in "X-Swell-Key", else 401.
  Secret writeKey;
  /// Both set: HTTPS with this PEM certificate (chain) and private key.
  std::string tlsCert, tlsKey;
};

/// The header a batch carries the game's write key in.
inline constexpr const char* kWriteKeyHeader = "X-Swell-Key";

/// An HTTP server over one event store.
class CollectorServer {
 public:
  /// A server answering from `store`, which must outlive it.
  explicit CollectorServer(EventStore& store, ServerSettings settings = {});
  ~CollectorServer();
  CollectorServer(const CollectorServer&) = delete;
  CollectorServer& operator=(const CollectorServer&) = delete;

  /// Binds `host`:`port` (0 picks a free port), loading the TLS certificate when the settings
  /// name one; false with `error` when it cannot.
  bool bind(const std::string& host, int port, std::string& error);
  /// The port bound, 0 before bind.
  int port() const;
  /// Serves on the calling thread until stop(); false when serving failed.
  bool run();
  /// Makes run() return, from any thread, and waits until it has; harmless when not running.
  void stop();

  const ServerSettings& settings() const { return settings_; }
  FrontState state() const;
  /// The settings and the state as one log line.
  std::string describe() const;

 private:
  HttpAnswer route(const HttpRequest& req);
  HttpAnswer postEvents(const HttpRequest& req);

  /// Whether `address` may make a request now; else the seconds until it may.
  bool admit(const std::string& address, int& retryAfter);

  EventStore& store_;
  ServerSettings settings_;
  std::unique_ptr<HttpFront> front_;
  /// Each address's bucket of requests: how many it holds and when it was last filled.
  struct Bucket {
    double tokens = 0;
    std::chrono::steady_clock::time_point filled;
  };
  mutable std::mutex bucketsMutex_;
  std::unordered_map<std::string, Bucket> buckets_, olderBuckets_;

 public:
  /// How many addresses the rate limit remembers now.
  size_t addressesHeld() const;
  std::atomic<int64_t> limited_{0};
  std::atomic<int64_t> unauthorized_{0};
};

/// Raises this process's soft limit of open files to its hard limit (each connection is one);
/// the soft limit now in force.
uint64_t raiseOpenFileLimit();

}  // namespace swell::collector
