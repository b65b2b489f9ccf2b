// The collector URL both programs take, from --analytics-url or SWELL_ANALYTICS_URL.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "app/sim_options.h"
#include "app/window_options.h"
#include "engine/analytics/collector_url.h"
#include "engine/platform/window.h"
#include "support/sim_run.h"

#include <SDL2/SDL.h>

namespace swell {
namespace {

// Each row pairs a URL with the expected verdict, and a failure prints the URL so the row can be
// told apart. The refused rows break one part at a time: the scheme, the host, then the port.
// Ports 0 and 65536 sit just outside the 1 to 65535 that a TCP port can name.
TEST(CollectorUrl, NeedsHttpOrHttpsWithAHost) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8123", true},
      {"http://127.0.0.1:8123/", true},
      {"HTTPS://collector.example/base", true},
      {"http://[::1]:9000", true},
      {"http://user@host", true},
      {"ftp://127.0.0.1", false},
      {"127.0.0.1:8123", false},
      {"http://", false},
      {"http:///path", false},
      {"http://:8123", false},
      {"http://host:", false},
      {"http://host:0", false},
      {"http://host:65536", false},
      {"http://host:80x", false},
      {"http://ho st", false},
      {"http://[::1", false},
      {"", false},
  };
  for (auto& [url, ok] : cases) EXPECT_EQ(isCollectorUrl(url), ok) << url;
}

// Holds the variable for one scope. The destructor removes it instead of putting back an earlier
// value, and the last check of the test below relies on that.
struct EnvUrl {
  explicit EnvUrl(const char* value) { setenv("SWELL_ANALYTICS_URL", value, 1); }
  ~EnvUrl() { unsetenv("SWELL_ANALYTICS_URL"); }
};

TEST(CollectorUrl, TheFlagWinsOverTheEnvironmentInBothPrograms) {
  std::string error;
  {
    EnvUrl env("http://from-env:1");
    SimOptions s;
    WindowOptions w;
    ASSERT_TRUE(parseSimOptions({}, s, error)) << error;
    ASSERT_TRUE(parseWindowOptions({}, w, error)) << error;
    EXPECT_EQ(s.analyticsUrl, "http://from-env:1");
    EXPECT_EQ(w.analyticsUrl, "http://from-env:1");
  }
  {
    // An unusable value on purpose: both parses with the flag must still succeed, so the
    // environment may not be judged when the flag is given.
    EnvUrl env("not a url");
    SimOptions s;
    WindowOptions w;
    ASSERT_TRUE(parseSimOptions({"--analytics-url", "http://flag:2"}, s, error)) << error;
    ASSERT_TRUE(parseWindowOptions({"--analytics-url=http://flag:2"}, w, error)) << error;
    EXPECT_EQ(s.analyticsUrl, "http://flag:2");
    EXPECT_EQ(w.analyticsUrl, "http://flag:2");
    // w already carries the flag's URL, so an untouched object is used, where only the environment
    // can supply one.
    WindowOptions fresh;
    EXPECT_FALSE(parseWindowOptions({}, fresh, error));
    EXPECT_EQ(error,
              "SWELL_ANALYTICS_URL holds no http:// or https:// URL with a host: \"not a url\"");
    EXPECT_FALSE(parseWindowOptions({"--analytics-url", "nope"}, w, error));
    // rfind from position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(error.rfind("--analytics-url takes", 0), 0u) << error;
  }
  SimOptions none;
  ASSERT_TRUE(parseSimOptions({}, none, error));
  EXPECT_TRUE(none.analyticsUrl.empty());
}

TEST(CollectorUrl, ABadEnvironmentValueStopsSwellSimWithOneLine) {
  test::SimRun r =
      test::runBinary(SWELL_SIM_BINARY, {"--frames", "1"}, "SWELL_ANALYTICS_URL=ftp://x ");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "swell-sim: SWELL_ANALYTICS_URL holds no http:// or https:// URL with a host: "
            "\"ftp://x\"\n");
}

TEST(WindowEvents, HidingAndShowingReachTheGame) {
  // An empty optional marks an event that says nothing about visibility. It does not equal false,
  // so reporting a focus loss as hidden would fail.
  const std::pair<int, std::optional<bool>> cases[] = {
      {SDL_WINDOWEVENT_HIDDEN, false},    {SDL_WINDOWEVENT_MINIMIZED, false},
      {SDL_WINDOWEVENT_SHOWN, true},      {SDL_WINDOWEVENT_RESTORED, true},
      {SDL_WINDOWEVENT_FOCUS_LOST, {}},   {SDL_WINDOWEVENT_EXPOSED, {}},
      {SDL_WINDOWEVENT_SIZE_CHANGED, {}},
  };
  for (auto& [event, shown] : cases) EXPECT_EQ(shownAfterWindowEvent(event), shown) << event;
}

}  // namespace
}  // namespace swell
