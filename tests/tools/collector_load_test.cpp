// swell-collector-load as a designer runs it: its flags, and a small crowd of devices against a
// collector in this process, every event it sent stored once.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "collector_server.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell::collector {
namespace {

/// The figures the tool printed, by name ("requests" -> 40, ...).
std::map<std::string, double> figures(const std::string& out) {
  std::map<std::string, double> f;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name;
    double value = 0;
    if (!(words >> name) || name == "latency_ms" || !(words >> value)) continue;
    f[name] = value;
  }
  std::istringstream latency(out.substr(std::min(out.size(), out.find("latency_ms"))));
  std::string word, which;
  latency >> word;
  double v = 0;
  while (latency >> which >> v) f["latency " + which] = v;
  return f;
}

TEST(CollectorLoad, BadFlagsExitTwoWithOneLineNamingTheFlag) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--clients", "3"},
       "unknown flag --clients; usage: swell-collector-load [--devices N] [--seconds S] [--rate "
       "R] [--batch K] [--url http://HOST:PORT]"},
      {{"--devices"}, "--devices needs a value"},
      {{"--devices", "0"}, "--devices: expected a whole number from 1 to 100000, got \"0\""},
      {{"--devices", "2.5"}, "--devices: expected a whole number from 1 to 100000, got \"2.5\""},
      {{"--seconds", "soon"}, "--seconds: expected a number from 0.1 to 86400, got \"soon\""},
      {{"--rate", "-1"}, "--rate: expected a number from 0.01 to 1000, got \"-1\""},
      {{"--batch", "501"}, "--batch: expected a whole number from 1 to 500, got \"501\""},
      {{"--url", "https://127.0.0.1:1"},
       "--url: expected http://HOST:PORT, got \"https://127.0.0.1:1\""},
      {{"--url", "http://127.0.0.1:99999"},
       "--url: expected a port from 1 to 65535, got \"http://127.0.0.1:99999\""},
      {{"--url", "http://127.0.0.1:80/v1/events"},
       "--url: expected no path after the port, got \"http://127.0.0.1:80/v1/events\""},
  };
  for (const Case& c : cases) {
    test::SimRun r = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY, c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, "swell-collector-load: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(CollectorLoad, EveryEventOfACrowdIsStoredOnce) {
  test::TempDir dir;
  std::string error;
  auto store = EventStore::open(dir.path / "c.db", error);
  ASSERT_TRUE(store) << error;
  CollectorServer server(*store);
  ASSERT_TRUE(server.bind("127.0.0.1", 0, error)) << error;
  std::thread serving([&] { server.run(); });
  std::string url = "http://127.0.0.1:" + std::to_string(server.port());

  test::SimRun r = test::runBinary(
      SWELL_COLLECTOR_LOAD_BINARY,
      {"--devices", "20", "--seconds", "2", "--rate", "4", "--batch", "3", "--url", url});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  auto f = figures(r.out);
  EXPECT_EQ(f["requests"], 20 * 2 * 4);
  EXPECT_EQ(f["events"], 20 * 2 * 4 * 3);
  EXPECT_EQ(f["accepted"], f["events"]);
  EXPECT_EQ(f["duplicates"], 0);
  EXPECT_EQ(f["errors"], 0);
  EXPECT_EQ(f["refused"], 0);
  EXPECT_GT(f["latency max"], 0);
  EXPECT_LE(f["latency p50"], f["latency p99"]);

  // Run again: new ids, so nothing counts as a repeat of the first run.
  test::SimRun again = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY,
                                       {"--devices", "3", "--seconds", "1", "--url", url});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(figures(again.out)["accepted"], 3);

  httplib::Client c("127.0.0.1", server.port());
  auto summary = c.Get("/v1/summary");
  ASSERT_TRUE(summary);
  EXPECT_EQ(nlohmann::json::parse(summary->body)["events"], f["events"] + 3);
  server.stop();
  serving.join();
}

TEST(CollectorLoad, ACollectorThatIsNotThereFailsTheRun) {
  // A port that was free a moment ago, with nothing listening on it now.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  test::SimRun r = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY,
                                   {"--devices", "2", "--seconds", "1", "--url",
                                    "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port))});
  EXPECT_EQ(r.status, 1) << r.out;
  auto f = figures(r.out);
  EXPECT_EQ(f["accepted"], 0);
  EXPECT_GT(f["refused"], 0);
  EXPECT_GE(f["errors"], f["refused"]);
  EXPECT_NE(r.err.find("swell-collector-load: first error: connect: Connection refused"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace swell::collector
