// The collector's store at the scale of a released game.
//
// "Ingest": batches of N events (random ids, one device a batch, most of them level events)
// stored into a fresh file, each batch one durable transaction as a post makes it. Goal: at
// least 100,000 events a second. The ids begin with the time, as the outbox makes them, spread
// over the last minute's, so nearly every event of a small batch lands on a page of its own:
// the hard case for the store, where a transaction's cost is the pages it rewrites.
// "IngestOverHttp": the whole collector (its HTTP front, the parse, the store) in this process,
// fed by the load tool's devices (40 connections) faster than it stores, batches of N events:
// the events a second it stored, and the answers' p99. The load tool's ids are each device's own
// run, so a transaction touches a page or two a device: the case of a bulk import.
// "IngestWhileReading": the same with another thread reading the summary as fast as it can: the
// rate should be the same.
// "Summary" and "FunnelPage": GET /v1/summary's and GET /'s work over a store holding the given
// number of events. Goal: under 10 ms at ten million. The store is filled once per size (a
// million takes seconds); SWELL_BENCH_COLLECTOR_EVENTS=10000000 adds that size by hand, since
// filling it takes minutes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "collector_server.h"
#include "event_store.h"
#include "funnel_page.h"
#include "load_run.h"
#include "temp_folder.h"

namespace {

using namespace swell::collector;

/// Events as devices send them: a batch is one device's, ids random.
class EventMaker {
 public:
  std::vector<Event> batch(size_t n) {
    char install[33], id[33];
    std::snprintf(install, sizeof install, "%016llx%016llx", ull(random_() % kDevices), ull(7));
    std::vector<Event> out(n);
    for (auto& e : out) {
      // As the outbox makes them: the time in ms first, then random bits; devices' clocks and
      // delays spread a second's arrivals over the last minute.
      std::snprintf(id, sizeof id, "%012llx%020llx", ull(clock_ - random_() % 60000),
                    ull(random_() >> 1));
      ++clock_;
      uint64_t kind = random_() % 10;
      e.id = id;
      e.sdk = "social";
      e.name = kind < 4   ? "level_started"
               : kind < 8 ? "fb_mobile_level_achieved"
                          : "fb_mobile_activate_app";
      e.params = R"({"fb_level":)" + std::to_string(1 + random_() % 40) + "}";
      e.time = 1767225600000 + int64_t(random_() % 1000000);
      e.install = install;
    }
    return out;
  }

  void seed(uint64_t n) { random_.seed(27 + n); }

 private:
  using ull = unsigned long long;
  static constexpr uint64_t kDevices = 100000;
  std::mt19937_64 random_{27};
  uint64_t clock_ = 1767225600000;
};

std::unique_ptr<EventStore> openStore(const std::filesystem::path& file) {
  std::string error;
  auto store = EventStore::open(file, error);
  if (!store) throw std::runtime_error(error);
  return store;
}

void ingest(benchmark::State& state, bool reading) {
  swell::bench::TempFolder dir;
  auto store = openStore(dir.path / "c.db");
  EventMaker maker;
  std::atomic<bool> done{false};
  std::atomic<int64_t> reads{0};
  std::thread reader;
  if (reading)
    reader = std::thread([&] {
      Summary s;
      std::string error;
      while (!done) {
        store->summary(s, error);
        benchmark::DoNotOptimize(summaryJson(s));
        ++reads;
      }
    });
  int64_t events = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto batch = maker.batch(size_t(state.range(0)));
    state.ResumeTiming();
    StoreResult r = store->add(batch, 1);
    if (!r.ok()) state.SkipWithError(r.error.c_str());
    events += r.accepted;
  }
  done = true;
  if (reader.joinable()) reader.join();
  state.SetItemsProcessed(events);
  state.counters["events/s"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
  if (reading) state.counters["summaries"] = double(reads);
}

void BM_Ingest(benchmark::State& state) {
  ingest(state, false);
}
BENCHMARK(BM_Ingest)->Arg(100)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IngestWhileReading(benchmark::State& state) {
  ingest(state, true);
}
BENCHMARK(BM_IngestWhileReading)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

/// As the server stores them: N threads at once (one a connection), each posting batches of a
/// hundred events; the batches that meet share a transaction.
void BM_IngestPosts(benchmark::State& state) {
  swell::bench::TempFolder dir;
  auto store = openStore(dir.path / "c.db");
  int threads = int(state.range(0));
  std::vector<EventMaker> makers{size_t(threads)};
  for (int t = 0; t < threads; ++t) makers[size_t(t)].seed(uint64_t(t));
  std::atomic<int64_t> events{0};
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::vector<std::vector<Event>>> batches{size_t(threads)};
    for (int t = 0; t < threads; ++t)
      for (int b = 0; b < 10; ++b) batches[size_t(t)].push_back(makers[size_t(t)].batch(100));
    state.ResumeTiming();
    std::vector<std::thread> posting;
    for (int t = 0; t < threads; ++t)
      posting.emplace_back([&, t] {
        for (auto& batch : batches[size_t(t)]) events += store->add(batch, 1).accepted;
      });
    for (auto& t : posting) t.join();
  }
  state.SetItemsProcessed(events);
  state.counters["events/s"] = benchmark::Counter(double(events), benchmark::Counter::kIsRate);
  nlohmann::json figures = store->state();
  state.counters["batches/transaction"] =
      figures["batches"].get<double>() / figures["transactions"].get<double>();
}
BENCHMARK(BM_IngestPosts)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IngestOverHttp(benchmark::State& state) {
  swell::bench::TempFolder dir;
  auto store = openStore(dir.path / "c.db");
  CollectorServer server(*store);
  std::string error;
  if (!server.bind("127.0.0.1", 0, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::thread serving([&] { server.run(); });
  LoadOptions load;
  load.port = server.port();
  load.devices = 40;
  load.batch = int(state.range(0));
  load.rate = double(state.range(1));  // offered: about twice what the store takes
  load.seconds = 2;
  int64_t stored = 0;
  double wall = 0;
  std::vector<double> latencies;
  for (auto _ : state) {
    LoadResult r = runLoad(load);
    if (r.errors || r.refused) state.SkipWithError(r.firstError.c_str());
    stored += r.accepted;
    wall += r.wallSeconds;
    latencies.insert(latencies.end(), r.latencyMs.begin(), r.latencyMs.end());
  }
  server.stop();
  serving.join();
  state.SetItemsProcessed(stored);
  state.counters["events/s"] = double(stored) / wall;
  state.counters["p99_ms"] = percentile(latencies, 99);
  nlohmann::json figures = store->state();
  state.counters["batches/transaction"] =
      figures["batches"].get<double>() / figures["transactions"].get<double>();
}
BENCHMARK(BM_IngestOverHttp)
    ->Args({100, 50})
    ->Args({500, 20})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// A store holding `events` events, filled once per size for the whole run.
EventStore& filledStore(int64_t events) {
  struct Filled {
    swell::bench::TempFolder dir;
    std::unique_ptr<EventStore> store;
  };
  static std::map<int64_t, Filled> stores;
  auto [it, fresh] = stores.try_emplace(events);
  if (fresh) {
    it->second.store = openStore(it->second.dir.path / "c.db");
    EventMaker maker;
    for (int64_t done = 0; done < events;)
      done += it->second.store->add(maker.batch(5000), 1).accepted;
  }
  return *it->second.store;
}

void BM_Summary(benchmark::State& state) {
  EventStore& store = filledStore(state.range(0));
  Summary s;
  std::string error;
  for (auto _ : state) {
    store.summary(s, error);
    benchmark::DoNotOptimize(summaryJson(s));
  }
  state.counters["events"] = double(s.events);
}

void BM_FunnelPage(benchmark::State& state) {
  EventStore& store = filledStore(state.range(0));
  Summary s;
  std::string error;
  for (auto _ : state) {
    store.summary(s, error);
    benchmark::DoNotOptimize(funnelPage(s));
  }
  state.counters["devices"] = double(s.devices);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000000)->Unit(benchmark::kMicrosecond);
  if (const char* more = std::getenv("SWELL_BENCH_COLLECTOR_EVENTS")) b->Arg(std::atoll(more));
}
BENCHMARK(BM_Summary)->Apply(sizes);
BENCHMARK(BM_FunnelPage)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
