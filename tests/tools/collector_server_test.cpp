// The collector over real loopback HTTP, in this process on a free port: what the uploader and a
// designer's browser see.
#include "collector_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "support/pg_server.h"
#include "support/test_collector.h"
#include "support/test_engine.h"

namespace swell::collector {
namespace {

using Json = nlohmann::json;

std::string id(int n) {
  char buf[33];
  std::snprintf(buf, sizeof buf, "%032x", n);
  return buf;
}

Json levelEvent(int n, const std::string& name, int level) {
  return {{"id", id(n)},
          {"sdk", "social"},
          {"name", name},
          {"params", {{"fb_level", level}}},
          {"time", 1767225600000 + n}};
}

std::string batchOf(const std::vector<Json>& events) {
  return Json{{"events", events}}.dump();
}

class CollectorServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error, where = (dir_.path / "c.db").string();
    if (backend_ == "postgresql" && !test::freshPgDatabase(where, error)) GTEST_SKIP() << error;
    store_ = EventStore::open(where, error);
    ASSERT_TRUE(store_) << error;
    server_ = std::make_unique<CollectorServer>(*store_);
    ASSERT_TRUE(server_->bind("127.0.0.1", 0, error)) << error;
    ASSERT_GT(server_->port(), 0);
    thread_ = std::thread([this] { served_ = server_->run(); });
  }
  void TearDown() override {
    if (!server_) return;  // skipped, or failed to start
    server_->stop();
    if (thread_.joinable()) thread_.join();
    EXPECT_TRUE(served_);
  }

  httplib::Client client() { return httplib::Client("127.0.0.1", server_->port()); }

  httplib::Result post(const std::string& body) {
    return client().Post("/v1/events", body, "application/json");
  }

  Json summary() {
    auto r = client().Get("/v1/summary");
    EXPECT_TRUE(r);
    if (!r) return Json();
    EXPECT_EQ(r->status, 200);
    return Json::parse(r->body);
  }

  std::string backend_ = "sqlite";
  test::TempDir dir_;
  std::unique_ptr<EventStore> store_;
  std::unique_ptr<CollectorServer> server_;
  std::thread thread_;
  bool served_ = false;
};

/// What a sender and a reader see of the store runs on every backend.
class CollectorDeliveryTest : public CollectorServerTest,
                              public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    backend_ = GetParam();
    CollectorServerTest::SetUp();
  }
};

INSTANTIATE_TEST_SUITE_P(Backends, CollectorDeliveryTest, ::testing::Values("sqlite", "postgresql"),
                         [](auto& info) { return info.param; });

TEST_P(CollectorDeliveryTest, CountsEachEventOnceByLevel) {
  auto r = post(batchOf({levelEvent(1, "level_started", 1), levelEvent(2, "level_started", 2),
                         levelEvent(3, "fb_mobile_level_achieved", 1)}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(Json::parse(r->body), Json::parse(R"({"accepted": 3, "duplicates": 0})"));
  // The uploader sends again what it could not confirm, along with new events.
  r = post(batchOf({levelEvent(3, "fb_mobile_level_achieved", 1), levelEvent(4, "level_started", 1),
                    levelEvent(4, "level_started", 1)}));
  ASSERT_TRUE(r);
  EXPECT_EQ(Json::parse(r->body), Json::parse(R"({"accepted": 1, "duplicates": 2})"));

  EXPECT_EQ(summary(), Json::parse(R"({"events": 4, "devices": 0, "anonymousEvents": 4, "levels": [
      {"level": 1, "started": 2, "achieved": 1, "startedDevices": 2, "achievedDevices": 1},
      {"level": 2, "started": 1, "achieved": 0, "startedDevices": 1, "achievedDevices": 0}]})"));
  auto page = client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("<svg"), std::string::npos);
  EXPECT_NE(page->body.find("2 started · 1 achieved · 50% drop-off"), std::string::npos);
}

TEST_P(CollectorDeliveryTest, StoresTheSoundEventsOfABatchAndNamesTheRefusedOnes) {
  Json badTime = levelEvent(3, "level_started", 1);
  badTime["time"] = "now";
  Json badId = levelEvent(4, "level_started", 1);
  badId["id"] = "4";
  auto r = post(batchOf({levelEvent(1, "level_started", 1), badTime,
                         levelEvent(2, "fb_mobile_level_achieved", 1), badId}));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 422);
  EXPECT_EQ(Json::parse(r->body), Json::parse(R"j({"accepted": 2, "duplicates": 0, "refused": [
      {"index": 1, "id": ")j" + id(3) + R"j(",
       "error": "events/1/time: expected a non-negative integer (ms since the Unix epoch)"},
      {"index": 3, "error": "events/3/id: expected 32 lowercase hex characters"}]})j"));
  EXPECT_EQ(summary(), Json::parse(R"({"events": 2, "devices": 0, "anonymousEvents": 2, "levels": [
      {"level": 1, "started": 1, "achieved": 1, "startedDevices": 1, "achievedDevices": 1}]})"));

  // A body that is not a batch is refused whole, and nothing of it is stored.
  r = post(R"({"events": [)" + levelEvent(5, "level_started", 1).dump() + "], \"more\": 1}");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(Json::parse(r->body), Json({{"error", "body: unknown key \"more\""}}));
  EXPECT_EQ(summary()["events"], 2);
}

TEST_F(CollectorServerTest, AnswersEveryOtherRequestWithAJsonError) {
  std::string huge = batchOf({levelEvent(1, "level_started", 1)});
  huge.insert(huge.size() - 2, std::string(kMaxBodyBytes, ' '));
  std::string one = batchOf({levelEvent(1, "level_started", 1)});
  struct Case {
    std::string what;
    httplib::Result result;
    int status;
    std::string error;
  };
  Case cases[] = {
      {"huge", post(huge), 413, "body: larger than 1048576 bytes"},
      {"huge chunked",
       client().Post(
           "/v1/events",
           [&](size_t offset, httplib::DataSink& sink) {
             // Sent in pieces, without a length up front.
             size_t n = std::min<size_t>(64 * 1024, huge.size() - offset);
             sink.write(huge.data() + offset, n);
             if (offset + n == huge.size()) sink.done();
             return true;
           },
           "application/json"),
       413, "body: larger than 1048576 bytes"},
      {"form", client().Post("/v1/events", one, "application/x-www-form-urlencoded"), 415,
       "Content-Type: expected application/json"},
      {"gzip", client().Post("/v1/events", {{"Content-Encoding", "gzip"}}, one, "application/json"),
       415, "Content-Encoding: not accepted, send the body uncompressed"},
      {"elsewhere", client().Get("/v1/other"), 404, "GET /v1/other: no such endpoint"},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(c.result) << c.what << ": " << httplib::to_string(c.result.error());
    EXPECT_EQ(c.result->status, c.status) << c.what;
    Json body = Json::parse(c.result->body, nullptr, false);
    EXPECT_EQ(body, Json({{"error", c.error}})) << c.what << ": " << c.result->body;
  }

  // Every endpoint answers a method it does not take with 405, naming the ones it does.
  struct WrongMethod {
    httplib::Result result;
    std::string error, allow;
  };
  WrongMethod wrong[] = {
      {client().Put("/v1/events", one, "application/json"), "PUT /v1/events: only POST is served",
       "POST"},
      {client().Get("/v1/events"), "GET /v1/events: only POST is served", "POST"},
      {client().Post("/v1/summary", "", "application/json"),
       "POST /v1/summary: only GET and HEAD are served", "GET, HEAD"},
      {client().Delete("/"), "DELETE /: only GET and HEAD are served", "GET, HEAD"},
      {client().Options("/v1/summary"), "OPTIONS /v1/summary: only GET and HEAD are served",
       "GET, HEAD"},
  };
  for (auto& w : wrong) {
    SCOPED_TRACE(w.error);
    ASSERT_TRUE(w.result) << httplib::to_string(w.result.error());
    EXPECT_EQ(w.result->status, 405);
    EXPECT_EQ(w.result->get_header_value("Allow"), w.allow);
    Json allowed = Json::array();
    for (size_t at = 0; at < w.allow.size();) {
      size_t comma = std::min(w.allow.find(", ", at), w.allow.size());
      allowed.push_back(w.allow.substr(at, comma - at));
      at = comma + 2;
    }
    EXPECT_EQ(Json::parse(w.result->body, nullptr, false),
              Json({{"error", w.error}, {"allowed", allowed}}));
  }
  auto head = client().Head("/v1/summary");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(summary()["events"], 0);
  // The server still takes batches after refusing all of that.
  auto r = post(one);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

TEST_P(CollectorDeliveryTest, ConcurrentUploadersOfTheSameEventsCountEachOnce) {
  // Four uploaders each send the same 100 events in batches of 10, out of step with each other.
  std::vector<std::thread> uploaders;
  std::atomic<int> accepted = 0, duplicates = 0, failures = 0;
  for (int u = 0; u < 4; ++u)
    uploaders.emplace_back([&, u] {
      for (int b = 0; b < 10; ++b) {
        int start = ((b + u * 3) % 10) * 10;
        std::vector<Json> events;
        for (int i = start; i < start + 10; ++i)
          events.push_back(levelEvent(i, i % 2 ? "fb_mobile_level_achieved" : "level_started", 1));
        auto r = post(batchOf(events));
        if (!r || r->status != 200) {
          ++failures;
          continue;
        }
        Json j = Json::parse(r->body);
        accepted += j["accepted"].get<int>();
        duplicates += j["duplicates"].get<int>();
      }
    });
  for (auto& t : uploaders) t.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(accepted, 100);
  EXPECT_EQ(duplicates, 300);
  EXPECT_EQ(summary()["events"], 100);
  EXPECT_EQ(summary()["levels"], Json::parse(R"([
      {"level": 1, "started": 50, "achieved": 50, "startedDevices": 50, "achievedDevices": 50}])"));
}

TEST_P(CollectorDeliveryTest, ServesTheSummaryWhileManyDevicesKeepTheirConnectionsOpen) {
  // Each device has posted once and keeps its connection for the next batch, as the uploader
  // does: far more of them than the machine has cores.
  const int devices = 3 * int(std::max(8u, std::thread::hardware_concurrency()));
  std::vector<std::unique_ptr<httplib::Client>> kept;
  for (int d = 0; d < devices; ++d) {
    kept.push_back(std::make_unique<httplib::Client>("127.0.0.1", server_->port()));
    kept.back()->set_keep_alive(true);
    auto r = kept.back()->Post("/v1/events", batchOf({levelEvent(d, "level_started", 1)}),
                               "application/json");
    ASSERT_TRUE(r) << d << ": " << httplib::to_string(r.error());
    ASSERT_EQ(r->status, 200);
  }
  // A designer's page and a new device are answered at once, not when a kept connection
  // closes five seconds on.
  httplib::Client designer("127.0.0.1", server_->port());
  designer.set_read_timeout(2, 0);
  auto r = designer.Get("/v1/summary");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(Json::parse(r->body)["events"], devices);
  r = designer.Get("/");
  ASSERT_TRUE(r) << httplib::to_string(r.error());
  EXPECT_EQ(r->status, 200);
  // And the kept connections still carry their next batches.
  for (int d = 0; d < devices; ++d) {
    auto again = kept[size_t(d)]->Post(
        "/v1/events", batchOf({levelEvent(devices + d, "level_started", 1)}), "application/json");
    ASSERT_TRUE(again) << d;
    EXPECT_EQ(again->status, 200);
  }
  EXPECT_GE(server_->state().open, devices);
  EXPECT_EQ(summary()["events"], 2 * devices);
}

TEST_F(CollectorServerTest, KeptAliveRequestsDoNotWaitForTheDelayedAcknowledgement) {
  // The uploader's connection sends without delay; a plainer client writes its headers and its
  // body apart and waits for the first to be acknowledged. Neither may wait on the server.
  int n = 0;
  using Clock = std::chrono::steady_clock;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (bool nodelay : {true, false}) {
    SCOPED_TRACE(nodelay ? "client sends at once" : "client waits for acknowledgements");
    auto client = [&] {
      auto c = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
      c->set_keep_alive(true);
      c->set_tcp_nodelay(nodelay);
      return c;
    };
    auto timed = [&](httplib::Client& c) {
      auto start = Clock::now();
      auto r =
          c.Post("/v1/events", batchOf({levelEvent(n++, "level_started", 1)}), "application/json");
      EXPECT_TRUE(r && r->status == 200);
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    // A connection's first request pays for the connection too, so it is the slowest one a
    // connection has when nothing holds answers back. The median of several such firsts is what
    // this machine takes right now, however loaded it is; one sample alone can be a lucky one.
    std::vector<double> firsts;
    for (int i = 0; i < 7; ++i) firsts.push_back(timed(*client()));
    auto kept = client();
    timed(*kept);
    std::vector<double> later;
    for (int i = 0; i < 20; ++i) later.push_back(timed(*kept));
    double fresh = median(firsts), again = median(later);
    EXPECT_LE(again, 5 * fresh) << "a first request takes " << fresh << " ms, then a median of "
                                << again << " ms a request on the same connection";
  }
}

/// The status of each answer in `bytes`, in order.
std::vector<int> statuses(const std::string& bytes) {
  std::vector<int> out;
  for (size_t at = bytes.find("HTTP/1.1 "); at != std::string::npos;
       at = bytes.find("HTTP/1.1 ", at + 1))
    out.push_back(std::atoi(bytes.c_str() + at + 9));
  return out;
}

TEST_F(CollectorServerTest, ReadsRequestsAsTheyComeOnTheWire) {
  auto postOf = [](int n, const std::string& extra) {
    std::string body = batchOf({levelEvent(n, "level_started", 1)});
    return "POST /v1/events HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  };
  std::string chunkBody = batchOf({levelEvent(3, "level_started", 1)});
  char size[16];
  std::snprintf(size, sizeof size, "%zx", chunkBody.size() - 10);
  std::string chunked =
      "POST /v1/events HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
      std::string(size) + "\r\n" + chunkBody.substr(0, chunkBody.size() - 10) + "\r\na\r\n" +
      chunkBody.substr(chunkBody.size() - 10) + "\r\n0\r\n\r\n";
  // A body of 2,500 bytes in chunks of one byte, each with a long extension: far more bytes
  // than the largest body, which must not all be held.
  std::string padded =
      "POST /v1/events HTTP/1.1\r\nContent-Type: application/json\r\n"
      "Transfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 2500; ++i) padded += "1;" + std::string(500, 'x') + "\r\n \r\n";
  padded += "0\r\n\r\n";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<int> statuses;
    std::string lastBody;  // the end of what came back
  };
  const Case cases[] = {
      {"requests sent back to back, the last one chunked",
       postOf(1, "") + postOf(2, "") + chunked,
       {200, 200, 200},
       "{\"accepted\":1,\"duplicates\":0}\n"},
      {"HTTP/1.0 without keep-alive", "GET /v1/summary HTTP/1.0\r\n\r\n", {200}, ""},
      {"not a request line",
       "HELLO\r\n\r\n",
       {400},
       "{\"error\":\"request: not an HTTP request line\"}\n"},
      {"a header line without a name",
       "GET / HTTP/1.1\r\n: x\r\n\r\n",
       {400},
       "{\"error\":\"headers: a line without a name\"}\n"},
      {"headers without end",
       "GET / HTTP/1.1\r\nX-Long: " + std::string(9000, 'a'),
       {431},
       "{\"error\":\"headers: larger than 8192 bytes\"}\n"},
      {"a small body in too many bytes",
       padded,
       {413},
       "{\"error\":\"body: larger than 1048576 bytes\"}\n"},
      {"a length that is not a number",
       "POST /v1/events HTTP/1.1\r\nContent-Type: application/json\r\nContent-Length: 1x\r\n\r\n",
       {400},
       "{\"error\":\"Content-Length: not a number\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string got = test::rawExchange(server_->port(), c.bytes);
    EXPECT_EQ(statuses(got), c.statuses) << got;
    if (!c.lastBody.empty()) {
      ASSERT_GE(got.size(), c.lastBody.size()) << got;
      EXPECT_EQ(got.substr(got.size() - c.lastBody.size()), c.lastBody);
    }
  }
  EXPECT_EQ(summary()["events"], 3);
}

TEST_F(CollectorServerTest, AnswersAnExpectedContinueBeforeTheBody) {
  std::string body = batchOf({levelEvent(1, "level_started", 1)});
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(server_->port()));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  timeval tv{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string head =
      "POST /v1/events HTTP/1.1\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
      "Connection: close\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  char buf[4096];
  ssize_t n = ::recv(fd, buf, sizeof buf, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, size_t(n)), "HTTP/1.1 100 Continue\r\n\r\n");
  ::send(fd, body.data(), body.size(), MSG_NOSIGNAL);
  std::string got;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, size_t(n));
  ::close(fd);
  EXPECT_EQ(statuses(got), std::vector<int>{200}) << got;
}

TEST(CollectorServer, SlowsAFloodFromOneAddressAndServesTheOthers) {
  test::TempDir dir;
  std::string error;
  auto store = EventStore::open(dir.path / "c.db", error);
  ASSERT_TRUE(store) << error;
  ServerSettings settings;
  settings.ratePerAddress = 2;
  settings.burstPerAddress = 3;
  CollectorServer server(*store, settings);
  ASSERT_TRUE(server.bind("127.0.0.1", 0, error)) << error;
  std::thread serving([&] { server.run(); });

  // Ten requests at once from one address: the burst is answered, the rest told when to retry.
  std::string flood;
  for (int i = 0; i < 10; ++i)
    flood += std::string("GET /v1/summary HTTP/1.1\r\n") + (i == 9 ? "Connection: close\r\n" : "") +
             "\r\n";
  std::string got = test::rawExchange(server.port(), flood, "127.0.0.1");
  std::vector<int> s = statuses(got);
  ASSERT_EQ(s.size(), 10u) << got;
  EXPECT_EQ(std::vector<int>(s.begin(), s.begin() + 3), std::vector<int>(3, 200));
  EXPECT_GE(std::count(s.begin(), s.end(), 429), 6) << got;
  EXPECT_NE(got.find("Retry-After: 1\r\n"), std::string::npos) << got;
  EXPECT_NE(got.find(R"({"error":"rate limit: more than 2.0 requests a second from 127.0.0.1"})"),
            std::string::npos)
      << got;

  // Another address is served at once, and the flooding one again once its bucket refills.
  EXPECT_EQ(statuses(test::rawExchange(server.port(), "GET / HTTP/1.0\r\n\r\n", "127.0.0.2")),
            std::vector<int>{200});
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(statuses(test::rawExchange(server.port(), "GET / HTTP/1.0\r\n\r\n", "127.0.0.1")),
            std::vector<int>{200});
  server.stop();
  serving.join();
}

TEST(CollectorServer, AFloodFromManyAddressesKeepsTheRateTableBounded) {
  test::TempDir dir;
  std::string error;
  auto store = EventStore::open(dir.path / "c.db", error);
  ASSERT_TRUE(store) << error;
  ServerSettings settings;
  settings.ratePerAddress = 0.001;  // no bucket refills while the test runs
  settings.burstPerAddress = 2;
  settings.addressesKept = 50;
  CollectorServer server(*store, settings);
  ASSERT_TRUE(server.bind("127.0.0.1", 0, error)) << error;
  std::thread serving([&] { server.run(); });
  const std::string request = "GET /v1/summary HTTP/1.0\r\n\r\n";
  // Every address of 127.0.0.0/8 reaches the loopback interface.
  for (int i = 0; i < 300; ++i) {
    std::string from = "127.0." + std::to_string(1 + i / 200) + "." + std::to_string(1 + i % 200);
    ASSERT_EQ(statuses(test::rawExchange(server.port(), request, from.c_str())),
              std::vector<int>{200})
        << from;
    EXPECT_LE(server.addressesHeld(), 2 * settings.addressesKept) << from;
  }
  // The address flooding now is still held back.
  for (int expected : {200, 200, 429})
    EXPECT_EQ(statuses(test::rawExchange(server.port(), request, "127.0.3.1")),
              std::vector<int>{expected});
  server.stop();
  serving.join();
}

TEST(CollectorServer, StopsEvenBeforeItRuns) {
  test::TempDir dir;
  std::string error;
  auto store = EventStore::open(dir.path / "c.db", error);
  ASSERT_TRUE(store) << error;
  for (int i = 0; i < 20; ++i) {
    CollectorServer server(*store);
    ASSERT_TRUE(server.bind("127.0.0.1", 0, error)) << error;
    bool served = false;
    std::thread t([&] { served = server.run(); });
    server.stop();
    t.join();
    EXPECT_TRUE(served);
  }
}

}  // namespace
}  // namespace swell::collector
