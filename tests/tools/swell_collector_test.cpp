// swell-collector as a script starts it: its flags, its one line, its database and its signals.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>

#include "event_store.h"
#include "support/sim_run.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

/// swell-collector running in the background, its stdout read up to the listening line.
struct Running {
  pid_t pid = -1;
  std::string line;
  int port = 0;

  Running(const std::vector<std::string>& args, const fs::path& cwd) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      std::vector<char*> argv{const_cast<char*>(SWELL_COLLECTOR_BINARY)};
      for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // Up to ten seconds for the line; a collector that never says it listens fails the test.
    pollfd p{out[0], POLLIN, 0};
    char c;
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0 &&
           ::read(out[0], &c, 1) == 1)
      line += c;
    ::close(out[0]);
    auto colon = line.rfind(':');
    if (colon != std::string::npos) port = std::atoi(line.c_str() + colon + 1);
  }

  /// Sends `signal` and waits: the exit status, or -1 when it did not exit normally.
  int stop(int signal) {
    ::kill(pid, signal);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    pid = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  ~Running() {
    if (pid > 0) stop(SIGKILL);
  }
};

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SwellCollector, BadFlagsExitTwoWithOneLineNamingTheFlag) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--verbose"},
       "swell-collector: unknown flag --verbose; usage: swell-collector [--port N] [--db FILE] "
       "[--bind ADDR]\n"},
      {{"--port"}, "swell-collector: --port needs a value\n"},
      {{"--port", "80x"},
       "swell-collector: --port: expected a port number from 0 to 65535, got \"80x\"\n"},
      {{"--port", "65536"},
       "swell-collector: --port: expected a port number from 0 to 65535, got \"65536\"\n"},
      {{"--port", "-1"},
       "swell-collector: --port: expected a port number from 0 to 65535, got \"-1\"\n"},
      {{"--db", ""}, "swell-collector: --db: expected a non-empty value\n"},
  };
  for (auto& c : cases) {
    test::SimRun r = test::runBinary(SWELL_COLLECTOR_BINARY, c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
}

TEST(SwellCollector, ACorruptDatabaseExitsOneAndStaysAsItWas) {
  test::TempDir dir;
  fs::path db = dir.path / "collector.db";
  const std::string junk = "SQLite format 3 but not really, and something precious after it\n";
  std::ofstream(db, std::ios::binary) << junk;
  test::SimRun r = test::runBinary(SWELL_COLLECTOR_BINARY, {"--port", "0", "--db", db.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "swell-collector: " + db.string() + ": file is not a database\n");
  EXPECT_EQ(bytesOf(db), junk);
  EXPECT_FALSE(fs::exists(db.string() + "-wal"));
}

TEST(SwellCollector, ListensOnALineStoresAndStopsCleanlyOnASignal) {
  for (int signal : {SIGTERM, SIGINT}) {
    test::TempDir dir;
    Running collector({"--port", "0"}, dir.path);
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
  Running first({"--port", "0", "--db", (dir.path / "a.db").string()}, dir.path);
  ASSERT_GT(first.port, 0);
  test::SimRun r = test::runBinary(SWELL_COLLECTOR_BINARY, {"--port", std::to_string(first.port),
                                                            "--db", (dir.path / "b.db").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "swell-collector: cannot listen on 127.0.0.1:" + std::to_string(first.port) +
                       " (address in use, or not an address of this machine)\n");
  EXPECT_EQ(first.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace swell
