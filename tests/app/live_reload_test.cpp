// Live reload: swell-sim --watch and swell --watch run as a designer runs them, as child
// processes, while the test edits the level file under them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>

#include "support/pictures.h"
#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

/// A program running under the test, its standard error read line by line.
class Child {
 public:
  Child(const char* binary, const std::vector<std::string>& args, const std::string& display = {}) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
      ::setenv("SDL_AUDIODRIVER", "dummy", 1);
      int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(fds[1], 2);
      ::close(fds[0]);
      std::vector<char*> argv{const_cast<char*>(binary)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(binary, argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    err_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(err_);
  }

  /// Waits up to `seconds` for a line after the last one waited for that holds `text`.
  std::optional<std::string> waitFor(const std::string& text, double seconds) {
    auto start = Clock::now();
    while (true) {
      for (size_t end; (end = text_.find('\n', next_)) != std::string::npos;) {
        std::string line = text_.substr(next_, end - next_);
        next_ = end + 1;
        if (line.find(text) != std::string::npos) return line;
      }
      double left = seconds - since(start);
      if (left <= 0) return std::nullopt;
      pollfd p{err_, POLLIN, 0};
      if (::poll(&p, 1, int(left * 1000) + 1) > 0) {
        char buf[4096];
        ssize_t n = ::read(err_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        text_.append(buf, size_t(n));
      }
    }
  }
  /// Everything it has written to standard error so far, as lines.
  std::vector<std::string> lines() {
    waitFor("\x01", 0.05);
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text_.find('\n', at)) != std::string::npos; at = end + 1)
      out.push_back(text_.substr(at, end - at));
    return out;
  }
  /// Sends `signal` and waits up to ten seconds for the end: the raw wait status, or nothing.
  std::optional<int> stop(int signal) {
    ::kill(pid_, signal);
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      ::usleep(100 * 1000);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  std::string text_;
  size_t next_ = 0;
};

const fs::path kLevel1 = test::projectAssets() / "levels" / "level_01.json";
const fs::path kSolution1 =
    fs::path(SWELL_TEST_FIXTURES).parent_path() / "levels" / "level_01.solution.json";

/// Writes the level as an editor saves: to a file beside it, renamed over it.
void save(const fs::path& file, const Json& level) {
  test::writeFile(file.parent_path(), file.filename().string() + ".tmp", level.dump(2));
  fs::rename(file.string() + ".tmp", file);
}

/// Level 1 with `edit` done to the child of that name.
Json level1With(const std::string& child, const std::function<void(Json&)>& edit) {
  Json level;
  std::string text;
  EXPECT_TRUE(readFile(kLevel1, text));
  level = Json::parse(text);
  for (Json& c : level["children"])
    if (c.value("name", "") == child) edit(c);
  return level;
}
Json level1() {
  return level1With("", [](Json&) {});
}
Json level1WithoutGoal() {
  Json level = level1();
  Json kept = Json::array();
  for (Json& c : level["children"])
    if (c.value("name", "") != "Goal") kept.push_back(c);
  level["children"] = kept;
  return level;
}
const char* const kDangling = ": /components/0/checkBoxes/0/ref: dangling reference";

TEST(LiveReload, SwellSimRunsAgainOnEachChangeAndWaitsOutBadDataUntilStopped) {
  test::TempDir dir;
  fs::path level = dir.path / "level.json", script = dir.path / "script.json";
  save(level, level1());
  fs::copy_file(kSolution1, script);
  Child sim(SWELL_SIM_BINARY, {"--quiet", "--level-file", level.string(), "--input",
                               script.string(), "--frames", "400", "--watch"});
  auto start = Clock::now();
  std::optional<std::string> won = sim.waitFor("won at frame", 60);
  ASSERT_TRUE(won) << testing::PrintToString(sim.lines());
  // A change is loaded two looks (0.1 s each) after it is written, then runs as long as the
  // first run did: the bound grows with what this machine took for that.
  double bound = 1.0 + 5.0 * since(start);

  save(level, level1With("Goal", [](Json& goal) { goal["position"] = {1.7, 0.4, 50}; }));
  EXPECT_TRUE(sim.waitFor("not won", bound)) << testing::PrintToString(sim.lines());
  // A reference removed, then the file deleted: the loader's line each time, and it waits.
  save(level, level1WithoutGoal());
  EXPECT_TRUE(sim.waitFor(level.string() + kDangling, bound));
  fs::remove(level);
  EXPECT_TRUE(sim.waitFor(level.string() + ": cannot be read", bound));
  save(level, level1());
  EXPECT_TRUE(sim.waitFor(*won, bound));
  // The script is watched too: one that never presses loses the win.
  test::writeFile(dir.path, "script.json", R"({"events": []})");
  EXPECT_TRUE(sim.waitFor("not won", bound));
  std::optional<int> status = sim.stop(SIGTERM);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // One line a run or a refused change, no more.
  std::vector<std::string> lines = sim.lines();
  ASSERT_EQ(lines.size(), 6u) << testing::PrintToString(lines);
  EXPECT_EQ(lines[4], *won);
}

TEST(LiveReload, SwellSimStopsOnSigintWhileWaitingOnABrokenFirstLoad) {
  test::TempDir dir;
  fs::path level = test::writeFile(dir.path, "level.json", "{");
  Child sim(SWELL_SIM_BINARY, {"--quiet", "--level-file", level.string(), "--watch"});
  ASSERT_TRUE(sim.waitFor(level.string() + ": line 1", 60));
  std::optional<int> status = sim.stop(SIGINT);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

TEST(LiveReload, TheWindowLoadsAnEditAndKeepsPlayingTheLastGoodLevelOverABrokenOne) {
  if (!test::XServer::get().ok()) GTEST_SKIP() << test::XServer::get().why();
  test::TempDir dir;
  fs::path level = dir.path / "level.json", dump = dir.path / "dump.json";
  save(level, level1());
  Child swell(SWELL_BINARY,
              {"--level-file", level.string(), "--watch", "--dump", dump.string(), "--data-dir",
               (dir.path / "player").string()},
              test::XServer::get().display());
  ASSERT_TRUE(swell.waitFor("swell: watching " + level.string() + " and the ", 60))
      << testing::PrintToString(swell.lines());
  save(level, level1With("Crate", [](Json& crate) { crate["name"] = "Edited Crate"; }));
  ASSERT_TRUE(swell.waitFor("swell: reloaded " + level.string(), 60))
      << testing::PrintToString(swell.lines());
  save(level, level1WithoutGoal());
  std::optional<std::string> error = swell.waitFor(level.string() + kDangling, 20);
  ASSERT_TRUE(error) << testing::PrintToString(swell.lines());
  EXPECT_EQ(error->rfind("swell: ", 0), 0u);
  std::optional<int> status = swell.stop(SIGTERM);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;

  std::string text;
  ASSERT_TRUE(readFile(dump, text));
  Json snap = Json::parse(text)[0];
  std::vector<std::string> names;
  for (const Json& o : snap["objects"]) names.push_back(o["name"]);
  auto has = [&](const char* n) { return std::count(names.begin(), names.end(), n) == 1; };
  // The edited level plays on: its renamed crate, and the goal the broken edit took out.
  EXPECT_TRUE(has("Edited Crate") && has("Goal") && !has("Crate")) << testing::PrintToString(names);
  const Json& watch = snap["watch"];
  EXPECT_EQ(watch["reloads"], 1);
  EXPECT_EQ(watch["failures"], 1);
  EXPECT_EQ(watch["error"], error->substr(7));
}

}  // namespace
}  // namespace swell
