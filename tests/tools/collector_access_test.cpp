// Who may read the collector's funnel and post to it: the read token, the game's write key, and
// HTTPS, over real loopback connections to a collector in this process.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <thread>

#include "collector_server.h"
#include "secrets.h"
#include "support/in_process_collector.h"
#include "support/test_collector.h"
#include "support/test_engine.h"

namespace swell::collector {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Starts a collector with chosen secrets or certificate files, sends it requests and checks the
// status, the refusal text and the number of stored events. Guarded puts one event in the store
// before a test begins, so a count of 1 means nothing was added and 2 means the posted batch went
// in. The HTTP tests use httplib; the HTTPS test uses curl through fetch(), where the caller's
// handle carries the connection from one request to the next. The remaining tests call
// readSecret() and bind() directly and check the error each gives for unusable files.
const std::string kOneEvent =
    R"({"events": [{"id": "0123456789abcdef0123456789abcdef", "sdk": "social", "name": )"
    R"("level_started", "params": {"fb_level": 1}, "time": 1}]})";
// Its id differs from the one in kOneEvent, so that storing it raises the count instead of looking
// like a repeat.
const std::string kOtherEvent =
    R"({"events": [{"id": "fedcba9876543210fedcba9876543210", "sdk": "social", "name": )"
    R"("level_started", "params": {"fb_level": 2}, "time": 2}]})";

/// A collector on a free loopback port with `settings`, holding one event already.
struct Guarded : test::InProcessCollector {
  explicit Guarded(ServerSettings settings) : InProcessCollector(std::move(settings)) {
    // Goes straight to the store, not over HTTP, so it works whatever keys the settings demand. It
    // throws because gtest's ASSERT macros cannot be used in a constructor.
    if (!store->add(parseBatch(kOneEvent).events, 1).ok()) throw std::runtime_error("add");
  }
};

TEST(CollectorAccess, ReadingNeedsTheTokenAndARefusalTellsNothing) {
  ServerSettings settings;
  settings.readToken = Secret("read-0123456789");
  Guarded c(settings);
  httplib::Client client("127.0.0.1", c.server->port());
  struct Case {
    const char* method;
    const char* path;
    const char* authorization;  // nullptr: none sent
    int status;
  };
  // The near misses differ from the token by one character at the end, so neither a prefix match
  // nor a match on the token's own length alone would pass. The right token under the Basic scheme
  // is refused as well.
  const Case cases[] = {
      {"GET", "/v1/summary", nullptr, 401},
      {"GET", "/v1/summary", "Bearer wrong", 401},
      {"GET", "/v1/summary", "Bearer read-012345678", 401},    // one character short
      {"GET", "/v1/summary", "Bearer read-01234567890", 401},  // one too many
      {"GET", "/v1/summary", "Basic read-0123456789", 401},
      {"GET", "/v1/summary", "Bearer ", 401},
      {"GET", "/", "Bearer wrong", 401},
      {"HEAD", "/v1/summary", nullptr, 401},
      {"GET", "/v1/summary", "Bearer read-0123456789", 200},
      {"GET", "/v1/summary", "bearer read-0123456789", 200},  // the scheme's case is free
      {"GET", "/", "Bearer read-0123456789", 200},
  };
  std::string firstRefusal;
  for (const Case& k : cases) {
    httplib::Headers headers;
    // A null pointer leaves the header out altogether, which is a different case from "Bearer "
    // with nothing after it.
    if (k.authorization) headers.emplace("Authorization", k.authorization);
    httplib::Result r = std::string(k.method) == "HEAD" ? client.Head(k.path, headers)
                                                        : client.Get(k.path, headers);
    std::string what =
        std::string(k.method) + " " + k.path + " " + (k.authorization ? k.authorization : "(none)");
    // Fails when no response arrived at all; `r` must not be dereferenced then.
    ASSERT_TRUE(r) << what;
    EXPECT_EQ(r->status, k.status) << what;
    if (k.status == 200) {
      // Only the summary is read as JSON; for "/" the status is enough.
      if (std::string(k.path) == "/v1/summary") {
        EXPECT_EQ(Json::parse(r->body)["events"], 1);
      }
      continue;
    }
    EXPECT_EQ(r->get_header_value("WWW-Authenticate"), "Bearer") << what;
    // A response to HEAD carries no body, so there are no words to compare.
    if (std::string(k.method) == "HEAD") continue;
    // The same words whatever was offered: no count, no hint of how near a guess came.
    if (firstRefusal.empty()) firstRefusal = r->body;
    EXPECT_EQ(r->body, firstRefusal) << what;
    EXPECT_EQ(r->body, "{\"error\":\"Authorization: a read token is needed (Bearer)\"}\n");
  }
  // Posting needs no read token while no write key is set.
  auto posted = client.Post("/v1/events", kOtherEvent, "application/json");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  // The event stored by Guarded plus this one.
  EXPECT_EQ(c.events(), 2);
}

TEST(CollectorAccess, PostingNeedsTheWriteKeyAndARefusedBatchStoresNothing) {
  ServerSettings settings;
  settings.writeKey = Secret("game-key");
  settings.readToken = Secret("read-token");
  Guarded c(settings);
  httplib::Client client("127.0.0.1", c.server->port());
  // The right key comes last: until then the count must stay at 1, and the same batch is offered
  // each time. "Game-key" shows that, unlike the Bearer scheme's name, the key is case-sensitive.
  const std::pair<const char*, int> cases[] = {
      {nullptr, 401}, {"", 401}, {"game-ke", 401}, {"Game-key", 401}, {"game-key", 200}};
  for (auto [key, status] : cases) {
    httplib::Headers headers;
    // Null sends no header, while "" sends one with an empty value; both must be refused.
    if (key) headers.emplace("X-Swell-Key", key);
    // The read token is not a write key.
    headers.emplace("Authorization", "Bearer read-token");
    auto r = client.Post("/v1/events", headers, kOtherEvent, "application/json");
    ASSERT_TRUE(r) << (key ? key : "(none)");
    EXPECT_EQ(r->status, status) << (key ? key : "(none)");
    if (status == 401) {
      EXPECT_EQ(r->get_header_value("WWW-Authenticate"), "Swell-Key");
      EXPECT_EQ(r->body,
                "{\"error\":\"X-Swell-Key: missing or not this collector's write key\"}\n");
      EXPECT_EQ(c.events(), 1) << "a refused batch was stored";
    }
  }
  EXPECT_EQ(c.events(), 2);
  // The write key does not open the funnel.
  auto read = client.Get("/v1/summary", {{"X-Swell-Key", "game-key"}});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 401);
}

/// `text` written to `dir`/`name` with `mode`: the path.
fs::path secretFile(const fs::path& dir, const char* name, const std::string& text, mode_t mode) {
  fs::path p = dir / name;
  // The file is written before its mode is set, because a file that is already 0400 could not
  // normally be opened for writing. Setting the mode afterwards also makes it exact, whatever the
  // umask.
  test::writeFile(dir, name, text);
  ::chmod(p.c_str(), mode);
  return p;
}

TEST(CollectorAccess, ASecretComesFromAnOwnersFileOrTheEnvironment) {
  test::TempDir dir;
  struct Case {
    std::string file;  // empty: the environment's
    std::string secret, error;
  };
  ::setenv("SWELL_TEST_SECRET", " from-env ", 1);
  // In the first case the ends of the line are trimmed, the inner space stays and the second line
  // is ignored. A blank first line is an error even if text follows it. The mode 0640 fails
  // because the group may read the file. A directory is reported just like an absent file.
  const Case cases[] = {
      {secretFile(dir.path, "good", "  tok en\t\r\nsecond line\n", 0600), "tok en", ""},
      {secretFile(dir.path, "owner-only-read", "t", 0400), "t", ""},
      {"", "from-env", ""},
      {(dir.path / "absent").string(), "", (dir.path / "absent").string() + ": no such file"},
      {secretFile(dir.path, "shared", "t\n", 0640), "",
       (dir.path / "shared").string() +
           ": readable or writable by others than its owner (chmod 600 " +
           (dir.path / "shared").string() + ")"},
      {secretFile(dir.path, "blank", " \nt\n", 0600), "",
       (dir.path / "blank").string() + ": line 1: empty (the first line holds the secret)"},
      {secretFile(dir.path, "empty", "", 0600), "",
       (dir.path / "empty").string() + ": line 1: empty (the first line holds the secret)"},
      {dir.path.string(), "", dir.path.string() + ": no such file"},
  };
  for (const Case& k : cases) {
    // The old value must be gone after a failure too, so that a caller cannot go on with a stale
    // secret.
    std::string secret = "stale", error;
    // The variable is set during every case. A named file that fails must therefore give an empty
    // secret, not fall back to "from-env".
    bool ok = readSecret(k.file, "SWELL_TEST_SECRET", secret, error);
    EXPECT_EQ(ok, k.error.empty()) << k.file;
    EXPECT_EQ(secret, k.secret) << k.file;
    EXPECT_EQ(error, k.error) << k.file;
  }
  ::unsetenv("SWELL_TEST_SECRET");
  std::string secret = "stale", error;
  // With neither a file nor the variable, the call succeeds and yields an empty secret: having
  // none is not an error.
  EXPECT_TRUE(readSecret("", "SWELL_TEST_SECRET", secret, error));
  EXPECT_EQ(secret, "");  // none: the collector stays open, as on a developer's loopback
  EXPECT_FALSE(Secret("").set());
  // An empty secret does not match even an empty offer, so matches() alone cannot tell an open
  // collector from a wrong key; set() has to be asked.
  EXPECT_FALSE(Secret("").matches(""));
}

/// What curl got from `url`: its result, the status and the body.
struct Fetched {
  CURLcode code = CURLE_OK;
  // Stays 0 when no HTTP response arrived, as after a failed handshake.
  long status = 0;
  std::string body;
};

// The handle belongs to the caller, and its options and open connection outlive the call. With
// `trusted` empty, CAINFO is left as it was, so a test of an untrusting client needs a fresh
// handle.
Fetched fetch(CURL* curl, const std::string& url, const fs::path& trusted,
              const std::string* post = nullptr, const char* header = nullptr) {
  Fetched f;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  if (!trusted.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, trusted.c_str());
  // Bypasses any proxy named in the environment, which could not reach this loopback port.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
  // libcurl keeps a pointer to this list, not a copy, so it is freed only after the transfer. The
  // next fetch() on the same handle sets a new list before performing.
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  if (header) headers = curl_slist_append(headers, header);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (post) {
    // Also switches the request to POST. The text is not copied, so `post` must live until the
    // transfer ends, and its length is taken up to the first NUL.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post->c_str());
  } else {
    // Needed on a reused handle: after an earlier post, the request would otherwise go out as a
    // POST again.
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  // The unary plus turns the lambda into a plain function pointer, which a variadic C function
  // needs.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t n, void* out) -> size_t {
        static_cast<std::string*>(out)->append(data, size * n);
        // Any other count makes curl abort the transfer with a write error.
        return size * n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &f.body);
  f.code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f.status);
  curl_slist_free_all(headers);
  return f;
}

TEST(CollectorAccess, ServesHttpsToAClientThatTrustsItsCertificate) {
  test::TempDir certs;
  ServerSettings settings;
  if (!test::withTestCertificate(certs, settings))
    GTEST_SKIP() << "no openssl program to make a certificate";
  settings.readToken = Secret("tls-token");
  Guarded c(settings);
  std::string base = "https://127.0.0.1:" + std::to_string(c.server->port());

  // One kept connection: a post, then the summary with the token, then a refusal without it.
  CURL* curl = curl_easy_init();
  // The certificate is self-signed, so the file itself serves as the trusted authority.
  Fetched posted = fetch(curl, base + "/v1/events", certs.path / "cert.pem", &kOtherEvent);
  EXPECT_EQ(posted.code, CURLE_OK) << curl_easy_strerror(posted.code);
  EXPECT_EQ(posted.status, 200) << posted.body;
  Fetched read = fetch(curl, base + "/v1/summary", certs.path / "cert.pem", nullptr,
                       "Authorization: Bearer tls-token");
  ASSERT_EQ(read.code, CURLE_OK) << curl_easy_strerror(read.code);
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(Json::parse(read.body)["events"], 2);
  Fetched refused = fetch(curl, base + "/v1/summary", certs.path / "cert.pem");
  EXPECT_EQ(refused.status, 401);
  long connections = 0;
  curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connections);
  // curl counts the new connections of the last transfer only, so 0 means the refusal came over
  // the connection already open.
  EXPECT_EQ(connections, 0) << "the last request opened a connection of its own";
  curl_easy_cleanup(curl);

  // A client that does not trust the certificate stops at the handshake.
  curl = curl_easy_init();
  // On a new handle, because the old one still holds the trusted file and a verified connection.
  Fetched untrusted = fetch(curl, base + "/v1/summary", {});
  EXPECT_EQ(untrusted.code, CURLE_PEER_FAILED_VERIFICATION) << curl_easy_strerror(untrusted.code);
  curl_easy_cleanup(curl);

  // Plain HTTP to the TLS port is told so and closed, and the port still serves HTTPS after.
  std::string plain = test::rawExchange(c.server->port(), "GET /v1/summary HTTP/1.1\r\n\r\n");
  EXPECT_EQ(plain.rfind("HTTP/1.1 400 ", 0), 0u) << plain;
  EXPECT_NE(plain.find(R"({"error":"this port serves HTTPS only: use https://"})"),
            std::string::npos)
      << plain;
  // A TLS record that holds no handshake is answered with an alert record, then closed.
  std::string alert =
      test::rawExchange(c.server->port(), std::string("\x16\x03\x01\x00\x05hello", 10));
  // The record sent is a handshake type byte, two version bytes, a length of 5 and the letters of
  // hello: 10 bytes, with the size given because a zero byte sits among them. 0x15 marks an alert
  // record.
  EXPECT_EQ(alert.substr(0, 1), "\x15") << alert;
  curl = curl_easy_init();
  // A 401 is proof enough: the handshake succeeded and the collector answered over HTTPS.
  EXPECT_EQ(fetch(curl, base + "/v1/summary", certs.path / "cert.pem").status, 401);
  curl_easy_cleanup(curl);
  // The untrusting client, the plain text and the record of garbage.
  EXPECT_TRUE(test::eventually([&] { return c.server->state().tlsFailed == 3; }))
      << c.server->state().tlsFailed;
}

TEST(CollectorAccess, ACertificateThatCannotBeUsedIsNamed) {
  test::TempDir certs;
  if (!test::makeCertificate(certs.path))
    GTEST_SKIP() << "no openssl program to make a certificate";
  test::TempDir other;
  // The first call has shown that openssl is there, so a failure now is a real one and not a
  // reason to skip.
  ASSERT_TRUE(test::makeCertificate(other.path));
  std::string cert = (certs.path / "cert.pem").string(), key = (certs.path / "key.pem").string();
  std::string otherKey = (other.path / "key.pem").string();
  // Each case pairs the certificate and key files with the start of the expected error. The
  // mismatch case needs the second pair: both files are readable, but they do not belong together.
  const std::pair<std::pair<std::string, std::string>, std::string> cases[] = {
      {{key, key}, key + ": not a readable PEM certificate"},
      {{cert, cert}, cert + ": not a readable PEM private key"},
      {{cert, otherKey}, otherKey + ": not the private key of the certificate in " + cert},
      {{cert + ".absent", key}, cert + ".absent: not a readable PEM certificate"},
      {{cert, key + ".absent"}, key + ".absent: not a readable PEM private key"},
  };
  test::TempDir dir;
  std::string error;
  auto store = EventStore::open(dir.path / "c.db", error);
  ASSERT_TRUE(store) << error;
  for (auto& [files, message] : cases) {
    ServerSettings settings;
    settings.tlsCert = files.first;
    settings.tlsKey = files.second;
    CollectorServer server(*store, settings);
    error.clear();
    // The files are judged in bind(), not in the constructor, and port 0 asks for any free port.
    EXPECT_FALSE(server.bind("127.0.0.1", 0, error));
    // Compares only the beginning, so further detail may follow the message.
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    // No port is reported after a failed bind.
    EXPECT_EQ(server.port(), 0);
  }
}

}  // namespace
}  // namespace swell::collector
