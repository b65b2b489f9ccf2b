// swell-collector-load as a designer runs it: its flags, and a small crowd of devices against a
// collector in this process, every event it sent stored once; a collector that wants the write
// key and the read token, and one that speaks only HTTPS.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "collector_server.h"
#include "secrets.h"
#include "support/in_process_collector.h"
#include "support/sim_run.h"
#include "support/test_collector.h"
#include "support/test_engine.h"

namespace swell::collector {
namespace {

/// The figures the tool printed, by name ("requests" -> 40, ...; "latency_ms p99" -> 1.2).
std::map<std::string, double> figures(const std::string& out) {
  std::map<std::string, double> f;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name, word;
    double value = 0;
    if (!(words >> name >> word)) continue;
    if (std::istringstream(word) >> value) {
      f[name] = value;
      continue;
    }
    for (std::string key = word; words >> value; words >> key) f[name + " " + key] = value;
  }
  return f;
}

using Running = test::InProcessCollector;

/// A file holding `text` on its first line, readable by its owner only (as a secret must be).
std::string ownersFile(const test::TempDir& dir, const std::string& name, const std::string& text,
                       ::mode_t mode = 0600) {
  std::string file = (dir.path / name).string();
  std::ofstream(file) << text << "\n";
  ::chmod(file.c_str(), mode);
  return file;
}

TEST(CollectorLoad, BadFlagsAndUnusableSecretsExitTwoWithOneLineNamingThem) {
  test::TempDir dir;
  std::string open = ownersFile(dir, "open.key", "k", 0644);
  std::string empty = ownersFile(dir, "empty.key", "");
  std::string control = ownersFile(dir, "control.key", "a\rb");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--clients", "3"},
       "unknown flag --clients; usage: swell-collector-load [--devices N] [--seconds S] [--rate "
       "R] [--batch K] [--url http[s]://HOST[:PORT]] [--write-key-file F] [--read-token-file F] "
       "[--ca-file F | --insecure] [--like-game]"},
      {{"--devices"}, "--devices needs a value"},
      {{"--devices", "0"}, "--devices: expected a whole number from 1 to 100000, got \"0\""},
      {{"--devices", "2.5"}, "--devices: expected a whole number from 1 to 100000, got \"2.5\""},
      {{"--seconds", "soon"}, "--seconds: expected a number from 0.1 to 86400, got \"soon\""},
      {{"--rate", "-1"}, "--rate: expected a number from 0.01 to 1000, got \"-1\""},
      {{"--batch", "501"}, "--batch: expected a whole number from 1 to 500, got \"501\""},
      {{"--url", "ftp://127.0.0.1:1"},
       "--url: expected http://HOST:PORT or https://HOST:PORT, got \"ftp://127.0.0.1:1\""},
      {{"--url", "http://127.0.0.1:99999"},
       "--url: expected a port from 1 to 65535, got \"http://127.0.0.1:99999\""},
      {{"--url", "https://127.0.0.1:80/v1/events"},
       "--url: expected no path after the port, got \"https://127.0.0.1:80/v1/events\""},
      {{"--insecure", "--url", "http://127.0.0.1:1"}, "--insecure: only for an https:// --url"},
      {{"--url", "https://127.0.0.1:1", "--insecure", "--ca-file", "ca.pem"},
       "--insecure: the certificate is then not checked, so --ca-file means nothing"},
      {{"--write-key-file", ""}, "--write-key-file needs a file name"},
      {{"--write-key-file", open},
       open + ": readable or writable by others than its owner (chmod 600 " + open + ")"},
      {{"--read-token-file", empty}, empty + ": line 1: empty (the first line holds the secret)"},
      {{"--write-key-file", control},
       control + ": holds a control character, which cannot be sent in a header"},
      {{"--read-token-file", (dir.path / "absent").string()},
       (dir.path / "absent").string() + ": no such file"},
  };
  for (const Case& c : cases) {
    test::SimRun r = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY, c.args);
    EXPECT_EQ(r.status, 2) << c.args[0];
    EXPECT_EQ(r.err, "swell-collector-load: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(CollectorLoad, EveryEventOfACrowdIsStoredOnce) {
  Running c;
  test::SimRun r = test::runBinary(
      SWELL_COLLECTOR_LOAD_BINARY,
      {"--devices", "20", "--seconds", "2", "--rate", "4", "--batch", "3", "--url", c.url()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  auto f = figures(r.out);
  EXPECT_EQ(f["requests"], 20 * 2 * 4);
  EXPECT_EQ(f["events"], 20 * 2 * 4 * 3);
  EXPECT_EQ(f["accepted"], f["events"]);
  EXPECT_EQ(f["duplicates"], 0);
  EXPECT_EQ(f["errors"], 0);
  EXPECT_EQ(f["refused"], 0);
  EXPECT_EQ(f["connections"], 20);  // each device kept its one connection
  EXPECT_EQ(f["latency_ms p50"] > 0 || f["opening_ms p50"] > 0, true) << r.out;
  EXPECT_LE(f["latency_ms p50"], f["latency_ms p99"]);
  EXPECT_EQ(f["collector_events"], f["events"]);  // the summary read after the run

  // Run again: new ids, so nothing counts as a repeat of the first run.
  test::SimRun again = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY,
                                       {"--devices", "3", "--seconds", "1", "--url", c.url()});
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(figures(again.out)["accepted"], 3);
  EXPECT_EQ(figures(again.out)["collector_events"], f["events"] + 3);
  EXPECT_EQ(c.events(), f["events"] + 3);
}

TEST(CollectorLoad, LikeTheGameEachDeviceCountsOnceAndEveryEventIsStored) {
  // The game's envelope and ids: the collector must take every batch (the install id in the
  // form it checks) and count devices, not events; without --like-game every event is anonymous.
  Running c;
  auto summary = [&] {
    Summary s;
    std::string error;
    EXPECT_TRUE(c.store->summary(s, error)) << error;
    return s;
  };
  test::SimRun r = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY,
                                   {"--devices", "7", "--seconds", "1", "--rate", "5", "--batch",
                                    "20", "--like-game", "--url", c.url()});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  auto f = figures(r.out);
  EXPECT_EQ(f["accepted"], 7 * 5 * 20);
  EXPECT_EQ(f["errors"], 0);
  Summary s = summary();
  EXPECT_EQ(s.events, 7 * 5 * 20);
  EXPECT_EQ(s.devices, 7);
  EXPECT_EQ(s.anonymousEvents, 0);

  test::SimRun plain = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY,
                                       {"--devices", "2", "--seconds", "1", "--url", c.url()});
  EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
  EXPECT_EQ(summary().anonymousEvents, 2);
}

TEST(CollectorLoad, SleepsBetweenItsDevicesRequests) {
  // Hundreds of devices a second put the next request less than a millisecond away: the tool
  // must sleep until then, not spin, or it takes a core from the collector it measures.
  Running c;
  std::vector<std::string> args = {
      SWELL_COLLECTOR_LOAD_BINARY, "--devices", "1000", "--seconds", "2", "--url", c.url()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  rusage used{};
  ASSERT_EQ(::wait4(pid, &status, 0, &used), pid);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
               double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_LT(cpu, wall / 2) << "the tool was busy for " << cpu << " s of " << wall << " s";
}

TEST(CollectorLoad, AGuardedCollectorRefusesTheToolWithoutItsKeyAndTakesItWithIt) {
  ServerSettings settings;
  settings.writeKey = Secret("write-0123456789");
  settings.readToken = Secret("read-0123456789");
  Running c(settings);
  test::TempDir dir;
  std::string key = ownersFile(dir, "write.key", "write-0123456789");
  std::string wrong = ownersFile(dir, "wrong.key", "write-012345678");
  std::string token = ownersFile(dir, "read.token", "read-0123456789");
  const std::vector<std::string> run = {"--devices", "3", "--seconds", "1",
                                        "--rate",    "2", "--url",     c.url()};
  auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), run.begin(), run.end());
    return extra;
  };

  // No key, a wrong one: every batch is refused, counted, and the run fails.
  for (const auto& args : {run, with({"--write-key-file", wrong})}) {
    test::SimRun r = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY, args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    auto f = figures(r.out);
    EXPECT_EQ(f["errors"], 6);
    EXPECT_EQ(f["accepted"], 0);
    EXPECT_NE(r.err.find("first error: HTTP 401: "), std::string::npos) << r.err;
    // Nor can it read what the collector holds without the token.
    EXPECT_NE(r.out.find("collector_events unknown\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("the summary could not be read: HTTP 401"), std::string::npos) << r.err;
  }
  EXPECT_EQ(c.events(), 0);

  // The key from its file, the token from the collector's own variable.
  test::SimRun r = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY, with({"--write-key-file", key}),
                                   "SWELL_COLLECTOR_READ_TOKEN=read-0123456789 ");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(figures(r.out)["accepted"], 6);
  EXPECT_EQ(figures(r.out)["collector_events"], 6);
  // And the other way round; the secrets never show in what the tool prints.
  r = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY, with({"--read-token-file", token}),
                      "SWELL_COLLECTOR_WRITE_KEY=write-0123456789 ");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(figures(r.out)["collector_events"], 12);
  EXPECT_EQ((r.out + r.err).find("0123456789"), std::string::npos) << r.out << r.err;
  EXPECT_EQ(c.events(), 12);
}

TEST(CollectorLoad, DrivesATlsCollectorOverHttpsCheckingItsCertificate) {
  test::TempDir certs;
  ServerSettings settings;
  if (!test::withTestCertificate(certs, settings))
    GTEST_SKIP() << "no openssl program to make a certificate";
  Running c(settings);
  const std::vector<std::string> run = {"--devices", "4", "--seconds", "1",
                                        "--rate",    "3", "--url",     c.url("https")};
  auto with = [&](std::vector<std::string> extra) {
    extra.insert(extra.begin(), run.begin(), run.end());
    return extra;
  };

  test::SimRun r =
      test::runBinary(SWELL_COLLECTOR_LOAD_BINARY, with({"--ca-file", settings.tlsCert}));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  auto f = figures(r.out);
  EXPECT_EQ(f["accepted"], 12);
  EXPECT_EQ(f["connections"], 4);  // one handshake a device, its requests on the kept session
  EXPECT_GT(f["connect_ms max"], 0);
  EXPECT_EQ(f["collector_events"], 12);
  EXPECT_EQ(c.events(), 12);

  // Verifying by default: the self-signed certificate is not one the system trusts, so no
  // connection is made and nothing is sent.
  r = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY, run);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  f = figures(r.out);
  EXPECT_EQ(f["connections"], 0);
  EXPECT_EQ(f["accepted"], 0);
  EXPECT_GT(f["refused"], 0);
  EXPECT_NE(r.err.find("first error: TLS handshake: certificate: self-signed certificate"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(c.events(), 12);
  // Trusted but for another address: a collector that shows it is not the one asked for.
  test::TempDir elsewhere;
  ASSERT_TRUE(test::makeCertificate(elsewhere.path, "127.0.0.2"));
  ServerSettings other = settings;
  other.tlsCert = (elsewhere.path / "cert.pem").string();
  other.tlsKey = (elsewhere.path / "key.pem").string();
  {
    Running impostor(other);
    r = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY,
                        {"--devices", "1", "--seconds", "1", "--url", impostor.url("https"),
                         "--ca-file", other.tlsCert});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("TLS handshake: certificate: IP address mismatch"), std::string::npos)
        << r.err;
    EXPECT_EQ(impostor.events(), 0);
  }
  // --insecure takes any certificate.
  r = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY, with({"--insecure"}));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(c.events(), 24);
  // Plain HTTP to the TLS port is told so: every request an error.
  r = test::runBinary(SWELL_COLLECTOR_LOAD_BINARY,
                      {"--devices", "2", "--seconds", "1", "--url", c.url()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(figures(r.out)["accepted"], 0);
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
