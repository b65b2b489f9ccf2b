#include "http_front.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace swell::collector {

std::string HttpRequest::header(const std::string& name) const {
  for (const auto& [n, v] : headers)
    if (n == name) return v;
  return "";
}

bool HttpRequest::has(const std::string& name) const {
  for (const auto& h : headers)
    if (h.first == name) return true;
  return false;
}

namespace {

using FrontClock = std::chrono::steady_clock;

constexpr size_t kMaxHeadBytes = 8192;

const char* reasonOf(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

std::string lower(std::string s) {
  for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

/// What reading a request out of a connection's bytes came to.
struct Parsed {
  enum Kind { More, Done, Fail } kind = More;
  HttpRequest request;
  size_t consumed = 0;           ///< bytes of the buffer the request took (Done)
  bool keepAlive = true;         ///< the client keeps the connection (Done)
  bool expectsContinue = false;  ///< headers are in, the body is awaited, 100 is asked for
  int status = 0;                ///< the error's status (Fail)
  std::string error;             ///< its message (Fail)
};

Parsed failWith(int status, std::string error) {
  Parsed p;
  p.kind = Parsed::Fail;
  p.status = status;
  p.error = std::move(error);
  return p;
}

/// Reads one request from the front of `in`: needs more bytes, a whole request, or a fault that
/// ends the connection (the rest of it cannot be told from the next request).
Parsed parseRequest(const std::string& in, size_t maxBody) {
  size_t start = 0;
  while (in.compare(start, 2, "\r\n") == 0) start += 2;  // stray line ends between requests
  size_t headEnd = in.find("\r\n\r\n", start);
  if (headEnd == std::string::npos) {
    if (in.size() - start > kMaxHeadBytes)
      return failWith(431, "headers: larger than " + std::to_string(kMaxHeadBytes) + " bytes");
    return {};
  }
  if (headEnd - start > kMaxHeadBytes)
    return failWith(431, "headers: larger than " + std::to_string(kMaxHeadBytes) + " bytes");
  Parsed p;
  HttpRequest& r = p.request;
  size_t lineEnd = in.find("\r\n", start);
  std::string line = in.substr(start, lineEnd - start);
  size_t s1 = line.find(' '), s2 = line.rfind(' ');
  if (s1 == std::string::npos || s2 == s1)
    return failWith(400, "request: not an HTTP request line");
  r.method = line.substr(0, s1);
  r.target = line.substr(s1 + 1, s2 - s1 - 1);
  std::string version = line.substr(s2 + 1);
  if ((version != "HTTP/1.1" && version != "HTTP/1.0") || r.method.empty() || r.target.empty() ||
      r.target[0] != '/')
    return failWith(400, "request: not an HTTP/1.1 request line");
  r.path = r.target.substr(0, r.target.find('?'));
  for (size_t at = lineEnd + 2; at < headEnd;) {
    size_t eol = in.find("\r\n", at);
    std::string h = in.substr(at, eol - at);
    size_t colon = h.find(':');
    if (colon == std::string::npos || colon == 0)
      return failWith(400, "headers: a line without a name");
    r.headers.emplace_back(lower(h.substr(0, colon)), trimmed(h.substr(colon + 1)));
    at = eol + 2;
  }
  std::string connection = lower(r.header("connection"));
  p.keepAlive = version == "HTTP/1.1" ? connection.find("close") == std::string::npos
                                      : connection.find("keep-alive") != std::string::npos;
  size_t at = headEnd + 4;
  const std::string tooLarge = "body: larger than " + std::to_string(maxBody) + " bytes";
  if (lower(r.header("transfer-encoding")).find("chunked") != std::string::npos) {
    r.chunked = true;
    size_t announced = 0;
    for (;;) {
      size_t eol = in.find("\r\n", at);
      if (eol == std::string::npos) {
        if (in.size() - at > 1024) return failWith(400, "body: a chunk size line too long");
        return {};
      }
      std::string sizeLine = in.substr(at, eol - at);
      sizeLine = sizeLine.substr(0, sizeLine.find(';'));
      char* end = nullptr;
      unsigned long long size = std::strtoull(sizeLine.c_str(), &end, 16);
      if (sizeLine.empty() || *end != '\0' ||
          !std::isxdigit(static_cast<unsigned char>(sizeLine[0])))
        return failWith(400, "body: not a chunk size");
      if (size > maxBody || announced + size > maxBody) return failWith(413, tooLarge);
      announced += size_t(size);
      at = eol + 2;
      if (size == 0) {
        if (in.compare(at, 2, "\r\n") == 0) {
          at += 2;
        } else {
          size_t trailers = in.find("\r\n\r\n", at);
          if (trailers == std::string::npos) return {};
          at = trailers + 4;
        }
        break;
      }
      if (in.size() < at + size + 2) return {};
      if (in.compare(at + size, 2, "\r\n") != 0) return failWith(400, "body: a chunk not ended");
      r.body.append(in, at, size_t(size));
      at += size_t(size) + 2;
    }
  } else if (r.has("content-length")) {
    std::string value = r.header("content-length");
    char* end = nullptr;
    unsigned long long length = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || !std::isdigit(static_cast<unsigned char>(value[0])))
      return failWith(400, "Content-Length: not a number");
    if (length > maxBody) return failWith(413, tooLarge);
    if (in.size() < at + length) {
      p.kind = Parsed::More;
      p.expectsContinue = lower(r.header("expect")) == "100-continue";
      return p;
    }
    r.body = in.substr(at, size_t(length));
    at += size_t(length);
  }
  p.kind = Parsed::Done;
  p.consumed = at;
  return p;
}

/// The bytes of an answer; a HEAD request gets the headers only.
std::string answerBytes(const HttpAnswer& a, bool head, bool close) {
  std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + reasonOf(a.status) + "\r\n";
  out += "Content-Type: " + a.contentType + "\r\n";
  out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
  for (const auto& [name, value] : a.headers) out += name + ": " + value + "\r\n";
  out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
  if (!head) out += a.body;
  return out;
}

struct Connection {
  int fd = -1;
  std::string in;
  std::string remote;
  FrontClock::time_point last;
  bool owned = false;  ///< a worker has it; the loop leaves it alone
  bool sentContinue = false;
  SSL* ssl = nullptr;       ///< over TLS: the session (the fd under it)
  bool handshaken = false;  ///< over TLS: the handshake is done
  bool peeked = false;      ///< over TLS: the first byte was looked at
};

/// OpenSSL's reason for the last failure on this thread, as text.
std::string tlsError() {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  const char* reason = e ? ERR_reason_error_string(e) : nullptr;
  return reason ? reason : "unknown TLS error";
}

/// Reads what the connection holds into `buf`: the bytes read, 0 when the peer closed (or the
/// stream broke), -1 when nothing more has arrived yet.
ssize_t readSome(Connection& c, char* buf, size_t size) {
  if (!c.ssl) {
    for (;;) {
      ssize_t n = ::recv(c.fd, buf, size, 0);
      if (n > 0) return n;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return -1;
      return 0;
    }
  }
  ERR_clear_error();
  int n = SSL_read(c.ssl, buf, int(size));
  if (n > 0) return n;
  int e = SSL_get_error(c.ssl, n);
  ERR_clear_error();
  return e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE ? -1 : 0;
}

/// Writes all of `bytes` over TLS, waiting for the socket at most `seconds` at a time.
bool sendAllTls(Connection& c, const std::string& bytes, int seconds) {
  size_t done = 0;
  while (done < bytes.size()) {
    ERR_clear_error();
    int n =
        SSL_write(c.ssl, bytes.data() + done, int(std::min<size_t>(bytes.size() - done, 1 << 30)));
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    int e = SSL_get_error(c.ssl, n);
    ERR_clear_error();
    short want = e == SSL_ERROR_WANT_WRITE ? POLLOUT : e == SSL_ERROR_WANT_READ ? POLLIN : 0;
    if (!want) return false;
    pollfd p{c.fd, want, 0};
    if (::poll(&p, 1, seconds * 1000) <= 0) return false;
  }
  return true;
}

/// Writes all of `bytes` to a non-blocking socket, waiting for room at most `seconds` at a time.
bool sendAll(int fd, const std::string& bytes, int seconds) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += size_t(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, seconds * 1000) <= 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool sendAll(Connection& c, const std::string& bytes, int seconds) {
  return c.ssl ? sendAllTls(c, bytes, seconds) : sendAll(c.fd, bytes, seconds);
}

/// Takes the bytes waiting on a socket, so that closing it sends a FIN, not a reset that
/// could overtake the answer just written.
void drainWaiting(int fd) {
  char buf[4096];
  for (int i = 0; i < 64 && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0; ++i) {
  }
}

/// Where a TLS connection's handshake stands.
enum class Handshake { Done, Waiting, Failed };

/// Moves the handshake on with the bytes that arrived. A client speaking plain HTTP to the TLS
/// port is told so in plain HTTP, then closed.
Handshake handshake(Connection& c) {
  if (!c.peeked) {
    unsigned char first = 0;
    ssize_t n = ::recv(c.fd, &first, 1, MSG_PEEK);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Handshake::Waiting;
    if (n <= 0) return Handshake::Failed;
    c.peeked = true;
    if (first != 0x16) {  // not a TLS handshake record
      static const std::string kBody =
          "{\"error\":\"this port serves HTTPS only: use https://\"}\n";
      static const std::string kPlain =
          "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: " +
          std::to_string(kBody.size()) + "\r\nConnection: close\r\n\r\n" + kBody;
      drainWaiting(c.fd);
      (void)sendAll(c.fd, kPlain, 1);
      ::shutdown(c.fd, SHUT_WR);
      return Handshake::Failed;
    }
  }
  for (;;) {
    ERR_clear_error();
    int r = SSL_accept(c.ssl);
    if (r == 1) {
      c.handshaken = true;
      return Handshake::Done;
    }
    int e = SSL_get_error(c.ssl, r);
    ERR_clear_error();
    if (e == SSL_ERROR_WANT_READ) return Handshake::Waiting;
    if (e != SSL_ERROR_WANT_WRITE) return Handshake::Failed;
    // The server's flight did not fit the socket's buffer: a short wait for room.
    pollfd p{c.fd, POLLOUT, 0};
    if (::poll(&p, 1, 1000) <= 0) return Handshake::Failed;
  }
}

}  // namespace

struct HttpFront::Impl {
  HttpHandler handler;
  FrontSettings settings;
  int listener = -1;
  int epoll = -1;
  int wake = -1;  // an eventfd: stop() rings it
  std::atomic<bool> stopping{false}, running{false};

  std::mutex mutex;  // guards connections, jobs and every Connection's fields
  std::unordered_map<int, std::shared_ptr<Connection>> connections;
  struct Job {
    std::shared_ptr<Connection> connection;
    Parsed parsed;
  };
  std::deque<Job> jobs;
  std::condition_variable jobReady;
  bool workersStop = false;

  std::atomic<int64_t> open{0}, accepted{0}, answered{0}, busy{0}, waiting{0}, outOfFiles{0},
      tlsFailed{0};
  SSL_CTX* tls = nullptr;  ///< set: every connection speaks TLS
  bool acceptPaused = false;

  void watch(int fd, int op) {
    epoll_event e{};
    e.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    e.data.fd = fd;
    ::epoll_ctl(epoll, op, fd, &e);
  }

  /// Closes a connection; the caller holds the mutex.
  void dropLocked(const std::shared_ptr<Connection>& c) {
    if (c->fd < 0) return;
    if (c->ssl) SSL_free(c->ssl);
    c->ssl = nullptr;
    connections.erase(c->fd);
    ::close(c->fd);  // takes it out of the epoll set too
    c->fd = -1;
    --open;
  }

  void acceptAll() {
    for (;;) {
      sockaddr_storage peer{};
      socklen_t peerLength = sizeof peer;
      int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength,
                         SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) {
          // Out of files: the waiting connections stay queued until some close.
          ++outOfFiles;
          acceptPaused = true;
          ::epoll_ctl(epoll, EPOLL_CTL_DEL, listener, nullptr);
        }
        return;
      }
      // Each answer goes out in one write, but a kept connection must never wait for the
      // client's delayed acknowledgement of the one before.
      int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      auto c = std::make_shared<Connection>();
      c->fd = fd;
      c->last = FrontClock::now();
      char text[INET6_ADDRSTRLEN] = "";
      if (peer.ss_family == AF_INET)
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
      else if (peer.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text,
                    sizeof text);
      c->remote = text;
      if (tls) {
        c->ssl = SSL_new(tls);
        if (!c->ssl || SSL_set_fd(c->ssl, fd) != 1) {
          if (c->ssl) SSL_free(c->ssl);
          ::close(fd);
          continue;
        }
        SSL_set_accept_state(c->ssl);
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        connections[fd] = c;
      }
      ++open;
      ++accepted;
      watch(fd, EPOLL_CTL_ADD);
    }
  }

  /// Bytes arrived on connection `fd` (or it closed): read them, and hand a whole request on.
  void readable(int fd) {
    std::shared_ptr<Connection> c;
    {
      std::lock_guard<std::mutex> lock(mutex);
      auto found = connections.find(fd);
      if (found == connections.end()) return;
      c = found->second;
    }
    if (c->ssl && !c->handshaken) {
      c->last = FrontClock::now();
      Handshake h = handshake(*c);
      if (h != Handshake::Done) {
        std::lock_guard<std::mutex> lock(mutex);
        if (h == Handshake::Failed) {
          ++tlsFailed;
          dropLocked(c);
        } else {
          watch(fd, EPOLL_CTL_MOD);
        }
        return;
      }
    }
    char buf[16384];
    bool closed = false;
    for (;;) {
      // Over TLS this also empties what the session decrypted ahead: nothing is left behind
      // once the socket has no more bytes.
      ssize_t n = readSome(*c, buf, sizeof buf);
      if (n > 0) {
        c->in.append(buf, size_t(n));
        if (c->in.size() > settings.maxBodyBytes + 2 * kMaxHeadBytes) break;
        continue;
      }
      if (n < 0) break;
      closed = true;
      break;
    }
    c->last = FrontClock::now();
    Parsed p = parseRequest(c->in, settings.maxBodyBytes);
    // A body within the bound can still come wrapped in more bytes than it holds (a chunk a
    // byte): what is held for one request stays bounded all the same.
    if (p.kind == Parsed::More && c->in.size() > settings.maxBodyBytes + 2 * kMaxHeadBytes)
      p = failWith(413, "body: larger than " + std::to_string(settings.maxBodyBytes) + " bytes");
    std::lock_guard<std::mutex> lock(mutex);
    if (p.kind == Parsed::More) {
      if (closed) return dropLocked(c);
      // A client that writes its headers and its body apart, without TCP_NODELAY, holds the
      // body back until the headers are acknowledged: acknowledge them now, not 40 ms on.
      int yes = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &yes, sizeof yes);
      if (p.expectsContinue && !c->sentContinue) {
        c->sentContinue = true;
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)sendAll(*c, kContinue, 1);
      }
      watch(fd, EPOLL_CTL_MOD);
      return;
    }
    c->owned = true;
    ++waiting;
    jobs.push_back({c, std::move(p)});
    jobReady.notify_one();
  }

  /// Closes the connections idle (or stalled mid-request) for longer than the keep-alive.
  void sweep() {
    auto now = FrontClock::now();
    auto limit = std::chrono::seconds(settings.keepAliveSeconds);
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::shared_ptr<Connection>> idle;
    for (auto& [fd, c] : connections)
      if (!c->owned && now - c->last > limit) idle.push_back(c);
    for (auto& c : idle) dropLocked(c);
    if (acceptPaused) {
      acceptPaused = false;
      epoll_event e{};
      e.events = EPOLLIN;
      e.data.fd = listener;
      ::epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &e);
    }
  }

  void work() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      jobReady.wait(lock, [this] { return workersStop || !jobs.empty(); });
      if (jobs.empty()) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      --waiting;
      ++busy;
      lock.unlock();
      serve(job.connection, std::move(job.parsed));
      lock.lock();
      --busy;
    }
  }

  /// Answers one request, then any whole one that came after it, then gives the connection back.
  void serve(const std::shared_ptr<Connection>& c, Parsed p) {
    for (;;) {
      HttpAnswer answer;
      bool close = true;
      bool head = false;
      if (p.kind == Parsed::Fail) {
        answer.status = p.status;
        answer.body = "{\"error\":\"" + p.error + "\"}\n";
      } else {
        p.request.remote = c->remote;
        answer = handler(p.request);
        close = answer.close || !p.keepAlive;
        head = p.request.method == "HEAD";
      }
      bool sent = sendAll(*c, answerBytes(answer, head, close), 5);
      ++answered;
      if (!sent || close) {
        if (sent && c->ssl) {
          ERR_clear_error();
          (void)SSL_shutdown(c->ssl);  // the close_notify, so the client sees a clean end
          ERR_clear_error();
        }
        if (sent && p.kind == Parsed::Fail) lingerThenClose(c->fd);
        std::lock_guard<std::mutex> lock(mutex);
        dropLocked(c);
        return;
      }
      c->in.erase(0, p.consumed);
      c->sentContinue = false;
      c->last = FrontClock::now();
      p = parseRequest(c->in, settings.maxBodyBytes);
      if (p.kind != Parsed::More) continue;
      std::lock_guard<std::mutex> lock(mutex);
      c->owned = false;
      watch(c->fd, EPOLL_CTL_MOD);
      return;
    }
  }

  /// After refusing a request whose body is still arriving: let the client read the answer
  /// before the connection goes, instead of a reset that could overtake it.
  static void lingerThenClose(int fd) {
    ::shutdown(fd, SHUT_WR);
    char buf[16384];
    auto until = FrontClock::now() + std::chrono::seconds(2);
    size_t drained = 0;
    while (FrontClock::now() < until && drained < (8u << 20)) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) break;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0 && !(n < 0 && errno == EAGAIN)) break;
      if (n > 0) drained += size_t(n);
    }
  }
};

HttpFront::HttpFront(HttpHandler handler, FrontSettings settings)
    : impl_(std::make_unique<Impl>()), settings_(settings) {
  impl_->handler = std::move(handler);
  impl_->settings = settings;
  impl_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

HttpFront::~HttpFront() {
  stop();
  if (impl_->listener >= 0) ::close(impl_->listener);
  if (impl_->wake >= 0) ::close(impl_->wake);
  if (impl_->tls) SSL_CTX_free(impl_->tls);
}

bool HttpFront::useTls(const std::string& certFile, const std::string& keyFile,
                       std::string& error) {
  ERR_clear_error();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) {
    error = "TLS: " + tlsError();
    return false;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // Answers go out in pieces on a non-blocking socket; the worker that writes one may not be
  // the one that began it.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // No session tickets: they would be written at the end of the handshake, on the loop
  // thread, to clients that mostly keep one connection anyway.
  SSL_CTX_set_num_tickets(ctx, 0);
  // OpenSSL writes with write(), not send(MSG_NOSIGNAL): a client gone mid-answer must cost that
  // answer, not the process.
  ::signal(SIGPIPE, SIG_IGN);
  bool ok = false;
  // The key first: a certificate that does not match it then leaves no key, which the check
  // below names, where the other order would call a sound key file unreadable.
  if (SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
    error = keyFile + ": not a readable PEM private key (" + tlsError() + ")";
  else if (SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1)
    error = certFile + ": not a readable PEM certificate (" + tlsError() + ")";
  else if (SSL_CTX_check_private_key(ctx) != 1)
    error = keyFile + ": not the private key of the certificate in " + certFile;
  else
    ok = true;
  ERR_clear_error();
  if (!ok) {
    SSL_CTX_free(ctx);
    return false;
  }
  if (impl_->tls) SSL_CTX_free(impl_->tls);
  impl_->tls = ctx;
  return true;
}

bool HttpFront::tls() const {
  return impl_->tls != nullptr;
}

bool HttpFront::bind(const std::string& host, int port, std::string& error) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string name =
      host.size() > 1 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
  auto refuse = [&] {
    error = "cannot listen on " + host + ":" + std::to_string(port) +
            " (address in use, or not an address of this machine)";
    return false;
  };
  if (::getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
    return refuse();
  int fd = -1;
  for (addrinfo* a = found; a; a = a->ai_next) {
    fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    // Reusing the address lets a restart bind at once; sharing the port (SO_REUSEPORT) is left
    // off, so a second collector on it fails instead of taking half the batches.
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 &&
        ::listen(fd, std::max(1, settings_.backlog)) == 0)
      break;
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  if (fd < 0) return refuse();
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                      : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  impl_->listener = fd;
  return true;
}

bool HttpFront::run() {
  Impl& m = *impl_;
  m.running = true;
  if (m.stopping || m.listener < 0) {
    m.running = false;
    return m.stopping;
  }
  m.epoll = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = m.listener;
  ::epoll_ctl(m.epoll, EPOLL_CTL_ADD, m.listener, &e);
  e.data.fd = m.wake;
  ::epoll_ctl(m.epoll, EPOLL_CTL_ADD, m.wake, &e);
  m.workersStop = false;
  std::vector<std::thread> workers;
  for (int i = 0; i < std::max(1, settings_.workers); ++i) workers.emplace_back([&m] { m.work(); });

  std::vector<epoll_event> ready(512);
  auto nextSweep = FrontClock::now() + std::chrono::seconds(1);
  while (!m.stopping) {
    int n = ::epoll_wait(m.epoll, ready.data(), int(ready.size()), 250);
    for (int k = 0; k < n; ++k) {
      int fd = ready[size_t(k)].data.fd;
      if (fd == m.wake) continue;
      if (fd == m.listener)
        m.acceptAll();
      else
        m.readable(fd);
    }
    if (FrontClock::now() >= nextSweep) {
      m.sweep();
      nextSweep = FrontClock::now() + std::chrono::seconds(1);
    }
  }

  {
    std::lock_guard<std::mutex> lock(m.mutex);
    m.workersStop = true;  // the requests already read are still answered
  }
  m.jobReady.notify_all();
  for (auto& t : workers) t.join();
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    std::vector<std::shared_ptr<Connection>> all;
    for (auto& [fd, c] : m.connections) all.push_back(c);
    for (auto& c : all) m.dropLocked(c);
  }
  ::close(m.epoll);
  m.epoll = -1;
  m.running = false;
  return true;
}

void HttpFront::stop() {
  impl_->stopping = true;
  while (impl_->running) {
    uint64_t one = 1;
    (void)::write(impl_->wake, &one, sizeof one);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

FrontState HttpFront::state() const {
  const Impl& m = *impl_;
  return {m.open, m.accepted, m.answered, m.busy, m.waiting, m.outOfFiles, m.tlsFailed};
}

}  // namespace swell::collector
