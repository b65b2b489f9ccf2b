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
  bool tls = false;           ///< https:// (the port defaults to 443)
  /// Over https: the certificates trusted instead of the system's (a self-signed collector's).
  std::string caFile;
  /// Over https: the collector's certificate is not checked at all (a test's, on loopback).
  bool insecure = false;
  /// The files --write-key-file and --read-token-file name; empty: the collector's own
  /// environment variables are read instead (readLoadSecrets).
  std::string writeKeyFile, readTokenFile;
  /// Sent in X-Swell-Key with every batch, when set.
  std::string writeKey;
  /// Sent as "Authorization: Bearer" when the summary is read after the run, when set.
  std::string readToken;
  /// Batches as the game's uploader sends them: each device's install id in the envelope, and
  /// event ids as its outbox makes them (the time in ms first, then random bits), so devices'
  /// ids interleave in the store's index. Off: ids are one run a device, no install id (the
  /// cheap case of a bulk import).
  bool likeGame = false;
};

/// Reads the flags (without the program's name); false with one line naming the flag. `help`
/// is set for --help.
bool parseLoadOptions(const std::vector<std::string>& args, LoadOptions& out, bool& help,
                      std::string& error);

/// Reads the write key and the read token by the collector's rules: from the files the flags
/// named, else from SWELL_COLLECTOR_WRITE_KEY and SWELL_COLLECTOR_READ_TOKEN; false with one
/// line naming the file when one cannot be used.
bool readLoadSecrets(LoadOptions& options, std::string& error);

/// The usage line and the defaults, for --help and for an unknown flag.
extern const char* const kLoadUsage;
extern const char* const kLoadDefaults;

/// What a run did.
struct LoadResult {
  int64_t requests = 0;     ///< batches sent
  int64_t events = 0;       ///< events in them
  int64_t accepted = 0;     ///< events the collector answered as new
  int64_t duplicates = 0;   ///< events it answered as already held
  int64_t errors = 0;       ///< requests not answered 200 with every event taken, in time
  int64_t refused = 0;      ///< connections refused or dropped, and answers 429 or 503
  int64_t connections = 0;  ///< connections made (connected, and over https handshaken)
  /// Per answered request sent on a connection that was open when it was due: from when it
  /// was due (not when it could be written: a device held up by a slow connection counts the
  /// wait) to the last byte of the answer, in ms.
  std::vector<double> latencyMs;
  /// The same for the requests that were due before their connection was made (the first ones,
  /// while every device connects at once, and any after a connection was closed): they count
  /// the connect, and over https the handshake, so they are kept apart from the steady ones.
  std::vector<double> openingLatencyMs;
  /// Per connection made: from the connect to the connection ready for a request, in ms.
  std::vector<double> connectMs;
  /// The summary read after the run: the events the collector holds (every sender's), or -1
  /// when it could not be read, with `summaryError` saying why.
  int64_t collectorEvents = -1;
  std::string summaryError;
  std::string firstError;  ///< the first error seen, for the log
  double wallSeconds = 0;
};

/// Runs the devices against the collector, on the calling thread, then reads its summary.
LoadResult runLoad(const LoadOptions& options);

/// The result as the tool prints it: one figure a line ("requests 20000", ...; latencies as
/// "latency_ms p50 0.21 p90 0.40 p99 1.20 max 8.30").
std::string formatLoadResult(const LoadResult& result);

/// The `p`-th percentile (0..100, nearest rank) of `values`; 0 when empty.
double percentile(std::vector<double> values, double p);

}  // namespace swell::collector
