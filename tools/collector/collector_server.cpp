#include "collector_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <chrono>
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

}  // namespace

CollectorServer::CollectorServer(EventStore& store)
    : store_(store), http_(std::make_unique<httplib::Server>()) {
  httplib::Server& http = *http_;
  http.set_payload_max_length(kMaxBodyBytes);
  // The uploader sends batch after batch on one connection; httplib's default closes it every 5.
  http.set_keep_alive_max_count(100);
  // On a kept connection an answer written in pieces would otherwise wait for the sender's
  // delayed acknowledgement, about 40 ms a batch.
  http.set_tcp_nodelay(true);
  // httplib's default shares the port (SO_REUSEPORT): a second collector on it would start
  // without a word and take half the batches into its own database. Reusing the address alone
  // lets a restart bind at once and still fails while another one listens.
  http.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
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
  }
  return ok;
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
