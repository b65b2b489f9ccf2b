/*
 * Plays the collector for the uploader and reads the outbox from outside. The server answers on
 * threads other than the test's, so the handler and the accessors share their records under
 * mutex_, and the accessors return copies that stay valid while requests go on arriving. A request
 * either uses up one planned failure or is recorded and its ids counted; both wake waitForIds. The
 * remaining helpers hold no state.
 */
#include "support/test_collector.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace swell::test {

std::vector<OutboxRow> readOutbox(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it still has to be closed.
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + file.string());
  }
  sqlite3_busy_timeout(db, 2000);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT seq, id, sdk, name, params, time, sent, reason FROM events "
                     "ORDER BY seq",
                     -1, &st, nullptr);
  std::vector<OutboxRow> rows;
  auto text = [&](int col) {
    const unsigned char* t = sqlite3_column_text(st, col);
    return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
  };
  // When the query cannot be prepared, for example because the table does not exist yet, st stays
  // null and the result is simply empty; only a file that cannot be opened throws.
  while (st && sqlite3_step(st) == SQLITE_ROW) {
    int state = sqlite3_column_int(st, 6);
    // A damaged row's parameters may not be JSON at all.
    rows.push_back({sqlite3_column_int64(st, 0), text(1), text(2), text(3),
                    nlohmann::json::parse(text(4), nullptr, false), sqlite3_column_int64(st, 5),
                    state == 1, state, text(7)});
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rows;
}

TestCollector::TestCollector(int port) {
  // One request a connection: a kept-alive one would hold the server's stop for seconds.
  server_.set_keep_alive_max_count(1);
  server_.Post("/v1/events", [this](const httplib::Request& req, httplib::Response& res) {
    std::function<void()> check;
    {
      // The hook is copied and then called without the lock, so it may itself use the collector's
      // accessors; mutex_ is not recursive, and calling them under it would deadlock.
      std::lock_guard lock(mutex_);
      check = check_;
    }
    if (check) check();
    std::lock_guard lock(mutex_);
    // A failed request leaves no body and no ids behind, so the same events sent again count as
    // accepted, not as duplicates.
    if (failNext_ > 0) {
      --failNext_;
      ++failuresAnswered_;
      res.status = failStatus_;
      res.set_content(failBody_, "application/json");
      changed_.notify_all();
      return;
    }
    nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
    contentTypes_.push_back(req.get_header_value("Content-Type"));
    int accepted = 0, duplicates = 0;
    // On an object without events this lookup adds a null entry, which the const lookup in
    // events() needs: there the key must already exist.
    if (body.is_object() && body["events"].is_array()) {
      // An id counts as accepted the first time any request brings it: a, b, a in a fresh
      // collector gives 2 accepted and 1 duplicate.
      for (auto& e : body["events"])
        (ids_.insert(e.value("id", "")).second ? accepted : duplicates)++;
    }
    batches_.push_back(std::move(body));
    res.set_content(nlohmann::json{{"accepted", accepted}, {"duplicates", duplicates}}.dump(),
                    "application/json");
    changed_.notify_all();
  });
  // Binding happens here, before the thread starts, so the port is known to the caller and a
  // failure can throw from the constructor.
  if (port == 0) {
    port_ = server_.bind_to_any_port("127.0.0.1");
  } else if (server_.bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  if (port_ <= 0) throw std::runtime_error("the test collector cannot listen");
  // The constructor waits until the server runs, so that the destructor's stop() finds a running
  // server to end; otherwise join() could wait forever.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::yield();
}

TestCollector::~TestCollector() {
  server_.stop();
  thread_.join();
}

void TestCollector::failNext(int n, int status, std::string body) {
  std::lock_guard lock(mutex_);
  // Replaces what was left of an earlier call and does not add to it; 0 cancels it.
  failNext_ = n;
  failStatus_ = status;
  failBody_ = std::move(body);
}

void TestCollector::onRequest(std::function<void()> check) {
  std::lock_guard lock(mutex_);
  check_ = std::move(check);
}

bool TestCollector::waitForIds(size_t n, std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  // Ids are counted since construction, so the wait returns at once if enough arrived before the
  // call.
  return changed_.wait_for(lock, deadline, [&] { return ids_.size() >= n; });
}

std::vector<nlohmann::json> TestCollector::batches() const {
  std::lock_guard lock(mutex_);
  return batches_;
}

std::set<std::string> TestCollector::ids() const {
  std::lock_guard lock(mutex_);
  return ids_;
}

std::vector<nlohmann::json> TestCollector::events() const {
  std::lock_guard lock(mutex_);
  std::vector<nlohmann::json> out;
  for (auto& b : batches_)
    for (auto& e : b["events"]) out.push_back(e);
  return out;
}

std::vector<std::string> TestCollector::contentTypes() const {
  std::lock_guard lock(mutex_);
  return contentTypes_;
}

int TestCollector::failuresAnswered() const {
  std::lock_guard lock(mutex_);
  return failuresAnswered_;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  auto end = std::chrono::steady_clock::now() + deadline;
  // The condition is tried before the clock is read, so even a zero deadline checks it once.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string rawExchange(int port, const std::string& bytes, const char* from) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_in source{};
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &source.sin_addr);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string got;
  // The source port is left at 0, so the system picks a free one and only the address is fixed.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // This limit applies to each recv, so every piece that arrives starts it anew.
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    char buf[4096];
    // A close gives 0 and a timeout gives -1; both end the loop and keep what has come so far.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, size_t(n));
  }
  ::close(fd);
  return got;
}

bool makeCertificate(const std::filesystem::path& dir, const std::string& ip) {
  // The address goes into subjectAltName because clients match an IP there, and -nodes leaves the
  // key without a passphrase. The folder's path is put between single quotes, so it must not
  // contain one.
  std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
      "-days 1 -subj /CN=" +
      ip + " -addext subjectAltName=IP:" + ip + " -keyout '" + (dir / "key.pem").string() +
      "' -out '" + (dir / "cert.pem").string() + "' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace swell::test
