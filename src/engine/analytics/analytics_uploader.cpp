#include "engine/analytics/analytics_uploader.h"

#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace swell {

namespace {

struct Row {
  int64_t seq;
  nlohmann::json event;
};

size_t discardBody(char*, size_t size, size_t count, void*) {
  return size * count;
}

// curl_global_init is not thread-safe; it runs once, on the thread that makes the first uploader.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

AnalyticsUploader::AnalyticsUploader(Settings settings) : settings_(std::move(settings)) {
  endpoint_ = settings_.collectorUrl;
  while (!endpoint_.empty() && endpoint_.back() == '/') endpoint_.pop_back();
  endpoint_ += "/v1/events";
  initCurlOnce();
  thread_ = std::thread([this] { run(); });
}

AnalyticsUploader::~AnalyticsUploader() {
  auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(settings_.drainSeconds));
  deadline_ = deadline.time_since_epoch().count();
  {
    std::lock_guard lock(mutex_);
    draining_ = true;
  }
  wakeUp_.notify_all();
  thread_.join();
}

void AnalyticsUploader::wake() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  wakeUp_.notify_one();
}

AnalyticsUploader::Stats AnalyticsUploader::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

bool AnalyticsUploader::pastDeadline() const {
  return draining() && Clock::now().time_since_epoch().count() >= deadline_.load();
}

void AnalyticsUploader::run() {
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* mark = nullptr;
  // Batches go oldest first and are marked whole, so the sent rows are always the oldest ones:
  // the next batch starts after the last one marked.
  int64_t cursor = 0;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  // No waiting for "100 Continue" on larger batches.
  headers = curl_slist_append(headers, "Expect:");

  auto closeDb = [&] {
    sqlite3_finalize(select);
    sqlite3_finalize(mark);
    sqlite3_close(db);
    db = nullptr;
    select = mark = nullptr;
  };
  auto openDb = [&] {
    if (db) return true;
    int rc = sqlite3_open_v2(settings_.database.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A short wait for the main thread's insert; ours is the one to yield, never the game's.
    if (rc == SQLITE_OK) sqlite3_busy_timeout(db, 1000);
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v2(db,
                              "SELECT seq, id, sdk, name, params, time FROM events "
                              "WHERE seq > ? AND sent = 0 ORDER BY seq LIMIT ?",
                              -1, &select, nullptr);
    // seq only grows, and a batch is the oldest unsent rows: every unsent row between its first
    // and last seq is in the batch, so one tiny UPDATE marks exactly the batch.
    if (rc == SQLITE_OK)
      rc = sqlite3_prepare_v2(db,
                              "UPDATE events SET sent = 1 WHERE sent = 0 AND seq BETWEEN ? AND ?",
                              -1, &mark, nullptr);
    if (rc != SQLITE_OK) closeDb();
    return rc == SQLITE_OK;
  };
  auto fetch = [&](std::vector<Row>& rows) {
    rows.clear();
    if (!openDb()) return false;
    sqlite3_bind_int64(select, 1, cursor);
    sqlite3_bind_int(select, 2, kBatchSize);
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
      auto text = [&](int col) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, col)),
                           size_t(sqlite3_column_bytes(select, col)));
      };
      nlohmann::json params = nlohmann::json::parse(text(4), nullptr, false);
      if (!params.is_object()) params = nlohmann::json::object();
      rows.push_back({sqlite3_column_int64(select, 0),
                      {{"id", text(1)},
                       {"sdk", text(2)},
                       {"name", text(3)},
                       {"params", std::move(params)},
                       {"time", sqlite3_column_int64(select, 5)}}});
    }
    sqlite3_reset(select);
    return rc == SQLITE_DONE;
  };
  auto markSent = [&](const std::vector<Row>& rows) {
    sqlite3_bind_int64(mark, 1, rows.front().seq);
    sqlite3_bind_int64(mark, 2, rows.back().seq);
    int rc = sqlite3_step(mark);
    sqlite3_reset(mark);
    if (rc != SQLITE_DONE) return false;
    cursor = rows.back().seq;
    // The main connection leaves checkpoints to this one; passive never waits for the game.
    sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return true;
  };
  auto post = [&](const std::vector<Row>& rows) {
    nlohmann::json events = nlohmann::json::array();
    for (auto& r : rows) events.push_back(r.event);
    // A name that is not UTF-8 goes with replacement characters; throwing here would end the game.
    std::string body = nlohmann::json{{"events", std::move(events)}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, endpoint_.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 2000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    // At shutdown a request in flight is cut at the deadline rather than holding the exit up.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(
        curl, CURLOPT_XFERINFOFUNCTION,
        +[](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
          return static_cast<AnalyticsUploader*>(self)->pastDeadline() ? 1 : 0;
        });
    if (curl_easy_perform(curl) != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status < 300;
  };

  double backoff = kFirstBackoff;
  std::vector<Row> rows;
  std::unique_lock lock(mutex_);
  while (!pastDeadline()) {
    pending_ = false;
    lock.unlock();
    bool read = fetch(rows);
    bool delivered = read && !rows.empty() && post(rows);
    // Sent but not marked (the database refused the UPDATE): the rows go again, and the
    // collector drops the repeats.
    bool marked = delivered && markSent(rows);
    lock.lock();
    if (marked) {
      ++stats_.batchesSent;
      stats_.rowsSent += rows.size();
      backoff = kFirstBackoff;
      continue;
    }
    if (read && rows.empty()) {
      if (draining()) break;
      wakeUp_.wait(lock, [&] { return pending_ || draining(); });
      continue;
    }
    ++stats_.failures;
    // A failure waits out its back-off whatever the game writes meanwhile; only the end of the
    // run cuts it short, at the drain deadline.
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(backoff));
    backoff = std::min(backoff * 2.0, kMaxBackoff);
    while (!pastDeadline()) {
      auto limit = until;
      if (draining()) limit = std::min(limit, Clock::time_point(Clock::duration(deadline_.load())));
      if (wakeUp_.wait_until(lock, limit) == std::cv_status::timeout && Clock::now() >= until)
        break;
      if (Clock::now() >= until) break;
    }
  }
  lock.unlock();
  closeDb();
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

}  // namespace swell
