// For the tests that kill a program again and again: how many kills a build can afford, how many
// programs the machine can run at once, and a lane that kills one run after another at random
// moments spread over the phases of a run.
//
// The moments follow what each run has actually written, not a clock guessed in advance: a lane
// waits until the run has passed a chosen mark (a row in a database, a value in a file), then
// waits a random part of the phase that follows, as long as that phase has lately taken here. A
// loaded machine stretches the phases and the waits with them, so the kills still fall before,
// between and after the writes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace swell::test {

/// `full` in a plain build, `sanitized` in a build with sanitizers (SWELL_SANITIZE). A test that
/// repeats one scenario many times (a kill test, a soak) opts in with one line,
/// `const int kKills = test::repeatCount(1000, 100);`: the sanitized pass runs every program
/// several times slower, and what its memory checks look at is the same in every repetition.
constexpr int repeatCount(int full, int sanitized) {
#ifdef SWELL_SANITIZED
  (void)full;
  return sanitized;
#else
  (void)sanitized;
  return full;
#endif
}

/// How many programs a test may keep running at once: the processors this process may run on
/// (its affinity, so `taskset` counts) less one for the rest of the suite, from 1 to `most`.
int spareCores(int most);

/// Starts `argv` (argv[0] a path) with its standard output and error going nowhere; -1 when it
/// cannot be started.
pid_t spawnQuiet(const std::vector<std::string>& argv);

/// Kills runs of one program one after another, each at a random moment of one of its phases.
/// The phases are bounded by `marks` of the run: phase 0 from the start to mark 1, phase k from
/// mark k to mark k + 1, the last one from the last mark on.
class KillLane {
 public:
  using Clock = std::chrono::steady_clock;
  /// How many marks the current run has passed, read from what it has written so far (0 to
  /// `marks`). Called often while a run goes on; it may keep what it reads.
  using Progress = std::function<int()>;

  /// What happened to one run.
  struct Run {
    int phase = 0;        // the phase the kill was aimed at
    int passed = 0;       // marks the run had passed when it was killed, as last read
    bool killed = false;  // stopped by the signal (false: it ended first, with `status`)
    int status = 0;       // exit status of a run that ended first
    std::string error;    // why the run could not be killed as planned ("" when it was)
  };

  KillLane(int marks, unsigned seed) : marks_(marks), random_(seed) {}

  /// How a run ends: by itself, some time after its last mark, or only by a kill.
  enum class End { ByItself, Never };

  /// Runs `argv` once to learn how long its phases take here: until every mark is passed, then
  /// to its end if it has one (the last phase lasts until then), else it is killed (the last
  /// phase is watched for half as long as the run took to its last mark). False with the reason
  /// in `error` when a mark or the end never comes.
  bool calibrate(const std::vector<std::string>& argv, const Progress& progress, End end,
                 std::string& error);

  /// Starts `argv`, waits until it has passed a mark picked at random, waits a random part of
  /// the phase that follows, kills it with SIGKILL and reaps it. A run that does not reach its
  /// mark in far longer than the lane has seen is killed and reported in `error`.
  Run killOne(const std::vector<std::string>& argv, const Progress& progress);

  /// The lane's current idea of each mark's time from the start of a run, in seconds.
  const std::vector<double>& markTimes() const { return markAt_; }

 private:
  void learn(int mark, double seconds);
  double phaseLength(int phase) const;

  int marks_;
  std::mt19937 random_;
  std::vector<double> markAt_;  // [k]: seconds from the start to mark k; [0] = 0
  double tail_ = 0;             // how long the last phase lasts (or is worth watching)
};

}  // namespace swell::test
