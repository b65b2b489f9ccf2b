#include "engine/analytics/analytics_uploader.h"

#include <curl/curl.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <vector>

#include "engine/analytics/analytics_outbox.h"

namespace swell {

using nlohmann::json;

namespace {

// curl_global_init is not thread-safe; it runs once, on the thread that makes the first uploader.
void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

/// Compact JSON that cannot throw: text that is not UTF-8 goes with replacement characters.
std::string dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

/// How deeply arrays and objects nest in JSON text, read without parsing it (a damaged row may
/// nest deeply enough to end a parser's caller on the stack).
int nestingOf(std::string_view text) {
  int depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

/// A collector's answer, kept up to this many bytes: a refusal list for a full batch is far
/// smaller.
constexpr size_t kMaxAnswerBytes = 1 << 20;

size_t keepAnswer(char* data, size_t size, size_t count, void* out) {
  auto& body = *static_cast<std::string*>(out);
  size_t n = size * count;
  body.append(data, std::min(n, kMaxAnswerBytes - std::min(kMaxAnswerBytes, body.size())));
  return n;
}

/// A batch on its way: each row's seq and event as it is sent, and what the answer refused.
struct Batch {
  struct Row {
    int64_t seq;
    std::string id;  // as sent, to check a refusal against
    json event;
  };
  std::vector<Row> rows;
  /// By index in the batch: the refused rows and why.
  std::vector<std::pair<size_t, std::string>> refused;
};

/// The uploader's own connection to the outbox, opened on first use and again after a failure.
class Connection {
 public:
  explicit Connection(const std::filesystem::path& file) : file_(file) {}
  ~Connection() { close(); }

  bool open() {
    if (db_) return true;
    int rc =
        sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A short wait for the main thread's insert; ours is the one to yield, never the game's.
    if (rc == SQLITE_OK) sqlite3_busy_timeout(db_, 1000);
    // Replaces SQLite's own checkpoints after 1,000 pages: the thread copies the log itself.
    if (rc == SQLITE_OK)
      sqlite3_wal_hook(
          db_,
          [](void* self, sqlite3*, const char*, int frames) {
            static_cast<Connection*>(self)->logFrames_ = frames;
            return SQLITE_OK;
          },
          this);
    if (rc == SQLITE_OK) {
      std::string limit =
          "PRAGMA journal_size_limit=" + std::to_string(AnalyticsOutbox::kLogKeepBytes);
      sqlite3_exec(db_, limit.c_str(), nullptr, nullptr, nullptr);
    }
    auto prepare = [&](const char* sql, sqlite3_stmt** st) {
      if (rc == SQLITE_OK) rc = sqlite3_prepare_v2(db_, sql, -1, st, nullptr);
    };
    prepare(
        "SELECT seq, id, sdk, name, params, time FROM events "
        "WHERE seq > ? AND sent = 0 ORDER BY seq LIMIT ?",
        &select_);
    prepare("UPDATE events SET sent = 2, reason = ? WHERE seq = ? AND sent = 0", &refuse_);
    // seq only grows, and a batch is the oldest waiting rows: every waiting row between its
    // first and last seq is in the batch, so one tiny UPDATE marks exactly the batch.
    prepare("UPDATE events SET sent = 1 WHERE sent = 0 AND seq BETWEEN ? AND ?", &mark_);
    prepare("SELECT value FROM outbox_state WHERE key = 'dropped'", &readDropped_);
    if (rc != SQLITE_OK) close();
    return rc == SQLITE_OK;
  }

  void close() {
    for (sqlite3_stmt** st : {&select_, &refuse_, &mark_, &readDropped_}) {
      sqlite3_finalize(*st);
      *st = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
  }

  /// The oldest waiting rows after `cursor`: up to `limit` of them and kMaxBatchBytes of JSON
  /// (at least one). False when the database could not be read.
  bool fetch(int64_t cursor, int limit, Batch& batch) {
    batch.rows.clear();
    batch.refused.clear();
    if (!open()) return false;
    sqlite3_bind_int64(select_, 1, cursor);
    sqlite3_bind_int(select_, 2, limit);
    size_t bytes = 0;
    int rc;
    while ((rc = sqlite3_step(select_)) == SQLITE_ROW) {
      Batch::Row row{sqlite3_column_int64(select_, 0), "", eventOf(select_)};
      if (row.event["id"].is_string()) row.id = row.event["id"].get<std::string>();
      size_t size = dump(row.event).size() + 1;
      if (!batch.rows.empty() && bytes + size > AnalyticsUploader::kMaxBatchBytes) {
        rc = SQLITE_DONE;
        break;
      }
      bytes += size;
      batch.rows.push_back(std::move(row));
    }
    sqlite3_reset(select_);
    return rc == SQLITE_DONE;
  }

  /// Marks the batch: its refused rows refused, the others sent; all or nothing.
  bool mark(const Batch& batch) {
    if (!exec("BEGIN IMMEDIATE")) return false;
    bool ok = true;
    for (auto& [index, reason] : batch.refused) {
      sqlite3_bind_text(refuse_, 1, reason.data(), int(reason.size()), SQLITE_STATIC);
      sqlite3_bind_int64(refuse_, 2, batch.rows[index].seq);
      ok = ok && sqlite3_step(refuse_) == SQLITE_DONE;
      sqlite3_reset(refuse_);
    }
    sqlite3_bind_int64(mark_, 1, batch.rows.front().seq);
    sqlite3_bind_int64(mark_, 2, batch.rows.back().seq);
    ok = ok && sqlite3_step(mark_) == SQLITE_DONE;
    sqlite3_reset(mark_);
    if (ok && exec("COMMIT")) return true;
    exec("ROLLBACK");
    return false;
  }

  /// Copies the log into the database as far as the game's writes allow, never waiting for
  /// them.
  bool checkpoint() {
    if (!open()) return false;
    logFrames_ = 0;
    return sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) ==
           SQLITE_OK;
  }
  /// The log's size in pages after this connection's last commit, 0 after a checkpoint.
  int logFrames() const { return logFrames_; }

  /// Turns the count of dropped rows into a waiting event, in one transaction with zeroing it,
  /// so that a kill never reports a count twice nor loses it. The count reported, or 0.
  int64_t reportDropped(std::mt19937_64& ids) {
    if (!open()) return 0;
    auto readCount = [&] {
      int64_t n = 0;
      if (sqlite3_step(readDropped_) == SQLITE_ROW) n = sqlite3_column_int64(readDropped_, 0);
      sqlite3_reset(readDropped_);
      return n;
    };
    if (readCount() <= 0 || !exec("BEGIN IMMEDIATE")) return 0;
    int64_t n = readCount();
    std::string sql = "INSERT INTO events (id, sdk, name, params, time) VALUES ('" +
                      newEventId(ids) + "', 'social', '" + AnalyticsOutbox::kDroppedEvent + "', '" +
                      dump(json{{"count", n}}) + "', " + std::to_string(eventTimeNow()) +
                      "); UPDATE outbox_state SET value = 0 WHERE key = 'dropped'";
    if (n > 0 && exec(sql.c_str()) && exec("COMMIT")) return n;
    exec("ROLLBACK");
    return 0;
  }

 private:
  bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == 0; }

  /// A column as it is in the row: a damaged row goes as it is, for the collector to refuse.
  static json columnOf(sqlite3_stmt* st, int col) {
    switch (sqlite3_column_type(st, col)) {
      case SQLITE_INTEGER:
        return sqlite3_column_int64(st, col);
      case SQLITE_FLOAT:
        return sqlite3_column_double(st, col);
      case SQLITE_NULL:
        return nullptr;
      default:
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                           size_t(sqlite3_column_bytes(st, col)));
    }
  }

  static json eventOf(sqlite3_stmt* st) {
    json params = columnOf(st, 4);
    // The parameters go as the object they hold; text that is not one (a damaged row) goes as
    // text, so that the collector refuses this event, naming why, rather than something made up.
    if (params.is_string() &&
        nestingOf(params.get_ref<const std::string&>()) <= AnalyticsUploader::kMaxParamsNesting) {
      json parsed = json::parse(params.get_ref<const std::string&>(), nullptr, false);
      if (parsed.is_object()) params = std::move(parsed);
    }
    return {{"id", columnOf(st, 1)},
            {"sdk", columnOf(st, 2)},
            {"name", columnOf(st, 3)},
            {"params", std::move(params)},
            {"time", columnOf(st, 5)}};
  }

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* refuse_ = nullptr;
  sqlite3_stmt* mark_ = nullptr;
  sqlite3_stmt* readDropped_ = nullptr;
  int logFrames_ = 0;
};

/// The refusals a 4xx answer names, by index in `batch`; false when the answer names none or
/// does not match the batch (then nothing of it may be dropped).
bool readRefusals(const std::string& answer, size_t rows, const std::vector<std::string>& ids,
                  std::vector<std::pair<size_t, std::string>>& out) {
  out.clear();
  json body = json::parse(answer, nullptr, false);
  if (!body.is_object() || !body.contains("refused") || !body["refused"].is_array() ||
      body["refused"].empty())
    return false;
  std::set<size_t> seen;
  for (const json& r : body["refused"]) {
    if (!r.is_object() || !r.contains("index") || !r["index"].is_number_unsigned() ||
        !r.contains("error") || !r["error"].is_string())
      return false;
    size_t index = r["index"].get<size_t>();
    if (index >= rows || !seen.insert(index).second) return false;
    if (r.contains("id") && (!r["id"].is_string() || r["id"] != ids[index])) return false;
    std::string reason = r["error"].get<std::string>().substr(0, AnalyticsOutbox::kMaxReasonBytes);
    out.emplace_back(index, std::move(reason));
  }
  return true;
}

}  // namespace

AnalyticsUploader::AnalyticsUploader(Settings settings)
    : settings_(std::move(settings)), ids_(seededEventIds()) {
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

void AnalyticsUploader::requestCheckpoint() {
  {
    std::lock_guard lock(mutex_);
    checkpointWanted_ = true;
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
  Connection db(settings_.database);
  // Batches go oldest first and are marked whole, so the handled rows are always the oldest
  // ones: the next batch starts after the last one marked.
  int64_t cursor = 0;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  // No waiting for "100 Continue" on larger batches.
  headers = curl_slist_append(headers, "Expect:");
  // The key goes in a header of its own, never in the URL that a proxy's log would keep.
  if (!settings_.writeKey.empty())
    headers = curl_slist_append(headers, ("X-Swell-Key: " + settings_.writeKey).c_str());

  // One request: the status, or 0 when no answer came.
  auto post = [&](const Batch& batch, std::string& answer) -> long {
    json events = json::array();
    for (auto& r : batch.rows) events.push_back(r.event);
    json envelope = {{"events", std::move(events)}};
    if (!settings_.installId.empty()) envelope["install"] = settings_.installId;
    std::string body = dump(envelope);
    answer.clear();
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, endpoint_.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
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
    if (curl_easy_perform(curl) != CURLE_OK) return 0;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
  };

  enum class Outcome { Nothing, Delivered, Again, Failed };
  Batch batch;
  std::string answer;
  std::vector<std::string> ids;
  auto attempt = [&]() -> Outcome {
    if (!db.fetch(cursor, batchLimit_, batch)) return Outcome::Failed;
    if (batch.rows.empty()) return Outcome::Nothing;
    long status = post(batch, answer);
    if (status == 401 || status == 403) {
      std::lock_guard counted(mutex_);
      ++stats_.unauthorized;
    }
    if (status >= 400 && status < 500) {
      ids.clear();
      for (auto& r : batch.rows) ids.push_back(r.id);
      // Only the events an answer names are given up on; one that names none (a wrong URL's
      // 404, a refusal of the whole body) drops nothing, and the rows wait for a fix.
      if (!readRefusals(answer, batch.rows.size(), ids, batch.refused)) {
        if (status == 413 && batch.rows.size() > 1) {
          batchLimit_ = int(batch.rows.size() / 2);
          return Outcome::Again;
        }
        return Outcome::Failed;
      }
    } else if (status < 200 || status >= 300) {
      return Outcome::Failed;
    }
    // Sent but not marked (the database refused the UPDATE): the rows go again, and the
    // collector drops the repeats.
    if (!db.mark(batch)) return Outcome::Failed;
    cursor = batch.rows.back().seq;
    return Outcome::Delivered;
  };

  double backoff = kFirstBackoff;
  std::unique_lock lock(mutex_);
  // Copies the log when asked; called with the lock held, returns with it held.
  auto checkpointIfWanted = [&] {
    if (!std::exchange(checkpointWanted_, false)) return;
    lock.unlock();
    bool copied = db.checkpoint();
    lock.lock();
    if (copied) ++stats_.checkpoints;
  };
  while (!pastDeadline()) {
    pending_ = false;
    checkpointIfWanted();
    lock.unlock();
    Outcome outcome = attempt();
    int64_t reported = 0;
    bool copied = false;
    if (outcome == Outcome::Delivered) {
      reported = db.reportDropped(ids_);
      // The game leaves most checkpoints to this thread. Not after every batch: each is an
      // fsync, and a backlog of a hundred batches would wait for a hundred of them.
      if (db.logFrames() >= AnalyticsOutbox::kUploaderCheckpointFrames) copied = db.checkpoint();
    } else if (outcome == Outcome::Nothing && db.logFrames() > 0 && !draining()) {
      // All sent: the log goes into the database before a rest. (At the end of the run the
      // game's own connection does it as it closes.)
      copied = db.checkpoint();
    }
    lock.lock();
    if (copied) ++stats_.checkpoints;
    if (outcome == Outcome::Delivered) {
      ++stats_.batchesSent;
      stats_.rowsRefused += batch.refused.size();
      stats_.rowsSent += batch.rows.size() - batch.refused.size();
      stats_.droppedReported += uint64_t(reported);
      backoff = kFirstBackoff;
      continue;
    }
    if (outcome == Outcome::Again) continue;
    if (outcome == Outcome::Nothing) {
      // A row written since the look (during the checkpoint, say) is sent first, even at the
      // end of the run.
      if (pending_) continue;
      if (draining()) break;
      stats_.idle = true;
      wakeUp_.wait(lock, [&] { return pending_ || checkpointWanted_ || draining(); });
      stats_.idle = false;
      continue;
    }
    ++stats_.failures;
    // A failure waits out its back-off whatever the game writes meanwhile (copying the log
    // when asked); only the end of the run cuts it short, at the drain deadline.
    auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(backoff));
    backoff = std::min(backoff * 2.0, kMaxBackoff);
    while (!pastDeadline() && Clock::now() < until) {
      auto limit = until;
      if (draining()) limit = std::min(limit, Clock::time_point(Clock::duration(deadline_.load())));
      wakeUp_.wait_until(lock, limit);
      checkpointIfWanted();
    }
  }
  lock.unlock();
  db.close();
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

}  // namespace swell
