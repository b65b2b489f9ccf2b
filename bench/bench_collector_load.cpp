// Simulated devices against a collector of its own (in this process, on a free port, over a
// temporary database): the collector's latency and refusals at a crowd of kept-alive devices,
// and whether every event sent was stored once.
//
//   bench_collector_load [--devices N] [--seconds S] [--rate R] [--batch K] [--db DB]
//
// Small by default (200 devices for 5 s, a batch of 5 each second). --db stores in that SQLite
// file or postgresql:// database instead of a temporary file (the events it already holds are
// left out of the check); the store's own figures (for PostgreSQL the statements run and the
// largest group of batches one took) are printed after the run. The goal, at 2,000 devices
// each posting once a second: no request over 1 s, p99 under 50 ms, none refused. The last
// line says whether the run met it; the exit status is 1 when it did not.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "collector_server.h"
#include "load_run.h"
#include "temp_folder.h"

int main(int argc, char** argv) {
  using namespace swell::collector;
  LoadOptions options;
  options.devices = 200;
  options.seconds = 5;
  options.batch = 5;
  std::vector<std::string> args;
  std::string db;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--url") {
      std::fprintf(stderr, "bench_collector_load: --url: it runs its own collector\n");
      return 2;
    }
    if (a == "--db") {
      if (i + 1 >= argc || !*argv[i + 1]) {
        std::fprintf(stderr, "bench_collector_load: --db needs a value\n");
        return 2;
      }
      db = argv[++i];
      continue;
    }
    args.push_back(a);
  }
  bool help = false;
  std::string error;
  if (!parseLoadOptions(args, options, help, error)) {
    std::fprintf(stderr, "bench_collector_load: %s\n", error.c_str());
    return 2;
  }
  if (help) {
    std::printf(
        "usage: bench_collector_load [--devices N] [--seconds S] [--rate R] [--batch K] [--db "
        "DB]\n");
    return 0;
  }
  raiseOpenFileLimit();

  swell::bench::TempFolder folder;
  auto store =
      EventStore::open(db.empty() ? folder.path / "bench.db" : std::filesystem::path(db), error);
  Summary before;
  if (!store || !store->summary(before, error)) {
    std::fprintf(stderr, "bench_collector_load: %s\n", error.c_str());
    return 1;
  }
  CollectorServer server(*store);
  if (!server.bind("127.0.0.1", 0, error)) {
    std::fprintf(stderr, "bench_collector_load: %s\n", error.c_str());
    return 1;
  }
  std::thread serving([&] { server.run(); });
  options.port = server.port();

  std::printf("%d devices for %g s, %g batches a second of %d events\n", options.devices,
              options.seconds, options.rate, options.batch);
  LoadResult r = runLoad(options);
  std::printf("%s", formatLoadResult(r).c_str());
  Summary summary;
  bool read = store->summary(summary, error);
  std::printf("stored %lld\nserver: %s\nstore: %s\n",
              static_cast<long long>(summary.events - before.events), server.describe().c_str(),
              store->state().dump().c_str());
  server.stop();
  serving.join();
  if (!r.firstError.empty()) std::printf("first error: %s\n", r.firstError.c_str());

  // Every request counts here, the first ones on each connection too.
  std::vector<double> all = r.latencyMs;
  all.insert(all.end(), r.openingLatencyMs.begin(), r.openingLatencyMs.end());
  double p99 = percentile(all, 99), most = percentile(all, 100);
  bool met = read && r.errors == 0 && r.refused == 0 && p99 < 50 && most <= 1000 &&
             summary.events - before.events == r.events && r.accepted == r.events;
  std::printf("goal (p99 < 50 ms, none over 1 s, none refused, every event stored once): %s\n",
              met ? "met" : "NOT met");
  return met ? 0 : 1;
}
