#include "load_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <queue>
#include <random>

#include "secrets.h"

namespace swell::collector {

const char* const kLoadUsage =
    "usage: swell-collector-load [--devices N] [--seconds S] [--rate R] [--batch K] [--url "
    "http[s]://HOST[:PORT]] [--write-key-file F] [--read-token-file F] [--ca-file F | "
    "--insecure] [--like-game]";
const char* const kLoadDefaults =
    "defaults: --devices 10, --seconds 5, --rate 1 (batches a second per device), --batch 1 "
    "(events, at most 500), --url http://127.0.0.1:8765; no write key (else --write-key-file or "
    "SWELL_COLLECTOR_WRITE_KEY) and no read token for the summary read after the run (else "
    "--read-token-file or SWELL_COLLECTOR_READ_TOKEN); over https the certificate is checked "
    "against the system's authorities (else --ca-file, or not at all with --insecure); ids one run "
    "a device and no install id (else --like-game: an install id a device and ids as the game's "
    "outbox makes them)";

namespace {

using Clock = std::chrono::steady_clock;

/// A number flag's value within [lo, hi]; whole numbers only when `whole`.
bool readNumber(const std::string& flag, const std::string& value, double lo, double hi, bool whole,
                double& out, std::string& error) {
  char* end = nullptr;
  errno = 0;
  double v = value.empty() || std::isspace(static_cast<unsigned char>(value[0]))
                 ? NAN
                 : std::strtod(value.c_str(), &end);
  bool ok = !std::isnan(v) && errno == 0 && *end == '\0' && v >= lo && v <= hi &&
            (!whole || v == std::floor(v));
  if (!ok) {
    char range[96];
    std::snprintf(range, sizeof range, "%s from %g to %g", whole ? "a whole number" : "a number",
                  lo, hi);
    error = flag + ": expected " + range + ", got \"" + value + "\"";
    return false;
  }
  out = v;
  return true;
}

/// "http[s]://HOST[:PORT][/]" into host, port and whether it is TLS.
bool readUrl(const std::string& url, LoadOptions& o, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = "--url: " + why + ", got \"" + url + "\"";
    return false;
  };
  bool tls = url.compare(0, 8, "https://") == 0;
  if (!tls && url.compare(0, 7, "http://") != 0)
    return fail("expected http://HOST:PORT or https://HOST:PORT");
  std::string rest = url.substr(tls ? 8 : 7);
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.find('/') != std::string::npos) return fail("expected no path after the port");
  std::string host = rest, port = tls ? "443" : "80";
  if (!rest.empty() && rest[0] == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos) return fail("expected ] after an IPv6 address");
    host = rest.substr(1, close - 1);
    std::string after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return fail("expected :PORT after ]");
      port = after.substr(1);
    }
  } else if (size_t colon = rest.rfind(':'); colon != std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return fail("expected a host");
  char* end = nullptr;
  long p = std::strtol(port.c_str(), &end, 10);
  if (port.empty() || *end != '\0' || !std::isdigit(static_cast<unsigned char>(port[0])) || p < 1 ||
      p > 65535)
    return fail("expected a port from 1 to 65535");
  o.host = host;
  o.port = int(p);
  o.tls = tls;
  return true;
}

/// OpenSSL's reason for the last failure on this thread, and the queue cleared.
std::string tlsReason() {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "no reason given";
  char text[256];
  ERR_error_string_n(e, text, sizeof text);
  return text;
}

/// The client side of https: one context for every device, verifying the collector's
/// certificate unless told not to. Null with `error` when the trusted certificates cannot be read.
SSL_CTX* makeTlsContext(const LoadOptions& o, std::string& error) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (!ctx) {
    error = "TLS: " + tlsReason();
    return nullptr;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  // A write may be cut short and finished later from the same bytes, as a plain send is.
  SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // A collector closing an idle connection without a close_notify is not an attack on a batch:
  // each answer's length is known.
  SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  if (o.insecure) {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    return ctx;
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  bool loaded = o.caFile.empty()
                    ? SSL_CTX_set_default_verify_paths(ctx) == 1
                    : SSL_CTX_load_verify_locations(ctx, o.caFile.c_str(), nullptr) == 1;
  if (!loaded) {
    error = o.caFile.empty() ? "TLS: the system's certificate authorities cannot be read"
                             : o.caFile + ": not a readable PEM certificate";
    ERR_clear_error();
    SSL_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

/// One simulated device (or the reader of the summary): its connection and where its current
/// request stands.
struct Device {
  enum class State { Closed, Connecting, Handshaking, Idle, Writing, Reading };
  State state = State::Closed;
  int fd = -1;
  SSL* ssl = nullptr;        ///< over https, once connected
  Clock::time_point opened;  ///< when the connect began
  int sent = 0;              ///< requests begun
  int total = 0;             ///< requests it will make
  Clock::time_point due;     ///< when the current (or next) request is due
  bool waiting = false;      ///< a request is due and not yet answered
  bool opening = false;      ///< it was due before the connection was ready
  uint32_t watching = 0;     ///< the epoll events asked for, 0 when not in the set
  std::string out;           ///< the request's bytes
  size_t written = 0;
  std::string in;       ///< the answer so far
  uint32_t events = 0;  ///< events made so far, for the ids
};

/// The request's answer, once it is all in `in`: status, body, whether the server closes.
struct Answer {
  int status = 0;
  std::string body;
  bool close = false;
};

/// Parses a whole answer from `in`; false while more bytes are needed. `bad` is set when it
/// can never be one.
bool parseAnswer(const std::string& in, Answer& a, bool& bad) {
  size_t end = in.find("\r\n\r\n");
  if (end == std::string::npos) {
    bad = in.size() > 64 * 1024;
    return false;
  }
  if (in.compare(0, 9, "HTTP/1.1 ") != 0 && in.compare(0, 9, "HTTP/1.0 ") != 0) {
    bad = true;
    return false;
  }
  a.status = std::atoi(in.c_str() + 9);
  a.close = in.compare(0, 9, "HTTP/1.0 ") == 0;
  long length = -1;
  size_t at = in.find("\r\n") + 2;
  while (at < end) {
    size_t eol = in.find("\r\n", at);
    std::string line = in.substr(at, eol - at);
    for (auto& c : line) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (line.rfind("content-length:", 0) == 0) length = std::atol(line.c_str() + 15);
    if (line.rfind("connection:", 0) == 0) a.close = line.find("close") != std::string::npos;
    at = eol + 2;
  }
  if (length < 0) {
    bad = true;  // every answer of the collector has a length
    return false;
  }
  if (in.size() < end + 4 + size_t(length)) return false;
  a.body = in.substr(end + 4, size_t(length));
  return true;
}

/// The integer after "key": in a flat JSON answer, or -1.
int64_t numberAfter(const std::string& body, const std::string& key) {
  size_t at = body.find("\"" + key + "\":");
  if (at == std::string::npos) return -1;
  return std::atoll(body.c_str() + at + key.size() + 3);
}

int64_t wallMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

/// What a read or write on a connection came to.
enum class Io { Done, WantRead, WantWrite, Closed, Failed };

class Runner {
 public:
  Runner(const LoadOptions& o, SSL_CTX* tls) : o_(o), tls_(tls), devices_(size_t(o.devices) + 1) {
    std::random_device seed;
    nonce_ = (uint64_t(seed()) << 32) ^ seed();
    ids_.seed(nonce_);
    reader_ = devices_.size() - 1;
    std::string host = o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host;
    headers_ = "Host: " + host + ":" + std::to_string(o.port) + "\r\n";
  }

  LoadResult run() {
    if (!resolve()) {
      result_.errors = result_.refused = 1;
      return result_;
    }
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    Clock::time_point start = Clock::now() + std::chrono::milliseconds(50);
    const double period = 1.0 / o_.rate;
    const int total = std::max(1, int(std::floor(o_.seconds * o_.rate)));
    for (size_t i = 0; i < reader_; ++i) {
      Device& d = devices_[i];
      d.total = total;
      // Spread over the first period, so the devices do not all post in the same instant.
      d.due = start + toDuration(period * double(i) / double(reader_));
      timers_.push({d.due, i, 1, false});
      open(i);
    }
    auto wallStart = Clock::now();
    loop(int64_t(total) * o_.devices);
    result_.wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
    for (size_t i = 0; i < reader_; ++i) close(i);

    // What the collector holds now, on a connection of its own.
    Device& r = devices_[reader_];
    r.total = 1;
    r.due = Clock::now();
    begin(reader_);
    loop(finished_ + 1);
    close(reader_);
    ::close(epoll_);
    return result_;
  }

 private:
  /// When device `device`'s request number `request` (from 1) is due, or times out.
  struct Timer {
    Clock::time_point at;
    size_t device;
    int request;
    bool timeout;
    bool operator>(const Timer& o) const { return at > o.at; }
  };

  static Clock::duration toDuration(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }

  /// Runs the timers and the connections until `until` requests are over.
  void loop(int64_t until) {
    std::vector<epoll_event> ready(1024);
    while (finished_ < until) {
      Clock::time_point now = Clock::now();
      while (!timers_.empty() && timers_.top().at <= now) {
        Timer t = timers_.top();
        timers_.pop();
        tick(t);
      }
      // Until the next timer, to the nanosecond: with thousands of devices the timers are less
      // than a millisecond apart, and a wait in whole milliseconds would be 0, a busy loop.
      int64_t waitNs = 100'000'000;
      if (!timers_.empty())
        waitNs = std::clamp<int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(timers_.top().at - now).count(), 0,
            waitNs);
      timespec wait{0, long(waitNs)};
      int n = ::epoll_pwait2(epoll_, ready.data(), int(ready.size()), &wait, nullptr);
      if (n < 0 && errno == ENOSYS)  // a kernel before 5.11: whole milliseconds, rounded up
        n = ::epoll_wait(epoll_, ready.data(), int(ready.size()),
                         int((waitNs + 999'999) / 1'000'000));
      for (int k = 0; k < n; ++k) handle(ready[size_t(k)].data.u32, ready[size_t(k)].events);
    }
  }

  bool resolve() {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int e = ::getaddrinfo(o_.host.c_str(), std::to_string(o_.port).c_str(), &hints, &found);
    if (e != 0 || !found) {
      result_.firstError = o_.host + ": " + ::gai_strerror(e);
      return false;
    }
    std::memcpy(&address_, found->ai_addr, found->ai_addrlen);
    addressLength_ = found->ai_addrlen;
    family_ = found->ai_family;
    ::freeaddrinfo(found);
    return true;
  }

  /// A request of device `i` failed; the reader's failure is the summary's, not a request's.
  void fail(size_t i, const std::string& what, bool refused) {
    if (i == reader_) {
      if (result_.summaryError.empty()) result_.summaryError = what;
      return;
    }
    ++result_.errors;
    if (refused) ++result_.refused;
    if (result_.firstError.empty()) result_.firstError = what;
  }

  void watch(size_t i, uint32_t events) {
    Device& d = devices_[i];
    if (d.watching == events) return;
    epoll_event e{};
    e.events = events;
    e.data.u32 = uint32_t(i);
    ::epoll_ctl(epoll_, d.watching ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, d.fd, &e);
    d.watching = events;
  }

  /// Watches for what `io` waits on; false when it is not a wait.
  bool await(size_t i, Io io) {
    if (io == Io::WantRead) watch(i, EPOLLIN);
    if (io == Io::WantWrite) watch(i, EPOLLOUT);
    return io == Io::WantRead || io == Io::WantWrite;
  }

  /// What an SSL call's result `r` means; `what` names the call for the error.
  Io sslIo(Device& d, int r, std::string& error) {
    int e = SSL_get_error(d.ssl, r);
    if (e == SSL_ERROR_WANT_READ) return Io::WantRead;
    if (e == SSL_ERROR_WANT_WRITE) return Io::WantWrite;
    if (e == SSL_ERROR_ZERO_RETURN) return Io::Closed;
    if (e == SSL_ERROR_SYSCALL && errno == 0) {
      ERR_clear_error();
      return Io::Closed;
    }
    long verified = SSL_get_verify_result(d.ssl);
    error = verified != X509_V_OK
                ? std::string("certificate: ") + X509_verify_cert_error_string(verified)
            : e == SSL_ERROR_SYSCALL ? std::string(std::strerror(errno))
                                     : tlsReason();
    ERR_clear_error();
    return Io::Failed;
  }

  Io send(Device& d, std::string& error) {
    const char* data = d.out.data() + d.written;
    size_t left = d.out.size() - d.written;
    if (d.ssl) {
      ERR_clear_error();
      int n = SSL_write(d.ssl, data, int(std::min<size_t>(left, 1 << 30)));
      if (n <= 0) return sslIo(d, n, error);
      d.written += size_t(n);
      return Io::Done;
    }
    ssize_t n = ::send(d.fd, data, left, MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Io::WantWrite;
    if (n <= 0) {
      error = std::strerror(errno);
      return Io::Failed;
    }
    d.written += size_t(n);
    return Io::Done;
  }

  /// Takes what the connection holds into `in`: Done with something read, else why not.
  Io receive(Device& d, std::string& error) {
    char buf[16384];
    if (d.ssl) {
      ERR_clear_error();
      int n = SSL_read(d.ssl, buf, sizeof buf);
      if (n <= 0) return sslIo(d, n, error);
      d.in.append(buf, size_t(n));
      return Io::Done;
    }
    ssize_t n = ::recv(d.fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Io::WantRead;
    if (n == 0) return Io::Closed;
    if (n < 0) {
      error = std::strerror(errno);
      return Io::Failed;
    }
    d.in.append(buf, size_t(n));
    return Io::Done;
  }

  void open(size_t i) {
    Device& d = devices_[i];
    d.fd = ::socket(family_, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d.fd < 0) {
      fail(i, std::string("socket: ") + std::strerror(errno), false);
      return;
    }
    d.opened = Clock::now();
    // The request goes out in one write, but the answer's acknowledgement should not wait.
    int yes = 1;
    ::setsockopt(d.fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    int r = ::connect(d.fd, reinterpret_cast<sockaddr*>(&address_), addressLength_);
    if (r != 0 && errno != EINPROGRESS) {
      ::close(d.fd);
      d.fd = -1;
      fail(i, std::string("connect: ") + std::strerror(errno), true);
      return;
    }
    d.state = Device::State::Connecting;
    watch(i, EPOLLOUT);
  }

  void close(size_t i) {
    Device& d = devices_[i];
    if (d.ssl) SSL_free(d.ssl);
    d.ssl = nullptr;
    if (d.fd >= 0) ::close(d.fd);  // closing takes it out of the epoll set too
    d.fd = -1;
    d.watching = 0;
    d.state = Device::State::Closed;
    d.in.clear();
  }

  /// A timer fired: a device's next request is due, or its current one is late. Timers of
  /// requests already answered are left to fire and do nothing.
  void tick(const Timer& t) {
    Device& d = devices_[t.device];
    if (t.timeout) {
      if (!d.waiting || d.sent != t.request) return;
      fail(t.device, "request timed out after " + std::to_string(int(o_.timeoutSeconds)) + " s",
           false);
      close(t.device);
      finish(t.device);
    } else if (!d.waiting && d.sent + 1 == t.request) {
      begin(t.device);
    }
  }

  /// The current request of device `i` is over, answered or not; the next one is scheduled.
  void finish(size_t i) {
    Device& d = devices_[i];
    d.waiting = false;
    ++finished_;
    if (d.sent >= d.total) return;
    d.due += toDuration(1.0 / o_.rate);
    timers_.push({d.due, i, d.sent + 1, false});
  }

  /// The due request of device `i`: a batch, or for the reader the summary.
  std::string request(size_t i) {
    if (i == reader_)
      return "GET /v1/summary HTTP/1.1\r\n" + headers_ +
             (o_.readToken.empty() ? "" : "Authorization: Bearer " + o_.readToken + "\r\n") +
             "Connection: close\r\n\r\n";
    Device& d = devices_[i];
    std::string body = "{\"events\":[";
    int64_t time = wallMs();
    const uint64_t madeOverMs = std::max<uint64_t>(1, uint64_t(1000 / o_.rate));
    if (o_.likeGame) {
      char install[33];
      std::snprintf(install, sizeof install, "%016llx%016llx",
                    static_cast<unsigned long long>(nonce_), static_cast<unsigned long long>(i));
      body = std::string("{\"install\":\"") + install + "\",\"events\":[";
    }
    for (int k = 0; k < o_.batch; ++k) {
      uint32_t n = d.events++;
      char id[40];
      // A game's batch holds what the device made since its last one: ids from over that
      // time, interleaved with every other device's.
      if (o_.likeGame)
        std::snprintf(id, sizeof id, "%012llx%04llx%016llx",
                      static_cast<unsigned long long>(time - int64_t(ids_() % madeOverMs)) &
                          0xffffffffffffULL,
                      static_cast<unsigned long long>(ids_() & 0xffff),
                      static_cast<unsigned long long>(ids_()));
      else
        std::snprintf(id, sizeof id, "%016llx%08x%08x", static_cast<unsigned long long>(nonce_),
                      unsigned(i), n);
      // A plausible funnel: levels 1 to 40, each started and, half the time, achieved.
      const char* name = n % 2 ? "fb_mobile_level_achieved" : "level_started";
      char event[200];
      std::snprintf(event, sizeof event,
                    "%s{\"id\":\"%s\",\"sdk\":\"social\",\"name\":\"%s\",\"params\":{\"fb_level\":"
                    "%u},\"time\":%lld}",
                    k ? "," : "", id, name, (n / 2) % 40 + 1, static_cast<long long>(time));
      body += event;
    }
    body += "]}";
    result_.requests += 1;
    result_.events += o_.batch;
    return "POST /v1/events HTTP/1.1\r\n" + headers_ +
           (o_.writeKey.empty() ? "" : "X-Swell-Key: " + o_.writeKey + "\r\n") +
           "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  }

  /// Builds the due request of device `i` and writes it once the connection allows.
  void begin(size_t i) {
    Device& d = devices_[i];
    ++d.sent;
    d.waiting = true;
    timers_.push({d.due + toDuration(o_.timeoutSeconds), i, d.sent, true});
    d.out = request(i);
    d.written = 0;
    d.in.clear();
    d.opening = d.state != Device::State::Idle;
    if (d.state == Device::State::Closed) open(i);
    if (d.fd < 0) {  // could not even open a socket: counted, on to the next request
      finish(i);
      return;
    }
    if (d.state == Device::State::Idle) {
      d.state = Device::State::Writing;
      write(i);
    }
  }

  void write(size_t i) {
    Device& d = devices_[i];
    while (d.written < d.out.size()) {
      std::string error;
      Io io = send(d, error);
      if (io == Io::Done) continue;
      if (await(i, io)) return;
      return lost(i, "send: " + (io == Io::Closed ? "closed by the collector" : error));
    }
    d.state = Device::State::Reading;
    watch(i, EPOLLIN);
  }

  /// The connection of device `i` went away under a request.
  void lost(size_t i, const std::string& why) {
    Device& d = devices_[i];
    bool wasWaiting = d.waiting;
    close(i);
    if (!wasWaiting) return;  // closed while idle (its keep-alive ran out): reopened when due
    fail(i, "connection lost: " + why, true);
    finish(i);
  }

  /// The connection of device `i` is made (and over https handshaken): its request goes.
  void ready(size_t i) {
    Device& d = devices_[i];
    if (i != reader_) {
      result_.connections++;
      result_.connectMs.push_back(msSince(d.opened));
    }
    d.state = Device::State::Idle;
    watch(i, EPOLLIN);
    if (d.waiting) {
      d.state = Device::State::Writing;
      write(i);
    }
  }

  /// A connection that could not be made, under a request or before one.
  void notMade(size_t i, const std::string& why) {
    Device& d = devices_[i];
    close(i);
    fail(i, why, true);
    if (d.waiting) finish(i);
  }

  void handshake(size_t i) {
    Device& d = devices_[i];
    ERR_clear_error();
    int r = SSL_connect(d.ssl);
    if (r == 1) return ready(i);
    std::string error;
    Io io = sslIo(d, r, error);
    if (await(i, io)) return;
    notMade(i, "TLS handshake: " + (io == Io::Closed ? "closed by the collector" : error));
  }

  /// Starts TLS on device `i`'s new connection: the name or address checked against the
  /// certificate, and the name sent for the collector to pick its certificate by.
  bool startTls(size_t i) {
    Device& d = devices_[i];
    d.ssl = SSL_new(tls_);
    if (!d.ssl || SSL_set_fd(d.ssl, d.fd) != 1) {
      notMade(i, "TLS: " + tlsReason());
      return false;
    }
    in6_addr ip{};
    bool literal = ::inet_pton(AF_INET, o_.host.c_str(), &ip) == 1 ||
                   ::inet_pton(AF_INET6, o_.host.c_str(), &ip) == 1;
    if (literal) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(d.ssl), o_.host.c_str());
    } else {
      SSL_set1_host(d.ssl, o_.host.c_str());
      SSL_set_tlsext_host_name(d.ssl, o_.host.c_str());
    }
    SSL_set_connect_state(d.ssl);
    d.state = Device::State::Handshaking;
    return true;
  }

  void handle(uint32_t i, uint32_t events) {
    Device& d = devices_[i];
    if (d.fd < 0) return;
    if (d.state == Device::State::Connecting) {
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(d.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0 || (events & (EPOLLERR | EPOLLHUP)))
        return notMade(i, std::string("connect: ") + std::strerror(err ? err : ECONNRESET));
      if (!tls_) return ready(i);
      if (startTls(i)) handshake(i);
      return;
    }
    if (d.state == Device::State::Handshaking) return handshake(i);
    if (d.state == Device::State::Writing) return write(i);
    // Everything the connection holds; an answer followed by the collector's close is still
    // an answer.
    std::string ended;
    for (;;) {
      Io io = receive(d, ended);
      if (io == Io::Done) continue;
      if (io == Io::WantRead) break;
      if (io == Io::WantWrite) return (void)watch(i, EPOLLOUT);
      if (io == Io::Closed) ended = "closed by the collector";
      break;
    }
    if (ended.empty()) watch(i, EPOLLIN);
    if (d.state != Device::State::Reading) {
      if (!d.in.empty()) return lost(i, "bytes before any request");
      if (!ended.empty()) lost(i, ended);
      return;
    }
    Answer a;
    bool bad = false;
    if (!parseAnswer(d.in, a, bad)) {
      if (bad || !ended.empty()) lost(i, ended.empty() ? "not an HTTP answer" : ended);
      return;
    }
    if (!ended.empty()) a.close = true;
    if (i == reader_) {
      result_.collectorEvents = a.status == 200 ? numberAfter(a.body, "events") : -1;
      if (result_.collectorEvents < 0)
        fail(i, "HTTP " + std::to_string(a.status) + ": " + a.body.substr(0, 200), false);
    } else {
      (d.opening ? result_.openingLatencyMs : result_.latencyMs).push_back(msSince(d.due));
      int64_t accepted = numberAfter(a.body, "accepted");
      int64_t duplicates = numberAfter(a.body, "duplicates");
      if (accepted > 0) result_.accepted += accepted;
      if (duplicates > 0) result_.duplicates += duplicates;
      if (a.status != 200 || accepted + std::max<int64_t>(duplicates, 0) != o_.batch)
        fail(i, "HTTP " + std::to_string(a.status) + ": " + a.body.substr(0, 200),
             a.status == 429 || a.status == 503);
    }
    d.in.clear();
    if (a.close)
      close(i);
    else
      d.state = Device::State::Idle;
    finish(i);
  }

  const LoadOptions& o_;
  SSL_CTX* tls_;  ///< set: https
  std::vector<Device> devices_;
  size_t reader_ = 0;  ///< the last of devices_: reads the summary after the run
  std::string headers_;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers_;
  LoadResult result_;
  int64_t finished_ = 0;
  uint64_t nonce_ = 0;
  std::mt19937_64 ids_;  ///< the random part of --like-game's ids
  int epoll_ = -1;
  sockaddr_storage address_{};
  socklen_t addressLength_ = 0;
  int family_ = AF_INET;
};

/// Reads one secret as the collector does; a secret that would break the request's header
/// lines is refused.
bool readLoadSecret(const std::string& file, const char* env, std::string& secret,
                    std::string& error) {
  if (!readSecret(file, env, secret, error)) return false;
  for (unsigned char c : secret)
    if (c < 0x20 || c == 0x7f) {
      error = (file.empty() ? std::string(env) : file) +
              ": holds a control character, which cannot be sent in a header";
      secret.clear();
      return false;
    }
  return true;
}

}  // namespace

bool parseLoadOptions(const std::vector<std::string>& args, LoadOptions& o, bool& help,
                      std::string& error) {
  help = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help") {
      help = true;
      continue;
    }
    if (flag == "--insecure") {
      o.insecure = true;
      continue;
    }
    if (flag == "--like-game") {
      o.likeGame = true;
      continue;
    }
    bool file = flag == "--write-key-file" || flag == "--read-token-file" || flag == "--ca-file";
    if (!file && flag != "--devices" && flag != "--seconds" && flag != "--rate" &&
        flag != "--batch" && flag != "--url") {
      error = "unknown flag " + flag + "; " + kLoadUsage;
      return false;
    }
    if (i + 1 >= args.size() || (file && args[i + 1].empty())) {
      error = flag + (file ? " needs a file name" : " needs a value");
      return false;
    }
    const std::string& value = args[++i];
    double v = 0;
    if (flag == "--write-key-file") {
      o.writeKeyFile = value;
    } else if (flag == "--read-token-file") {
      o.readTokenFile = value;
    } else if (flag == "--ca-file") {
      o.caFile = value;
    } else if (flag == "--url") {
      if (!readUrl(value, o, error)) return false;
    } else if (flag == "--devices") {
      if (!readNumber(flag, value, 1, 100000, true, v, error)) return false;
      o.devices = int(v);
    } else if (flag == "--seconds") {
      if (!readNumber(flag, value, 0.1, 86400, false, v, error)) return false;
      o.seconds = v;
    } else if (flag == "--rate") {
      if (!readNumber(flag, value, 0.01, 1000, false, v, error)) return false;
      o.rate = v;
    } else {
      if (!readNumber(flag, value, 1, 500, true, v, error)) return false;
      o.batch = int(v);
    }
  }
  if (o.insecure && !o.caFile.empty()) {
    error = "--insecure: the certificate is then not checked, so --ca-file means nothing";
    return false;
  }
  if (!o.tls && (o.insecure || !o.caFile.empty())) {
    error = std::string(o.insecure ? "--insecure" : "--ca-file") + ": only for an https:// --url";
    return false;
  }
  return true;
}

bool readLoadSecrets(LoadOptions& o, std::string& error) {
  return readLoadSecret(o.writeKeyFile, kWriteKeyVariable, o.writeKey, error) &&
         readLoadSecret(o.readTokenFile, kReadTokenVariable, o.readToken, error);
}

LoadResult runLoad(const LoadOptions& options) {
  SSL_CTX* tls = nullptr;
  if (options.tls) {
    std::string error;
    tls = makeTlsContext(options, error);
    if (!tls) {
      LoadResult failed;
      failed.errors = 1;
      failed.firstError = error;
      return failed;
    }
  }
  LoadResult result = Runner(options, tls).run();
  SSL_CTX_free(tls);
  return result;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t rank = size_t(std::ceil(p / 100.0 * double(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

std::string formatLoadResult(const LoadResult& r) {
  auto spread = [](const char* name, const std::vector<double>& v) {
    char text[160];
    std::snprintf(text, sizeof text, "%s p50 %.2f p90 %.2f p99 %.2f max %.2f\n", name,
                  percentile(v, 50), percentile(v, 90), percentile(v, 99), percentile(v, 100));
    return std::string(text);
  };
  auto line = [](const char* name, int64_t v) {
    return std::string(name) + " " + std::to_string(v) + "\n";
  };
  return line("requests", r.requests) + line("events", r.events) + line("accepted", r.accepted) +
         line("duplicates", r.duplicates) + line("errors", r.errors) + line("refused", r.refused) +
         spread("latency_ms", r.latencyMs) +
         line("opening_requests", int64_t(r.openingLatencyMs.size())) +
         spread("opening_ms", r.openingLatencyMs) + line("connections", r.connections) +
         spread("connect_ms", r.connectMs) +
         (r.collectorEvents < 0 ? std::string("collector_events unknown\n")
                                : line("collector_events", r.collectorEvents));
}

}  // namespace swell::collector
