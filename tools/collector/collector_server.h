// The collector's HTTP side: POST /v1/events into the store, GET /v1/summary and GET / out of it.
// Kept apart from main so tests run it in-process on a free port.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "event_store.h"

namespace httplib {
class Server;
}

namespace swell::collector {

/// How many connections the server takes at once.
struct ServerSettings {
  /// Threads serving connections, started as connections arrive. A kept-alive connection holds
  /// one while it stays open (the uploader's stays open between batches), so this bounds the
  /// devices served at once; a connection beyond it waits for a thread.
  int workers = 4096;
  /// Connections the system queues before the server accepts them (the system's own maximum,
  /// net.core.somaxconn, bounds it).
  int backlog = 4096;
};

/// What the server is doing now.
struct ServerState {
  int64_t workers = 0;      ///< threads started
  int64_t busy = 0;         ///< of them, serving a connection
  int64_t waiting = 0;      ///< connections accepted and waiting for a thread
  int64_t connections = 0;  ///< connections accepted since the start
};

/// An HTTP server over one event store.
class CollectorServer {
 public:
  /// A server answering from `store`, which must outlive it.
  explicit CollectorServer(EventStore& store, ServerSettings settings = {});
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

  const ServerSettings& settings() const { return settings_; }
  ServerState state() const;
  /// The settings and the state as one log line.
  std::string describe() const;

  /// Counters the connection threads keep; shared with them.
  struct Counters {
    std::atomic<int64_t> workers{0}, busy{0}, waiting{0}, connections{0};
  };

 private:
  EventStore& store_;
  ServerSettings settings_;
  std::shared_ptr<Counters> counters_ = std::make_shared<Counters>();
  int listenSocket_ = -1;
  std::unique_ptr<httplib::Server> http_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> running_{false};
};

/// Raises this process's soft limit of open files to its hard limit (each connection is one);
/// the soft limit now in force.
uint64_t raiseOpenFileLimit();

}  // namespace swell::collector
