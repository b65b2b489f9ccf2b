// The collector's own HTTP/1.1 front: one thread waits on every connection at once (epoll) and
// reads requests whole; a few threads answer them. A kept-alive device between batches costs an
// open file and a few bytes, not a thread: thousands of them are the normal load of a released
// game, and the HTTP library's server holds a thread per connection, polling it while it waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace swell::collector {

/// A request read to the end of its body.
struct HttpRequest {
  std::string method;
  std::string target;                                        ///< as sent, query included
  std::string path;                                          ///< the target without its query
  std::vector<std::pair<std::string, std::string>> headers;  ///< names in lower case
  std::string body;
  bool chunked = false;  ///< the body came in chunks, without a length up front
  std::string remote;    ///< the client's address, as text
  /// The value of header `name` (lower case), or empty.
  std::string header(const std::string& name) const;
  bool has(const std::string& name) const;
};

/// What a handler answers.
struct HttpAnswer {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool close = false;  ///< close the connection after this answer
};

using HttpHandler = std::function<HttpAnswer(const HttpRequest&)>;

struct FrontSettings {
  int workers = 4;           ///< threads running the handler
  int backlog = 4096;        ///< the listening socket's queue (net.core.somaxconn bounds it)
  int keepAliveSeconds = 5;  ///< an idle (or stalled) connection is closed after this long
  size_t maxBodyBytes = 1 << 20;
};

/// Counters of the front, read from any thread.
struct FrontState {
  int64_t open = 0;         ///< connections open now
  int64_t connections = 0;  ///< accepted since the start
  int64_t requests = 0;     ///< answered since the start
  int64_t busy = 0;         ///< requests being answered now
  int64_t waiting = 0;      ///< requests read and waiting for a worker
  int64_t outOfFiles = 0;   ///< times accepting paused because the open-file limit was reached
  int64_t tlsFailed = 0;    ///< connections closed in a failed TLS handshake (plain HTTP included)
};

class HttpFront {
 public:
  HttpFront(HttpHandler handler, FrontSettings settings);
  ~HttpFront();
  HttpFront(const HttpFront&) = delete;
  HttpFront& operator=(const HttpFront&) = delete;

  /// Serves HTTPS with the PEM certificate (chain) and private key in these files; call before
  /// run(). False with `error` naming the file when they cannot be read or do not match.
  bool useTls(const std::string& certFile, const std::string& keyFile, std::string& error);
  bool tls() const;

  /// Binds and listens on `host`:`port` (0 picks a free port); false with `error`.
  bool bind(const std::string& host, int port, std::string& error);
  int port() const { return port_; }
  /// Serves on the calling thread until stop(); false when serving failed.
  bool run();
  /// Makes run() return, from any thread, and waits until it has; harmless when not running.
  void stop();

  const FrontSettings& settings() const { return settings_; }
  FrontState state() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  FrontSettings settings_;
  int port_ = 0;
};

}  // namespace swell::collector
