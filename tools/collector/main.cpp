// swell-collector: receives the game's analytics batches over HTTP into its own SQLite database
// and shows a designer the level funnel.
//
//   swell-collector [--port N] [--db FILE] [--bind ADDR] [--workers N] [--rate-limit R]
//                   [--rate-burst B] [--read-token-file F] [--write-key-file F]
//                   [--tls-cert F --tls-key F] [--help]
//
// Once listening it prints one line, "swell-collector: listening on http://ADDR:PORT", so a
// script that asked for --port 0 learns the port. SIGINT and SIGTERM stop it with status 0.
#include <pthread.h>
#include <signal.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "collector_server.h"
#include "event_store.h"
#include "secrets.h"

namespace {

constexpr int kDefaultPort = 8765;  // kDefaults and the README say so too
/// Below this many open files the collector says so: a released game's crowd of devices, each
/// kept connected, needs thousands.
constexpr uint64_t kFilesWanted = 10000;

struct Options {
  int port = kDefaultPort;
  std::string db = "collector.db";
  std::string bind = "127.0.0.1";
  int workers = swell::collector::ServerSettings{}.workers;
  double rateLimit = 0;
  double rateBurst = swell::collector::ServerSettings{}.burstPerAddress;
  bool help = false;
  // Open to the internet: the secrets come from files (or the environment), never a flag's text.
  std::string readTokenFile, writeKeyFile, tlsCert, tlsKey;
};

constexpr const char* kUsage =
    "usage: swell-collector [--port N] [--db FILE] [--bind ADDR] [--workers N] [--rate-limit R] "
    "[--rate-burst B] [--read-token-file F] [--write-key-file F] [--tls-cert F --tls-key F]";
constexpr const char* kDefaults =
    "defaults: --port 8765 (0 picks a free port), --db collector.db, --bind 127.0.0.1, --workers "
    "as many as the machine has cores, at least 4 (threads answering requests), --rate-limit 0 "
    "(requests a second per client address; 0 is none), --rate-burst 20; no read token (else "
    "--read-token-file or SWELL_COLLECTOR_READ_TOKEN), no write key (else --write-key-file or "
    "SWELL_COLLECTOR_WRITE_KEY), plain HTTP (else --tls-cert and --tls-key)";

/// The event store the server is made with, opened after the server has bound its port: nothing
/// reaches it before run(), and opening it last means a start refused for any other reason (a
/// secret's file, the port, the certificate) never creates or touches the database.
class OpenedLast final : public swell::collector::EventStore {
 public:
  bool open(const std::string& db, std::string& error) {
    store_ = swell::collector::EventStore::open(db, error);
    return store_ != nullptr;
  }
  swell::collector::StoreResult add(const std::vector<swell::collector::Event>& events,
                                    int64_t receivedMs) override {
    return store_->add(events, receivedMs);
  }
  bool summary(swell::collector::Summary& out, std::string& error) override {
    return store_->summary(out, error);
  }
  bool recount(swell::collector::Summary& out, std::string& error) override {
    return store_->recount(out, error);
  }
  nlohmann::json state() override { return store_->state(); }

 private:
  std::unique_ptr<swell::collector::EventStore> store_;
};

/// Reads the flags; false with `error` naming the flag.
bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--help") {
      o.help = true;
      continue;
    }
    // The access flags: each takes a file name.
    if (std::string* file = flag == "--read-token-file"  ? &o.readTokenFile
                            : flag == "--write-key-file" ? &o.writeKeyFile
                            : flag == "--tls-cert"       ? &o.tlsCert
                            : flag == "--tls-key"        ? &o.tlsKey
                                                         : nullptr) {
      if (i + 1 >= argc || !*argv[i + 1]) {
        error = flag + " needs a file name";
        return false;
      }
      *file = argv[++i];
      continue;
    }
    if (flag != "--port" && flag != "--db" && flag != "--bind" && flag != "--workers" &&
        flag != "--rate-limit" && flag != "--rate-burst") {
      error = "unknown flag " + flag + "; " + kUsage;
      return false;
    }
    if (i + 1 >= argc) {
      error = flag + " needs a value";
      return false;
    }
    std::string value = argv[++i];
    if (flag == "--port") {
      char* end = nullptr;
      long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || value[0] == '-' || value[0] == '+' || port > 65535) {
        error = "--port: expected a port number from 0 to 65535, got \"" + value + "\"";
        return false;
      }
      o.port = int(port);
    } else if (flag == "--rate-limit" || flag == "--rate-burst") {
      char* end = nullptr;
      double v = std::strtod(value.c_str(), &end);
      bool limit = flag == "--rate-limit";
      if (value.empty() || *end != '\0' || !std::isdigit(static_cast<unsigned char>(value[0])) ||
          !(v >= (limit ? 0 : 1)) || v > 1e6) {
        error = flag + ": expected a number from " + (limit ? "0" : "1") + " to 1000000, got \"" +
                value + "\"";
        return false;
      }
      (limit ? o.rateLimit : o.rateBurst) = v;
    } else if (flag == "--workers") {
      char* end = nullptr;
      long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || !std::isdigit(static_cast<unsigned char>(value[0])) ||
          n < 1 || n > 1024) {
        error = "--workers: expected a whole number from 1 to 1024, got \"" + value + "\"";
        return false;
      }
      o.workers = int(n);
    } else if (value.empty()) {
      error = flag + ": expected a non-empty value";
      return false;
    } else {
      (flag == "--db" ? o.db : o.bind) = value;
    }
  }
  if (o.tlsCert.empty() != o.tlsKey.empty()) {
    error = std::string(o.tlsCert.empty() ? "--tls-key" : "--tls-cert") + " needs " +
            (o.tlsCert.empty() ? "--tls-cert" : "--tls-key") + " too";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!parseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "swell-collector: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::printf("%s\n%s\n", kUsage, kDefaults);
    return 0;
  }

  // The signals are taken by one thread of ours, never by a worker in the middle of a
  // request: blocked here, before any thread starts, and so in every thread after.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A client that goes away mid-answer is that request's problem, not the collector's end.
  signal(SIGPIPE, SIG_IGN);

  // Every connection is an open file: the soft limit (often 1,024) would turn devices away
  // long before the machine is busy.
  uint64_t files = swell::collector::raiseOpenFileLimit();
  swell::collector::ServerSettings settings;
  settings.workers = options.workers;
  settings.ratePerAddress = options.rateLimit;
  settings.burstPerAddress = options.rateBurst;
  // Who may read and post: the secrets, read before anything listens.
  {
    std::string token, key;
    if (!swell::collector::readSecret(options.readTokenFile, swell::collector::kReadTokenVariable,
                                      token, error) ||
        !swell::collector::readSecret(options.writeKeyFile, swell::collector::kWriteKeyVariable,
                                      key, error)) {
      std::fprintf(stderr, "swell-collector: %s\n", error.c_str());
      return 1;
    }
    settings.readToken = swell::collector::Secret(token);
    settings.writeKey = swell::collector::Secret(key);
    settings.tlsCert = options.tlsCert;
    settings.tlsKey = options.tlsKey;
    if (!swell::collector::isLoopback(options.bind) && token.empty())
      std::fprintf(stderr,
                   "swell-collector: warning: listening on %s without a read token: anyone who "
                   "reaches the port reads the funnel (--read-token-file or "
                   "SWELL_COLLECTOR_READ_TOKEN)\n",
                   options.bind.c_str());
  }
  // The database is opened (or created) only once everything else that can refuse the start
  // has passed: a refused start leaves the disk as it was, with no new empty collector.db.
  OpenedLast store;
  swell::collector::CollectorServer server(store, settings);
  if (!server.bind(options.bind, options.port, error) || !store.open(options.db, error)) {
    std::fprintf(stderr, "swell-collector: %s\n", error.c_str());
    return 1;
  }
  {
    // --db is an SQLite file or a postgresql:// database (pg_event_store.h). Where the events go:
    // the file, or the database's host and name (never the connection string, which may hold a
    // password).
    nlohmann::json where = store.state();
    std::string backend = where.value("backend", "");
    std::string place = where.value(backend == "sqlite" ? "file" : "database", "");
    std::fprintf(stderr, "swell-collector: storing in %s %s\n", backend.c_str(), place.c_str());
  }

  std::thread watcher([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  std::string host =
      options.bind.find(':') != std::string::npos ? "[" + options.bind + "]" : options.bind;
  std::printf("swell-collector: listening on %s://%s:%d\n",
              options.tlsCert.empty() ? "http" : "https", host.c_str(), server.port());
  std::fflush(stdout);
  std::fprintf(stderr, "swell-collector: %s, open-file limit %llu\n", server.describe().c_str(),
               static_cast<unsigned long long>(files));
  // A few files are the database's and the listener's own.
  if (files < kFilesWanted)
    std::fprintf(stderr,
                 "swell-collector: the open-file limit is %llu: about %llu devices can be "
                 "connected at once (raise the hard limit, ulimit -Hn, to serve more)\n",
                 static_cast<unsigned long long>(files),
                 static_cast<unsigned long long>(files > 32 ? files - 32 : 0));

  bool ok = server.run();
  // Wakes the watcher when the server ended by itself.
  pthread_kill(watcher.native_handle(), SIGTERM);
  watcher.join();
  // What this run stored, and how (the transactions, the batches that shared them).
  std::fprintf(stderr, "swell-collector: stopped; %s; store %s\n", server.describe().c_str(),
               store.state().dump().c_str());
  if (!ok) {
    std::fprintf(stderr, "swell-collector: serving on port %d failed\n", server.port());
    return 1;
  }
  return 0;
}
