// Test support for the analytics tests: a loopback HTTP server that answers the uploader as the
// collector would (or with a failure when told), and a reader of the outbox's rows.
#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace swell::test {

/// Whether `id` is an event id as the outbox makes them: 32 lowercase hex characters.
inline bool isEventId(const std::string& id) {
  return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

/// One row of an outbox database, read with SQLite directly.
struct OutboxRow {
  int64_t seq = 0;
  std::string id, sdk, name;
  nlohmann::json params;
  int64_t time = 0;
  bool sent = false;
  int state = 0;       ///< AnalyticsOutbox::State: waiting, sent or refused
  std::string reason;  ///< why the collector refused it
};

/// Every row of the database at `file`, in seq order.
std::vector<OutboxRow> readOutbox(const std::filesystem::path& file);

class TestCollector {
 public:
  /// Listens on 127.0.0.1: the given port, or any free one for 0.
  explicit TestCollector(int port = 0);
  ~TestCollector();

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  /// Answers the next `n` requests with `status` and `body` instead of taking them.
  void failNext(int n, int status = 500, std::string body = R"({"error": "told to fail"})");
  /// Runs in the handler before it answers (for checks of the outbox at that moment).
  void onRequest(std::function<void()> check);
  /// Waits until `n` distinct ids have been accepted; false at the deadline.
  bool waitForIds(size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(5));

  /// Accepted request bodies, in order.
  std::vector<nlohmann::json> batches() const;
  std::set<std::string> ids() const;
  /// Accepted events in arrival order, repeats included.
  std::vector<nlohmann::json> events() const;
  std::vector<std::string> contentTypes() const;
  int failuresAnswered() const;

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int failNext_ = 0;
  int failStatus_ = 500;
  std::string failBody_;
  int failuresAnswered_ = 0;
  std::function<void()> check_;
  std::vector<nlohmann::json> batches_;
  std::vector<std::string> contentTypes_;
  std::set<std::string> ids_;
};

/// Polls `condition` until it holds or the deadline passes (for state only a database shows).
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds deadline = std::chrono::seconds(5));

/// Writes `bytes` in one piece to the collector on 127.0.0.1:`port` over a connection from the
/// address `from` (any of 127.0.0.0/8 reaches loopback), and reads until it closes, two seconds at
/// most: what came back, raw. Empty when the connection cannot be made.
std::string rawExchange(int port, const std::string& bytes, const char* from = "127.0.0.1");

/// A self-signed certificate for the address `ip`, cert.pem and key.pem in `dir`, made with the
/// openssl program: false when it is missing.
bool makeCertificate(const std::filesystem::path& dir, const std::string& ip = "127.0.0.1");

}  // namespace swell::test
