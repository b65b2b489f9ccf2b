// swell-collector started in the background as a script starts it, for the tests that need a
// real collector: its one line read, its port known, stopped with a signal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace swell::test {

namespace fs = std::filesystem;

/// swell-collector running in the background, its stdout read up to the listening line.
struct CollectorProcess {
  pid_t pid = -1;
  std::string line;
  int port = 0;

  /// `binary` is the build's collector unless a test names another (an installed one).
  CollectorProcess(const std::vector<std::string>& args, const fs::path& cwd,
                   const std::string& binary = SWELL_COLLECTOR_BINARY) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      if (::chdir(cwd.c_str()) != 0) ::_exit(127);
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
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

  CollectorProcess(const CollectorProcess&) = delete;
  CollectorProcess& operator=(const CollectorProcess&) = delete;

  /// The base URL the game is given.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

  /// Sends `signal` and waits: the exit status, or -1 when it did not exit normally.
  int stop(int signal) {
    ::kill(pid, signal);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    pid = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  ~CollectorProcess() {
    if (pid > 0) stop(SIGKILL);
  }
};

}  // namespace swell::test
