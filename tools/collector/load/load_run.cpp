#include "load_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
#include <functional>
#include <queue>
#include <random>

namespace swell::collector {

const char* const kLoadUsage =
    "usage: swell-collector-load [--devices N] [--seconds S] [--rate R] [--batch K] [--url "
    "http://HOST:PORT]";
const char* const kLoadDefaults =
    "defaults: --devices 10, --seconds 5, --rate 1 (batches a second per device), --batch 1 "
    "(events, at most 500), --url http://127.0.0.1:8765";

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

/// "http://HOST[:PORT][/]" into host and port.
bool readUrl(const std::string& url, LoadOptions& o, std::string& error) {
  auto fail = [&](const std::string& why) {
    error = "--url: " + why + ", got \"" + url + "\"";
    return false;
  };
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return fail("expected http://HOST:PORT");
  std::string rest = url.substr(scheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  if (rest.find('/') != std::string::npos) return fail("expected no path after the port");
  std::string host = rest, port = "80";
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
  return true;
}

/// One simulated device: its connection and where its current request stands.
struct Device {
  enum class State { Closed, Connecting, Idle, Writing, Reading };
  State state = State::Closed;
  int fd = -1;
  int sent = 0;           ///< requests begun
  int total = 0;          ///< requests it will make
  Clock::time_point due;  ///< when the current (or next) request is due
  bool waiting = false;   ///< a request is due and not yet answered
  std::string out;        ///< the request's bytes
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

class Runner {
 public:
  explicit Runner(const LoadOptions& o) : o_(o), devices_(size_t(o.devices)) {
    std::random_device seed;
    nonce_ = (uint64_t(seed()) << 32) ^ seed();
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
    for (size_t i = 0; i < devices_.size(); ++i) {
      Device& d = devices_[i];
      d.total = total;
      // Spread over the first period, so the devices do not all post in the same instant.
      d.due = start + toDuration(period * double(i) / double(devices_.size()));
      timers_.push({d.due, i, 1, false});
      open(i);
    }
    auto wallStart = Clock::now();
    std::vector<epoll_event> ready(1024);
    const int64_t all = int64_t(total) * o_.devices;
    while (finished_ < all) {
      Clock::time_point now = Clock::now();
      while (!timers_.empty() && timers_.top().at <= now) {
        Timer t = timers_.top();
        timers_.pop();
        tick(t);
      }
      int waitMs = 100;
      if (!timers_.empty())
        waitMs = int(std::clamp<int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(timers_.top().at - now).count(),
            0, 100));
      int n = ::epoll_wait(epoll_, ready.data(), int(ready.size()), waitMs);
      for (int k = 0; k < n; ++k) handle(ready[size_t(k)].data.u32, ready[size_t(k)].events);
    }
    result_.wallSeconds = std::chrono::duration<double>(Clock::now() - wallStart).count();
    for (size_t i = 0; i < devices_.size(); ++i) close(i);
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

  void fail(const std::string& what, bool refused) {
    ++result_.errors;
    if (refused) ++result_.refused;
    if (result_.firstError.empty()) result_.firstError = what;
  }

  void watch(size_t i, uint32_t events, int op = EPOLL_CTL_MOD) {
    epoll_event e{};
    e.events = events;
    e.data.u32 = uint32_t(i);
    ::epoll_ctl(epoll_, op, devices_[i].fd, &e);
  }

  void open(size_t i) {
    Device& d = devices_[i];
    d.fd = ::socket(family_, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (d.fd < 0) {
      fail(std::string("socket: ") + std::strerror(errno), false);
      return;
    }
    // The request goes out in one write, but the answer's acknowledgement should not wait.
    int yes = 1;
    ::setsockopt(d.fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    int r = ::connect(d.fd, reinterpret_cast<sockaddr*>(&address_), addressLength_);
    if (r != 0 && errno != EINPROGRESS) {
      ::close(d.fd);
      d.fd = -1;
      fail(std::string("connect: ") + std::strerror(errno), true);
      return;
    }
    d.state = Device::State::Connecting;
    watch(i, EPOLLOUT, EPOLL_CTL_ADD);
  }

  void close(size_t i) {
    Device& d = devices_[i];
    if (d.fd >= 0) ::close(d.fd);  // closing takes it out of the epoll set too
    d.fd = -1;
    d.state = Device::State::Closed;
    d.in.clear();
  }

  /// A timer fired: a device's next request is due, or its current one is late. Timers of
  /// requests already answered are left to fire and do nothing.
  void tick(const Timer& t) {
    Device& d = devices_[t.device];
    if (t.timeout) {
      if (!d.waiting || d.sent != t.request) return;
      fail("request timed out after " + std::to_string(int(o_.timeoutSeconds)) + " s", false);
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

  /// Builds the due request of device `i` and writes it once the connection allows.
  void begin(size_t i) {
    Device& d = devices_[i];
    ++d.sent;
    d.waiting = true;
    timers_.push({d.due + toDuration(o_.timeoutSeconds), i, d.sent, true});
    std::string body = "{\"events\":[";
    int64_t time = wallMs();
    for (int k = 0; k < o_.batch; ++k) {
      uint32_t n = d.events++;
      char id[40];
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
    d.out = "POST /v1/events HTTP/1.1\r\nHost: " + o_.host + ":" + std::to_string(o_.port) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
    d.written = 0;
    d.in.clear();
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
      ssize_t n = ::send(d.fd, d.out.data() + d.written, d.out.size() - d.written, MSG_NOSIGNAL);
      if (n < 0 && errno == EAGAIN) {
        watch(i, EPOLLOUT);
        return;
      }
      if (n <= 0) return lost(i, std::string("send: ") + std::strerror(errno));
      d.written += size_t(n);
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
    fail("connection lost: " + why, true);
    finish(i);
  }

  void handle(uint32_t i, uint32_t events) {
    Device& d = devices_[i];
    if (d.fd < 0) return;
    if (d.state == Device::State::Connecting) {
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(d.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0 || (events & (EPOLLERR | EPOLLHUP))) {
        close(i);
        fail(std::string("connect: ") + std::strerror(err ? err : ECONNRESET), true);
        if (d.waiting) finish(i);
        return;
      }
      d.state = Device::State::Idle;
      watch(i, EPOLLIN);
      if (d.waiting) {
        d.state = Device::State::Writing;
        write(i);
      }
      return;
    }
    if (d.state == Device::State::Writing && (events & EPOLLOUT)) return write(i);
    if (!(events & (EPOLLIN | EPOLLERR | EPOLLHUP))) return;
    char buf[8192];
    for (;;) {
      ssize_t n = ::recv(d.fd, buf, sizeof buf, 0);
      if (n < 0 && errno == EAGAIN) break;
      if (n <= 0) return lost(i, n == 0 ? "closed by the collector" : std::strerror(errno));
      d.in.append(buf, size_t(n));
    }
    if (d.state != Device::State::Reading) {
      if (!d.in.empty()) lost(i, "bytes before any request");
      return;
    }
    Answer a;
    bool bad = false;
    if (!parseAnswer(d.in, a, bad)) {
      if (bad) lost(i, "not an HTTP answer");
      return;
    }
    result_.latencyMs.push_back(
        std::chrono::duration<double, std::milli>(Clock::now() - d.due).count());
    int64_t accepted = numberAfter(a.body, "accepted");
    int64_t duplicates = numberAfter(a.body, "duplicates");
    if (accepted > 0) result_.accepted += accepted;
    if (duplicates > 0) result_.duplicates += duplicates;
    if (a.status != 200 || accepted + std::max<int64_t>(duplicates, 0) != o_.batch)
      fail("HTTP " + std::to_string(a.status) + ": " + a.body.substr(0, 200),
           a.status == 429 || a.status == 503);
    d.in.clear();
    if (a.close)
      close(i);
    else
      d.state = Device::State::Idle;
    finish(i);
  }

  const LoadOptions& o_;
  std::vector<Device> devices_;
  std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers_;
  LoadResult result_;
  int64_t finished_ = 0;
  uint64_t nonce_ = 0;
  int epoll_ = -1;
  sockaddr_storage address_{};
  socklen_t addressLength_ = 0;
  int family_ = AF_INET;
};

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
    if (flag != "--devices" && flag != "--seconds" && flag != "--rate" && flag != "--batch" &&
        flag != "--url") {
      error = "unknown flag " + flag + "; " + kLoadUsage;
      return false;
    }
    if (i + 1 >= args.size()) {
      error = flag + " needs a value";
      return false;
    }
    const std::string& value = args[++i];
    double v = 0;
    if (flag == "--url") {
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
  return true;
}

LoadResult runLoad(const LoadOptions& options) {
  return Runner(options).run();
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t rank = size_t(std::ceil(p / 100.0 * double(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

std::string formatLoadResult(const LoadResult& r) {
  char latency[160];
  std::snprintf(latency, sizeof latency, "latency_ms p50 %.2f p90 %.2f p99 %.2f max %.2f\n",
                percentile(r.latencyMs, 50), percentile(r.latencyMs, 90),
                percentile(r.latencyMs, 99), percentile(r.latencyMs, 100));
  auto line = [](const char* name, int64_t v) {
    return std::string(name) + " " + std::to_string(v) + "\n";
  };
  return line("requests", r.requests) + line("events", r.events) + line("accepted", r.accepted) +
         line("duplicates", r.duplicates) + line("errors", r.errors) + line("refused", r.refused) +
         latency;
}

}  // namespace swell::collector
