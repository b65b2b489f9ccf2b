// A collector in the test's own process: its store in a temporary folder, its server on a free
// loopback port, run on a thread of its own until the object goes.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "collector_server.h"
#include "event_store.h"
#include "support/test_collector.h"
#include "support/test_engine.h"

namespace swell::test {

struct InProcessCollector {
  explicit InProcessCollector(collector::ServerSettings settings = {}) {
    std::string error;
    store = collector::EventStore::open(dir.path / "c.db", error);
    if (!store) throw std::runtime_error(error);
    server = std::make_unique<collector::CollectorServer>(*store, std::move(settings));
    if (!server->bind("127.0.0.1", 0, error)) throw std::runtime_error(error);
    thread = std::thread([this] { server->run(); });
  }
  ~InProcessCollector() {
    server->stop();
    thread.join();
  }
  InProcessCollector(const InProcessCollector&) = delete;
  InProcessCollector& operator=(const InProcessCollector&) = delete;

  std::string url(const char* scheme = "http") const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(server->port());
  }
  /// The events the store holds, -1 when its summary cannot be read.
  int64_t events() {
    collector::Summary s;
    std::string error;
    return store->summary(s, error) ? s.events : -1;
  }

  TempDir dir;
  std::unique_ptr<collector::EventStore> store;
  std::unique_ptr<collector::CollectorServer> server;
  std::thread thread;
};

/// `settings` serving HTTPS with a self-signed certificate for 127.0.0.1 made in `certs`; false
/// when the openssl program to make it is missing.
inline bool withTestCertificate(const TempDir& certs, collector::ServerSettings& settings) {
  if (!makeCertificate(certs.path)) return false;
  settings.tlsCert = (certs.path / "cert.pem").string();
  settings.tlsKey = (certs.path / "key.pem").string();
  return true;
}

}  // namespace swell::test
