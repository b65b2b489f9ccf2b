// swell-collector-load: many simulated devices posting analytics batches to a collector, each
// over its own kept-alive connection, and what came back.
//
//   swell-collector-load [--devices N] [--seconds S] [--rate R] [--batch K] [--url URL]
//                        [--write-key-file F] [--read-token-file F] [--ca-file F | --insecure]
//
// Prints one figure a line (requests, events, accepted, duplicates, errors, refused, latency
// percentiles, connections, the collector's event count) and exits 1 when any request failed or
// any connection was refused, 2 on a bad flag or a secret file that cannot be used.
#include <cstdio>
#include <string>
#include <vector>

#include "collector_server.h"
#include "load_run.h"

int main(int argc, char** argv) {
  using namespace swell::collector;
  LoadOptions options;
  bool help = false;
  std::string error;
  if (!parseLoadOptions(std::vector<std::string>(argv + 1, argv + argc), options, help, error)) {
    std::fprintf(stderr, "swell-collector-load: %s\n", error.c_str());
    return 2;
  }
  if (help) {
    std::printf("%s\n%s\n", kLoadUsage, kLoadDefaults);
    return 0;
  }
  if (!readLoadSecrets(options, error)) {
    std::fprintf(stderr, "swell-collector-load: %s\n", error.c_str());
    return 2;
  }
  uint64_t files = raiseOpenFileLimit();
  if (files < uint64_t(options.devices) + 16)
    std::fprintf(stderr,
                 "swell-collector-load: the open-file limit is %llu, fewer than --devices %d "
                 "needs; the rest will fail to connect\n",
                 static_cast<unsigned long long>(files), options.devices);
  std::printf(
      "swell-collector-load: %d devices for %g s, %g batches a second of %d events, to "
      "%s://%s:%d%s\n",
      options.devices, options.seconds, options.rate, options.batch, options.tls ? "https" : "http",
      options.host.c_str(), options.port, options.writeKey.empty() ? "" : " with the write key");
  std::fflush(stdout);
  LoadResult result = runLoad(options);
  std::printf("%s", formatLoadResult(result).c_str());
  if (!result.firstError.empty())
    std::fprintf(stderr, "swell-collector-load: first error: %s\n", result.firstError.c_str());
  if (!result.summaryError.empty())
    std::fprintf(stderr, "swell-collector-load: the summary could not be read: %s\n",
                 result.summaryError.c_str());
  return result.errors || result.refused ? 1 : 0;
}
