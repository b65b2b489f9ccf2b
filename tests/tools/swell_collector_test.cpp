// swell-collector as a script starts it: its flags, its one line, its database and its signals.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "event_store.h"
#include "support/collector_process.h"
#include "support/pg_server.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

using Running = test::CollectorProcess;

// Reads in binary so the comparison is byte for byte. A file that cannot be opened gives an empty
// string, which cannot equal the non-empty text the caller compares with.
std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the real binary once per row and compares the whole of stderr, final newline included, so
// rewording a message or adding a flag to the usage line means changing its row here too.
TEST(SwellCollector, BadFlagsExitTwoWithOneLineNamingTheFlag) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The values sit just outside what is allowed: 65536 is one past the last port, 0.5 is under the
  // smallest burst of 1, and 80x begins with a valid number, so a parser that stops at the first
  // non-digit would wrongly take it as 80. A flag with its value missing and a flag given an empty
  // value have different messages.
  const Case cases[] = {
      {{"--verbose"},
       "swell-collector: unknown flag --verbose; usage: swell-collector [--port N] [--db FILE] "
       "[--bind ADDR] [--workers N] [--rate-limit R] [--rate-burst B] [--read-token-file F] "
       "[--write-key-file F] [--tls-cert F --tls-key F]\n"},
      {{"--read-token-file"}, "swell-collector: --read-token-file needs a file name\n"},
      {{"--tls-cert", "c.pem"}, "swell-collector: --tls-cert needs --tls-key too\n"},
      {{"--port"}, "swell-collector: --port needs a value\n"},
      {{"--port", "80x"},
       "swell-collector: --port: expected a port number from 0 to 65535, got \"80x\"\n"},
      {{"--port", "65536"},
       "swell-collector: --port: expected a port number from 0 to 65535, got \"65536\"\n"},
      {{"--port", "-1"},
       "swell-collector: --port: expected a port number from 0 to 65535, got \"-1\"\n"},
      {{"--db", ""}, "swell-collector: --db: expected a non-empty value\n"},
      {{"--rate-limit", "-1"},
       "swell-collector: --rate-limit: expected a number from 0 to 1000000, got \"-1\"\n"},
      {{"--rate-burst", "0.5"},
       "swell-collector: --rate-burst: expected a number from 1 to 1000000, got \"0.5\"\n"},
      {{"--workers", "0"},
       "swell-collector: --workers: expected a whole number from 1 to 1024, got \"0\"\n"},
  };
  for (auto& c : cases) {
    test::SimRun r = test::runBinary(SWELL_COLLECTOR_BINARY, c.args);
    // Several rows begin with the same flag, so this label alone does not tell them apart; the
    // stderr comparison that follows does.
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
}

TEST(SwellCollector, ACorruptDatabaseExitsOneAndStaysAsItWas) {
  test::TempDir dir;
  fs::path db = dir.path / "collector.db";
  // Starts like a real SQLite header, but a space stands where the format has a zero byte, so
  // SQLite rejects it. The file must not be empty: SQLite takes an empty file for a new database.
  const std::string junk = "SQLite format 3 but not really, and something precious after it\n";
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // the collector starts.
  std::ofstream(db, std::ios::binary) << junk;
  test::SimRun r = test::runBinary(SWELL_COLLECTOR_BINARY, {"--port", "0", "--db", db.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "swell-collector: " + db.string() + ": file is not a database\n");
  EXPECT_EQ(bytesOf(db), junk);
  EXPECT_FALSE(fs::exists(db.string() + "-wal"));
}

TEST(SwellCollector, ListensOnALineStoresAndStopsCleanlyOnASignal) {
  for (int signal : {SIGTERM, SIGINT}) {
    // Each signal gets a directory of its own. With a shared one, the second round would find the
    // first round's event in the database, and the count of 1 would pass even if nothing had been
    // stored.
    test::TempDir dir;
    Running collector({"--port", "0"}, dir.path);
    // Port 0 lets the system pick a free port, so tests can run side by side; the requests need
    // the port that was really taken, hence the assert.
    ASSERT_GT(collector.port, 0) << collector.line;
    EXPECT_EQ(collector.line, "swell-collector: listening on http://127.0.0.1:" +
                                  std::to_string(collector.port) + "\n");

    httplib::Client client("127.0.0.1", collector.port);
    auto r =
        client.Post("/v1/events",
                    R"({"events": [{"id": "0123456789abcdef0123456789abcdef", "sdk": "social",)"
                    R"( "name": "level_started", "params": {"fb_level": 1}, "time": 1}]})",
                    "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The collector is stopped before its database is opened here, so the summary shows what the
    // finished process left on disk.
    EXPECT_EQ(collector.stop(signal), 0) << signal;

    // The default database is collector.db where it was started.
    std::string error;
    auto store = collector::EventStore::open(dir.path / "collector.db", error);
    ASSERT_TRUE(store) << error;
    collector::Summary s;
    ASSERT_TRUE(store->summary(s, error)) << error;
    EXPECT_EQ(s.events, 1);
  }
}

TEST(SwellCollector, APortInUseExitsOne) {
  test::TempDir dir;
  // The two collectors get different database files, which leaves the port as the only thing they
  // can clash over.
  Running first({"--port", "0", "--db", (dir.path / "a.db").string()}, dir.path);
  ASSERT_GT(first.port, 0);
  test::SimRun r = test::runBinary(SWELL_COLLECTOR_BINARY, {"--port", std::to_string(first.port),
                                                            "--db", (dir.path / "b.db").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "swell-collector: cannot listen on 127.0.0.1:" + std::to_string(first.port) +
                       " (address in use, or not an address of this machine)\n");
  EXPECT_EQ(first.stop(SIGTERM), 0);
}

TEST(SwellCollector, TakesItsReadTokenFromAnOwnersFileAndWarnsWhenOpenWithoutOne) {
  test::TempDir dir;
  std::string db = (dir.path / "c.db").string();
  // The mode is set explicitly after writing, so the result does not depend on the umask. Mode
  // 0644 gives others read access only, and that is already enough for a refusal.
  test::writeFile(dir.path, "shared", "token\n");
  std::string shared = (dir.path / "shared").string();
  ::chmod(shared.c_str(), 0644);
  test::SimRun r = test::runBinary(SWELL_COLLECTOR_BINARY,
                                   {"--port", "0", "--db", db, "--read-token-file", shared});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "swell-collector: " + shared +
                       ": readable or writable by others than its owner (chmod 600 " + shared +
                       ")\n");

  // An address that is not loopback (nor this machine's: it cannot listen) says the funnel is
  // open to whoever reaches it, unless a token guards it.
  const std::vector<std::string> open = {"--port", "0", "--db", db, "--bind", "192.0.2.1"};
  const std::string cannot =
      "swell-collector: cannot listen on 192.0.2.1:0 (address in use, or not an address of this "
      "machine)\n";
  // The warning has to come before the listen failure, and the failure ends the process, so both
  // can be compared as one text.
  r = test::runBinary(SWELL_COLLECTOR_BINARY, open);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "swell-collector: warning: listening on 192.0.2.1 without a read token: anyone who "
            "reaches the port reads the funnel (--read-token-file or "
            "SWELL_COLLECTOR_READ_TOKEN)\n" +
                cannot);
  // The flags are unchanged and only the environment differs: a token given there silences the
  // warning, leaving just the listen failure.
  r = test::runBinary(SWELL_COLLECTOR_BINARY, open, "SWELL_COLLECTOR_READ_TOKEN=t ");
  EXPECT_EQ(r.err, cannot);

  // The file ends in a newline but the bearer header sent below does not, so the collector has to
  // drop it when it reads the token.
  test::writeFile(dir.path, "token", "from-the-file\n");
  ::chmod((dir.path / "token").c_str(), 0600);
  Running guarded({"--port", "0", "--db", db, "--read-token-file", (dir.path / "token").string()},
                  dir.path);
  ASSERT_GT(guarded.port, 0) << guarded.line;
  httplib::Client client("127.0.0.1", guarded.port);
  // Asking without the header first shows that the 200 that follows is owed to the token.
  auto refused = client.Get("/v1/summary");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 401);
  auto read = client.Get("/v1/summary", {{"Authorization", "Bearer from-the-file"}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 200);
  EXPECT_EQ(guarded.stop(SIGTERM), 0);
}

TEST(SwellCollector, AStartRefusedForAnyReasonCreatesNoDatabase) {
  test::TempDir dir;
  test::writeFile(dir.path, "shared", "token\n");
  ::chmod((dir.path / "shared").c_str(), 0644);
  test::writeFile(dir.path, "junk.pem", "not a certificate\n");
  // Occupies a port for the last refusal. Its own database has another name, so it cannot be what
  // creates the file looked for below.
  Running other({"--port", "0", "--db", (dir.path / "other.db").string()}, dir.path);
  ASSERT_GT(other.port, 0) << other.line;
  const std::string shared = (dir.path / "shared").string(),
                    junk = (dir.path / "junk.pem").string();
  // The junk file serves as both certificate and key, so the pair is complete and the refusal
  // comes from its contents, not from a missing flag, which would exit with 2.
  const std::vector<std::vector<std::string>> refusals = {
      {"--read-token-file", shared},
      {"--write-key-file", (dir.path / "missing").string()},
      {"--tls-cert", junk, "--tls-key", junk},
      {"--port", std::to_string(other.port)},
  };
  fs::path db = dir.path / "collector.db";
  for (auto& args : refusals) {
    std::vector<std::string> all = {"--port", "0", "--db", db.string()};
    // The row's flags go last. For the port row this gives --port twice, and the later value must
    // win: with 0 in force the collector would find a free port and start.
    all.insert(all.end(), args.begin(), args.end());
    test::SimRun r = test::runBinary(SWELL_COLLECTOR_BINARY, all);
    EXPECT_EQ(r.status, 1) << args[0] << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The suffixes name the files SQLite keeps beside a database: write-ahead log, shared memory
    // and rollback journal. One left behind would show the database had been opened before the
    // refusal.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      EXPECT_FALSE(fs::exists(db.string() + suffix)) << args[0] << " left " << suffix;
  }
  EXPECT_EQ(other.stop(SIGTERM), 0);
}

TEST(SwellCollector, TwoCollectorsOnOnePostgresDatabaseCountTheSameBatchesOnce) {
  // A wrong connection string is one line naming the host and database, never the password.
  test::SimRun bad =
      test::runBinary(SWELL_COLLECTOR_BINARY,
                      {"--port", "0", "--db", "postgresql://u:s3cret@/db?host=/nonexistent"});
  EXPECT_EQ(bad.status, 1);
  // A search limited to position 0 is a starts-with test; the rest of the line is not pinned down.
  EXPECT_EQ(bad.err.rfind("swell-collector: postgresql:///nonexistent/db: ", 0), 0u) << bad.err;
  EXPECT_EQ(bad.err.find("s3cret"), std::string::npos) << bad.err;

  std::string uri, why;
  if (!test::freshPgDatabase(uri, why)) GTEST_SKIP() << why;
  test::TempDir dir;
  Running a({"--port", "0", "--db", uri}, dir.path), b({"--port", "0", "--db", uri}, dir.path);
  ASSERT_GT(a.port, 0) << a.line;
  ASSERT_GT(b.port, 0) << b.line;
  // Every batch goes to both at once, as retries behind a load balancer would.
  auto batch = [](int n) {
    nlohmann::json events = nlohmann::json::array();
    for (int i = 0; i < 10; ++i) {
      char id[33];
      // Ids run from 0 to 299 over the 30 batches without overlap: batch 2, event 5 is number 25,
      // written as hex 19 padded with zeros to 32 digits. The buffer's 33rd byte is for the
      // terminator.
      std::snprintf(id, sizeof id, "%032x", n * 10 + i);
      events.push_back({{"id", id},
                        {"sdk", "social"},
                        {"name", "level_started"},
                        {"params", {{"fb_level", i % 3 + 1}}},
                        {"time", 1}});
    }
    // Adding 10 keeps the suffix at two digits, 10 to 14, so five install ids of equal length take
    // turns, six batches each.
    return nlohmann::json{
        {"install", "000000000000000000000000000000" + std::to_string(10 + n % 5)},
        {"events", events}}
        .dump();
  };
  std::atomic<int> accepted = 0, failed = 0;
  std::vector<std::thread> senders;
  for (int port : {a.port, b.port})
    senders.emplace_back([&, port] {
      // Each thread has its own client, so the two collectors really are sent batches at the same
      // time.
      httplib::Client client("127.0.0.1", port);
      for (int n = 0; n < 30; ++n) {
        auto r = client.Post("/v1/events", batch(n), "application/json");
        if (!r || r->status != 200)
          ++failed;
        else
          accepted += nlohmann::json::parse(r->body)["accepted"].get<int>();
      }
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(failed, 0);
  // Each of the 300 ids is sent twice, once to either collector, and must be accepted by just one
  // of them; if both counted every event the sum would be 600.
  EXPECT_EQ(accepted, 300);
  for (int port : {a.port, b.port}) {
    auto r = httplib::Client("127.0.0.1", port).Get("/v1/summary");
    ASSERT_TRUE(r);
    auto s = nlohmann::json::parse(r->body);
    EXPECT_EQ(s["events"], 300) << port;
    EXPECT_EQ(s["devices"], 5) << port;
    // Level 1 is where i % 3 is 0, so i = 0, 3, 6 and 9: four events a batch, 120 over 30 batches.
    // Every batch has some, so all five installs count as having started it.
    EXPECT_EQ(s["levels"][0], nlohmann::json::parse(R"({"level": 1, "started": 120, "achieved": 0,
        "startedDevices": 5, "achievedDevices": 0})"));
  }
  EXPECT_EQ(a.stop(SIGTERM), 0);
  EXPECT_EQ(b.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace swell
