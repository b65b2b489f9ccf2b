// The collector's HTTP side: POST /v1/events into the store, GET /v1/summary and GET / out of it.
// Kept apart from main so tests run it in-process on a free port.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "event_store.h"

namespace httplib {
class Server;
}

namespace swell::collector {

/// An HTTP server over one event store.
class CollectorServer {
 public:
  /// A server answering from `store`, which must outlive it.
  explicit CollectorServer(EventStore& store);
  ~CollectorServer();
  CollectorServer(const CollectorServer&) = delete;
  CollectorServer& operator=(const CollectorServer&) = delete;

  /// Binds `host`:`port` (0 picks a free port); false with `error` when it cannot.
  bool bind(const std::string& host, int port, std::string& error);
  /// The port bound, 0 before bind.
  int port() const { return port_; }
  /// Serves on the calling thread until stop(); false when serving failed.
  bool run();
  /// Makes run() return, from any thread, and waits until it has; harmless when not running.
  void stop();

 private:
  EventStore& store_;
  std::unique_ptr<httplib::Server> http_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};
};

}  // namespace swell::collector
