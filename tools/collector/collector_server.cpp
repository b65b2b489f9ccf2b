#include "collector_server.h"

#include <httplib.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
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

/// Answers `status` with `body` as JSON.
void answerJson(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(dump(body) + "\n", "application/json");
}

/// Answers `status` with {"error": message}.
void answerError(httplib::Response& res, int status, const std::string& message) {
  answerJson(res, status, {{"error", message}});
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

/// The threads that serve connections: one a connection, started when a connection finds none
/// free, up to a bound. A waiting thread costs a little memory and nothing else, which is what
/// thousands of kept-alive devices need; httplib's own pool has one a core and leaves every
/// connection beyond a dozen waiting seconds for a kept-alive one to close.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  ConnectionThreads(size_t most, std::shared_ptr<CollectorServer::Counters> counters)
      : most_(most), counters_(std::move(counters)) {}
  ~ConnectionThreads() override { shutdown(); }

  void enqueue(std::function<void()> job) override {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    ++counters_->connections;
    ++counters_->waiting;
    if (idle_ < jobs_.size() && threads_.size() < most_) {
      try {
        threads_.emplace_back([this] { work(); });
        ++counters_->workers;
      } catch (const std::system_error&) {
        // Out of threads for now: the connection waits for one of those running.
      }
    }
    wake_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }

 private:
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      // Connections already accepted are still served when stopping, as httplib's pool does.
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      --counters_->waiting;
      ++counters_->busy;
      lock.unlock();
      job();
      lock.lock();
      --counters_->busy;
    }
  }

  const size_t most_;
  std::shared_ptr<CollectorServer::Counters> counters_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

/// The system's bound on a listening socket's queue, or 0 when unknown.
int systemBacklogBound() {
  std::ifstream in("/proc/sys/net/core/somaxconn");
  int n = 0;
  return in >> n ? n : 0;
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
    : store_(store), settings_(settings), http_(std::make_unique<httplib::Server>()) {
  httplib::Server& http = *http_;
  http.new_task_queue = [this] {
    return new ConnectionThreads(size_t(std::max(1, settings_.workers)), counters_);
  };
  http.set_payload_max_length(kMaxBodyBytes);
  // The uploader sends batch after batch on one connection; httplib's default closes it every 5.
  http.set_keep_alive_max_count(100);
  // On a kept connection an answer written in pieces would otherwise wait for the sender's
  // delayed acknowledgement, about 40 ms a batch.
  http.set_tcp_nodelay(true);
  // httplib's default shares the port (SO_REUSEPORT): a second collector on it would start
  // without a word and take half the batches into its own database. Reusing the address alone
  // lets a restart bind at once and still fails while another one listens.
  http.set_socket_options([this](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listenSocket_ = sock;  // the last one offered is the one bound
  });

  // Refused before the body is read: a compressed body could unpack past the size limit.
  http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.has_header("Content-Encoding") &&
        req.get_header_value("Content-Encoding") != "identity") {
      answerError(res, 415, "Content-Encoding: not accepted, send the body uncompressed");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  // The body is read here rather than by httplib, which bounds a body of announced length but
  // would take a chunked one of any size into memory.
  http.Post("/v1/events", [this](const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
    if (!isJsonType(req.get_header_value("Content-Type"))) {
      answerError(res, 415, "Content-Type: expected application/json");
      return;
    }
    if (!req.has_header("Content-Length") &&
        req.get_header_value("Transfer-Encoding").find("chunked") == std::string::npos) {
      answerError(res, 411, "Content-Length: required (the body is a batch of events)");
      return;
    }
    std::string body;
    bool tooLarge = false;
    bool read = reader([&](const char* data, size_t length) {
      if (body.size() + length > kMaxBodyBytes) {
        tooLarge = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (tooLarge || res.status == 413) {
      // The rest of the body is still on the wire; the connection cannot carry another request.
      res.set_header("Connection", "close");
      answerError(res, 413, "body: larger than " + std::to_string(kMaxBodyBytes) + " bytes");
      return;
    }
    if (!read) {
      res.set_header("Connection", "close");
      answerError(res, 400, "body: could not be read to its end");
      return;
    }
    Batch batch = parseBatch(body);
    if (!batch.ok()) {
      answerError(res, 400, batch.error);
      return;
    }
    StoreResult stored = store_.add(batch.events, nowMs());
    if (!stored.ok()) {
      answerError(res, 500, stored.error);
      return;
    }
    Json answer = {{"accepted", stored.accepted}, {"duplicates", stored.duplicates}};
    if (batch.refused.empty()) return answerJson(res, 200, answer);
    // The sound events are stored; the sender learns which ones will never be taken, and why.
    Json refused = Json::array();
    for (const Refusal& r : batch.refused) {
      Json entry = {{"index", r.index}};
      if (!r.id.empty()) entry["id"] = r.id;
      entry["error"] = r.error;
      refused.push_back(std::move(entry));
    }
    answer["refused"] = std::move(refused);
    answerJson(res, 422, answer);
  });

  http.Get("/v1/summary", [this](const httplib::Request&, httplib::Response& res) {
    Summary summary;
    std::string error;
    if (!store_.summary(summary, error)) return answerError(res, 500, error);
    res.set_content(summaryJson(summary) + "\n", "application/json");
  });

  http.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    Summary summary;
    std::string error;
    if (!store_.summary(summary, error)) return answerError(res, 500, error);
    res.set_content(funnelPage(summary), "text/html; charset=utf-8");
  });

  // Every path answers a method it does not take with 405, naming those it does. httplib
  // answers HEAD from the GET handler.
  struct Route {
    const char* path;
    std::vector<std::string> methods;
  };
  const Route routes[] = {
      {"/v1/events", {"POST"}},
      {"/v1/summary", {"GET", "HEAD"}},
      {"/", {"GET", "HEAD"}},
  };
  for (const Route& route : routes) {
    std::string header, words;
    for (size_t i = 0; i < route.methods.size(); ++i) {
      header += (i ? ", " : "") + route.methods[i];
      words += (i == 0 ? "" : i + 1 == route.methods.size() ? " and " : ", ") + route.methods[i];
    }
    words += route.methods.size() == 1 ? " is served" : " are served";
    auto wrongMethod = [header, words, methods = route.methods](const httplib::Request& req,
                                                                httplib::Response& res) {
      res.set_header("Allow", header);
      answerJson(
          res, 405,
          {{"error", req.method + " " + req.path + ": only " + words}, {"allowed", methods}});
    };
    auto takes = [&](const char* m) {
      return std::find(route.methods.begin(), route.methods.end(), m) != route.methods.end();
    };
    if (!takes("GET")) http.Get(route.path, wrongMethod);
    if (!takes("POST")) http.Post(route.path, wrongMethod);
    http.Put(route.path, wrongMethod);
    http.Patch(route.path, wrongMethod);
    http.Delete(route.path, wrongMethod);
    http.Options(route.path, wrongMethod);
  }

  // Whatever httplib answers by itself (404, 413, ...) still gets a one-line JSON error.
  http.set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    std::string what = res.status == 404 ? req.method + " " + req.path + ": no such endpoint"
                       : res.status == 413
                           ? "body: larger than " + std::to_string(kMaxBodyBytes) + " bytes"
                           : "HTTP " + std::to_string(res.status);
    answerError(res, res.status, what);
  });
}

CollectorServer::~CollectorServer() {
  stop();
}

bool CollectorServer::bind(const std::string& host, int port, std::string& error) {
  bool ok = port == 0 ? (port_ = http_->bind_to_any_port(host)) > 0
                      : http_->bind_to_port(host, port) && (port_ = port) > 0;
  if (!ok) {
    port_ = 0;
    error = "cannot listen on " + host + ":" + std::to_string(port) +
            " (address in use, or not an address of this machine)";
    return false;
  }
  // httplib listens with a queue of 5: a crowd of devices connecting at once would see their
  // connections dropped and tried again a second later. Listening again only resizes it.
  ::listen(listenSocket_, std::max(1, settings_.backlog));
  return true;
}

ServerState CollectorServer::state() const {
  return {counters_->workers, counters_->busy, counters_->waiting, counters_->connections};
}

std::string CollectorServer::describe() const {
  ServerState s = state();
  int bound = systemBacklogBound();
  int backlog = bound > 0 ? std::min(settings_.backlog, bound) : settings_.backlog;
  return "workers up to " + std::to_string(settings_.workers) + " (started " +
         std::to_string(s.workers) + ", busy " + std::to_string(s.busy) + "), connections " +
         std::to_string(s.connections) + " (waiting " + std::to_string(s.waiting) +
         "), listen backlog " + std::to_string(backlog);
}

bool CollectorServer::run() {
  running_ = true;
  bool ok = stopping_ || http_->listen_after_bind();
  running_ = false;
  return ok || stopping_;
}

void CollectorServer::stop() {
  stopping_ = true;
  // httplib ignores a stop that comes before it has begun listening, so ask until run() is out.
  while (running_) {
    http_->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace swell::collector
