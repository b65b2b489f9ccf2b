#include "collector_server.h"

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "funnel_page.h"

namespace swell::collector {

namespace {

using Json = nlohmann::json;

/// Compact JSON that cannot throw, whatever bytes an error line carries.
std::string dump(const Json& j) {
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

/// An answer of `status` with `body` as JSON.
HttpAnswer answerJson(int status, const Json& body) {
  HttpAnswer a;
  a.status = status;
  a.body = dump(body) + "\n";
  return a;
}

/// An answer of `status` with {"error": message}.
HttpAnswer answerError(int status, const std::string& message) {
  return answerJson(status, {{"error", message}});
}

/// Whether a Content-Type header names JSON, parameters (such as a charset) aside.
bool isJsonType(const std::string& value) {
  std::string type = value.substr(0, value.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (auto& c : type) c = char(std::tolower(static_cast<unsigned char>(c)));
  return type == "application/json";
}

/// The wall clock in ms since the Unix epoch: the receive time stored with each event.
int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

/// The system's bound on a listening socket's queue, or 0 when unknown.
int systemBacklogBound() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int n = 0;
  return in >> n ? n : 0;
}

/// Each path and the methods it takes; every other method is answered 405, naming these. HEAD
/// is answered as GET without the body.
struct Route {
  const char* path;
  std::vector<std::string> methods;
};
const Route kRoutes[] = {
    {"/v1/events", {"POST"}},
    {"/v1/summary", {"GET", "HEAD"}},
    {"/", {"GET", "HEAD"}},
};

HttpAnswer wrongMethod(const HttpRequest& req, const Route& route) {
  std::string header, words;
  for (size_t i = 0; i < route.methods.size(); ++i) {
    header += (i ? ", " : "") + route.methods[i];
    words += (i == 0 ? "" : i + 1 == route.methods.size() ? " and " : ", ") + route.methods[i];
  }
  words += route.methods.size() == 1 ? " is served" : " are served";
  HttpAnswer a = answerJson(405, {{"error", req.method + " " + req.path + ": only " + words},
                                  {"allowed", route.methods}});
  a.headers.emplace_back("Allow", header);
  return a;
}

/// The credential of an "Authorization: Bearer T" header, or empty.
std::string bearerOf(const std::string& header) {
  static const std::string kScheme = "bearer ";
  if (header.size() <= kScheme.size()) return "";
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(header[i])) != kScheme[i]) return "";
  size_t start = header.find_first_not_of(' ', kScheme.size());
  return start == std::string::npos ? "" : header.substr(start);
}

/// A refusal that says what is wanted and nothing about what is held, nor how near a guess came.
HttpAnswer unauthorized(const char* challenge, const std::string& message) {
  HttpAnswer a = answerError(401, message);
  a.headers.emplace_back("WWW-Authenticate", challenge);
  return a;
}

}  // namespace

uint64_t raiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return uint64_t(limit.rlim_cur);
}

CollectorServer::CollectorServer(EventStore& store, ServerSettings settings)
    : store_(store), settings_(settings) {
  FrontSettings front;
  front.workers = settings.workers;
  front.backlog = settings.backlog;
  front.keepAliveSeconds = settings.keepAliveSeconds;
  front.maxBodyBytes = kMaxBodyBytes;
  front_ =
      std::make_unique<HttpFront>([this](const HttpRequest& req) { return route(req); }, front);
}

CollectorServer::~CollectorServer() {
  stop();
}

bool CollectorServer::admit(const std::string& address, int& retryAfter) {
  const double rate = settings_.ratePerAddress;
  const double burst = std::max(1.0, settings_.burstPerAddress);
  auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(bucketsMutex_);
  // Two generations: an address seen again moves to the newer one; when that fills, the older
  // is forgotten whole. At most twice the bound is held, each request costs the same however
  // many addresses a flood came from, and only the longest unseen start over with a full burst.
  auto it = buckets_.find(address);
  bool added = false;
  if (it == buckets_.end()) {
    if (buckets_.size() >= std::max<size_t>(1, settings_.addressesKept)) {
      olderBuckets_ = std::move(buckets_);
      buckets_.clear();
    }
    auto older = olderBuckets_.find(address);
    added = older == olderBuckets_.end();
    it = buckets_.emplace(address, added ? Bucket{burst, now} : older->second).first;
    if (!added) olderBuckets_.erase(older);
  }
  Bucket& b = it->second;
  if (!added) {
    double seconds = std::chrono::duration<double>(now - b.filled).count();
    b.tokens = std::min(burst, b.tokens + seconds * rate);
    b.filled = now;
  }
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  retryAfter = std::max(1, int(std::ceil((1 - b.tokens) / rate)));
  return false;
}

size_t CollectorServer::addressesHeld() const {
  std::lock_guard<std::mutex> lock(bucketsMutex_);
  return buckets_.size() + olderBuckets_.size();
}

HttpAnswer CollectorServer::route(const HttpRequest& req) {
  if (settings_.ratePerAddress > 0) {
    int retryAfter = 0;
    if (!admit(req.remote, retryAfter)) {
      ++limited_;
      HttpAnswer a = answerError(429, "rate limit: more than " + dump(settings_.ratePerAddress) +
                                          " requests a second from " + req.remote);
      a.headers.emplace_back("Retry-After", std::to_string(retryAfter));
      return a;
    }
  }
  // Never unpacked, but a compressed batch would be read as broken JSON: say what is wrong.
  std::string encoding = req.header("content-encoding");
  if (!encoding.empty() && encoding != "identity")
    return answerError(415, "Content-Encoding: not accepted, send the body uncompressed");
  for (const Route& route : kRoutes) {
    if (req.path != route.path) continue;
    std::string method = req.method == "HEAD" ? "GET" : req.method;
    bool takes =
        std::find(route.methods.begin(), route.methods.end(), req.method) != route.methods.end();
    if (!takes) return wrongMethod(req, route);
    if (method == "POST") {
      if (settings_.writeKey.set() && !settings_.writeKey.matches(req.header("x-swell-key"))) {
        ++unauthorized_;
        return unauthorized("Swell-Key", std::string(kWriteKeyHeader) +
                                             ": missing or not this collector's write key");
      }
      return postEvents(req);
    }
    if (settings_.readToken.set() &&
        !settings_.readToken.matches(bearerOf(req.header("authorization")))) {
      ++unauthorized_;
      return unauthorized("Bearer", "Authorization: a read token is needed (Bearer)");
    }
    Summary summary;
    std::string error;
    if (!store_.summary(summary, error)) return answerError(500, error);
    HttpAnswer a;
    if (req.path == "/") {
      a.contentType = "text/html; charset=utf-8";
      a.body = funnelPage(summary);
    } else {
      a.body = summaryJson(summary) + "\n";
    }
    return a;
  }
  return answerError(404, req.method + " " + req.path + ": no such endpoint");
}

HttpAnswer CollectorServer::postEvents(const HttpRequest& req) {
  if (!isJsonType(req.header("content-type")))
    return answerError(415, "Content-Type: expected application/json");
  if (!req.has("content-length") && !req.chunked)
    return answerError(411, "Content-Length: required (the body is a batch of events)");
  // The front has bounded the body already, chunked or not.
  Batch batch = parseBatch(req.body);
  if (!batch.ok()) return answerError(400, batch.error);
  StoreResult stored = store_.add(batch.events, nowMs());
  if (!stored.ok()) return answerError(500, stored.error);
  Json answer = {{"accepted", stored.accepted}, {"duplicates", stored.duplicates}};
  if (batch.refused.empty()) return answerJson(200, answer);
  // The sound events are stored; the sender learns which ones will never be taken, and why.
  Json refused = Json::array();
  for (const Refusal& r : batch.refused) {
    Json entry = {{"index", r.index}};
    if (!r.id.empty()) entry["id"] = r.id;
    entry["error"] = r.error;
    refused.push_back(std::move(entry));
  }
  answer["refused"] = std::move(refused);
  return answerJson(422, answer);
}

bool CollectorServer::bind(const std::string& host, int port, std::string& error) {
  if ((!settings_.tlsCert.empty() || !settings_.tlsKey.empty()) &&
      !front_->useTls(settings_.tlsCert, settings_.tlsKey, error))
    return false;
  return front_->bind(host, port, error);
}

int CollectorServer::port() const {
  return front_->port();
}

bool CollectorServer::run() {
  return front_->run();
}

void CollectorServer::stop() {
  front_->stop();
}

FrontState CollectorServer::state() const {
  return front_->state();
}

std::string CollectorServer::describe() const {
  FrontState s = state();
  int bound = systemBacklogBound();
  int backlog = bound > 0 ? std::min(settings_.backlog, bound) : settings_.backlog;
  return "workers " + std::to_string(settings_.workers) + " (busy " + std::to_string(s.busy) +
         ", requests waiting " + std::to_string(s.waiting) + "), connections open " +
         std::to_string(s.open) + " of " + std::to_string(s.connections) + " accepted, requests " +
         std::to_string(s.requests) + ", keep-alive " + std::to_string(settings_.keepAliveSeconds) +
         " s, listen backlog " + std::to_string(backlog) + ", rate limit " +
         (settings_.ratePerAddress > 0 ? dump(settings_.ratePerAddress) + "/s an address (burst " +
                                             dump(settings_.burstPerAddress) + "), limited " +
                                             std::to_string(limited_.load()) + ", addresses held " +
                                             std::to_string(addressesHeld())
                                       : std::string("off")) +
         ", read token " + (settings_.readToken.set() ? "needed" : "off") + ", write key " +
         (settings_.writeKey.set() ? "needed" : "off") + ", unauthorized " +
         std::to_string(unauthorized_.load()) + ", TLS " +
         (front_->tls() ? "on (failed handshakes " + std::to_string(s.tlsFailed) + ")"
                        : std::string("off"));
}

}  // namespace swell::collector
