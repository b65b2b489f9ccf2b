/*
 * Turns the progress a child process reports into a schedule for killing it. calibrate fills
 * markAt_ and tail_ from one run and has to come first, since killOne indexes markAt_, which is
 * empty until then. killOne draws a phase and a delay, polls until the kill is due, and passes
 * each newly seen mark to learn, so later delays follow the current speed. Both reap the child
 * before they return.
 */
#include "support/kill_lane.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>

extern char** environ;

namespace swell::test {

namespace {

using namespace std::chrono_literals;

double secondsSince(KillLane::Clock::time_point start) {
  return std::chrono::duration<double>(KillLane::Clock::now() - start).count();
}

/// Whether `pid` has ended; its exit status (or the signal, negated) in `status`.
bool ended(pid_t pid, int& status) {
  int raw = 0;
  // With WNOHANG the result is 0 while the child still runs, and `status` stays untouched. A true
  // result has reaped the child, so its pid must not be waited for or signalled again.
  if (::waitpid(pid, &raw, WNOHANG) != pid) return false;
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
  return true;
}

/// Kills `pid` and reaps it: true when the signal is what stopped it.
bool killAndReap(pid_t pid, int& status) {
  ::kill(pid, SIGKILL);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
  // A child that exited just before the signal is still a zombie, so its own exit status comes
  // back here and the result is false.
  return WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL;
}

// How often a lane reads a run's progress: often enough to see the short phases, seldom enough
// that the reading costs the run little.
constexpr auto kPollEvery = 1ms;

}  // namespace

int spareCores(int most) {
  cpu_set_t set;
  CPU_ZERO(&set);
  int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  // With 8 cores and `most` 4 this gives 4; with one core, 1. The inner max keeps the upper bound
  // from falling below the lower one, which clamp requires.
  return std::clamp(cores - 1, 1, std::max(most, 1));
}

pid_t spawnQuiet(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void KillLane::learn(int mark, double seconds) {
  // A running average: one slow run moves the lane's idea a little, a lasting change fully.
  double& at = markAt_[size_t(mark)];
  // Zero means no estimate yet. From 2.0 s, a run that takes 4.0 s moves the mark to 2.5 s.
  at = at == 0 ? seconds : 0.75 * at + 0.25 * seconds;
  // Keeps the times in order, so no phase length turns negative: with marks at 1.0 and 1.1, a
  // first mark seen at 2.0 becomes 1.25 and lifts the second to 1.25.
  for (size_t k = 1; k < markAt_.size(); ++k) markAt_[k] = std::max(markAt_[k], markAt_[k - 1]);
}

double KillLane::phaseLength(int phase) const {
  if (phase < marks_) return markAt_[size_t(phase) + 1] - markAt_[size_t(phase)];
  return tail_;
}

bool KillLane::calibrate(const std::vector<std::string>& argv, const Progress& progress, End end,
                         std::string& error) {
  markAt_.assign(size_t(marks_) + 1, 0.0);
  auto start = Clock::now();
  pid_t pid = spawnQuiet(argv);
  if (pid < 0) {
    error = "cannot start " + argv[0];
    return false;
  }
  int status = 0;
  for (int seen = 0; seen < marks_;) {
    int now = std::min(progress(), marks_);
    // Marks passed between two polls all get the same time.
    for (int k = seen + 1; k <= now; ++k) markAt_[size_t(k)] = secondsSince(start);
    seen = std::max(seen, now);
    if (seen == marks_) break;
    if (ended(pid, status)) {
      error = "the first run ended (status " + std::to_string(status) + ") after " +
              std::to_string(seen) + " of " + std::to_string(marks_) + " marks";
      return false;
    }
    if (secondsSince(start) > 60) {
      killAndReap(pid, status);
      error = "the first run passed " + std::to_string(seen) + " of " + std::to_string(marks_) +
              " marks in a minute";
      return false;
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  double last = markAt_.back();
  if (end == End::Never) {
    tail_ = last / 2;
    killAndReap(pid, status);
    return true;
  }
  while (!ended(pid, status)) {
    if (secondsSince(start) > 60) {
      killAndReap(pid, status);
      error = "the first run did not end in a minute";
      return false;
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  tail_ = secondsSince(start) - last;
  if (status != 0) error = "the first run ended with status " + std::to_string(status);
  return status == 0;
}

KillLane::Run KillLane::killOne(const std::vector<std::string>& argv, const Progress& progress) {
  Run run;
  run.phase = std::uniform_int_distribution<int>(0, marks_)(random_);
  double delay = std::uniform_real_distribution<double>(0.0, phaseLength(run.phase))(random_);
  // Far longer than the mark has taken here: a run that misses it has stopped making progress.
  double patience = std::max(30.0, 20 * markAt_[size_t(run.phase)]);
  auto start = Clock::now();
  pid_t pid = spawnQuiet(argv);
  if (pid < 0) {
    run.error = "cannot start " + argv[0];
    return run;
  }
  // Negative means the chosen mark has not been seen yet; phase 0 waits for none, so its delay
  // counts from the start.
  double killAt = run.phase == 0 ? delay : -1;
  for (;;) {
    int now = std::min(progress(), marks_);
    double t = secondsSince(start);
    for (int k = run.passed + 1; k <= now; ++k) learn(k, t);
    run.passed = std::max(run.passed, now);
    // If the mark is seen at 1.1 s and the delay is 0.3 s, the kill falls at 1.4 s.
    if (killAt < 0 && run.passed >= run.phase) killAt = t + delay;
    if (killAt >= 0 && t >= killAt) break;
    if (ended(pid, run.status)) {
      // Only a run that passed every mark says anything about the last phase.
      if (run.passed == marks_) tail_ = 0.75 * tail_ + 0.25 * (t - markAt_.back());
      return run;
    }
    if (killAt < 0 && t > patience) {
      killAndReap(pid, run.status);
      run.error = "a run passed " + std::to_string(run.passed) + " of " + std::to_string(marks_) +
                  " marks in " + std::to_string(int(t)) + " s";
      return run;
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  run.killed = killAndReap(pid, run.status);
  return run;
}

}  // namespace swell::test
