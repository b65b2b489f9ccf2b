// swell-collector-load's work apart from its main: many simulated devices, each one kept-alive
// connection posting a batch of events on a fixed schedule, and what the collector made of it.
// Kept in a library so the benchmark drives it in-process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swell::collector {

/// What to send, and to whom.
struct LoadOptions {
  int devices = 10;    ///< simulated devices, each with its own connection
  double seconds = 5;  ///< how long requests are sent for
  double rate = 1;     ///< batches a second per device
  int batch = 1;       ///< events per batch
  std::string host = "127.0.0.1";
  int port = 8765;
  double timeoutSeconds = 5;  ///< a request unanswered this long is an error (the uploader's)
};

/// Reads the flags (without the program's name); false with one line naming the flag. `help`
/// is set for --help.
bool parseLoadOptions(const std::vector<std::string>& args, LoadOptions& out, bool& help,
                      std::string& error);

/// The usage line and the defaults, for --help and for an unknown flag.
extern const char* const kLoadUsage;
extern const char* const kLoadDefaults;

/// What a run did.
struct LoadResult {
  int64_t requests = 0;    ///< batches sent
  int64_t events = 0;      ///< events in them
  int64_t accepted = 0;    ///< events the collector answered as new
  int64_t duplicates = 0;  ///< events it answered as already held
  int64_t errors = 0;      ///< requests not answered 200 with every event taken, in time
  int64_t refused = 0;     ///< connections refused or dropped, and answers 429 or 503
  /// Per answered request: from when it was due (not when it could be written: a device held
  /// up by a slow connection counts the wait) to the last byte of the answer, in ms.
  std::vector<double> latencyMs;
  std::string firstError;  ///< the first error seen, for the log
  double wallSeconds = 0;
};

/// Runs the devices against the collector, on the calling thread.
LoadResult runLoad(const LoadOptions& options);

/// The result as the tool prints it: one figure a line ("requests 20000", ...; latencies as
/// "latency_ms p50 0.21 p90 0.40 p99 1.20 max 8.30").
std::string formatLoadResult(const LoadResult& result);

/// The `p`-th percentile (0..100, nearest rank) of `values`; 0 when empty.
double percentile(std::vector<double> values, double p);

}  // namespace swell::collector
