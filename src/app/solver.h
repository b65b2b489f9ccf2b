// swell-solve: searches input scripts for a level in the headless game and measures how hard the
// level is. Every play is a SimSession of its own, many at once in worker processes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/sim_options.h"
#include "engine/util/math.h"

namespace swell {

struct SolveOptions {
  int level = 0;          // a level of the game scene, from 1; 0 with levelFile
  std::string levelFile;  // a level template, played as the only level
  bool all = false;       // every level of the game scene
  /// Simulated seconds of play the search may spend, per level (random plays and the hold
  /// windows come on top, each bounded by its own count).
  double budget = 30000.0;
  std::string out;  // where the shortest winning script goes
  /// Random plays for the share of chance wins.
  int plays = 200;
  uint64_t seed = 1;  // of the random plays; the game itself runs on swell-sim's default seed
  int jobs = 0;       // worker processes; 0: one for every core this process may use
  int screenWidth = 1080, screenHeight = 2340;
  std::string assets;
  /// Frames of one play at 60 a second: a play that has not won by then is not a win.
  int horizon = 600;
  /// Plays that press alike up to a frame share the play up to it, in processes forked from
  /// its state; off: every play loads a session of its own (slower, the same results).
  bool shareOpenings = true;
  /// Each result carries a hash of the final dump (tests compare the two ways of playing).
  bool fingerprint = false;
  bool help = false;
};

/// Reads swell-solve's arguments: LEVEL (a number or a level file) or --all, and the flags.
bool parseSolveOptions(const std::vector<std::string>& args, SolveOptions& out, std::string& error);
const char* solveUsage();

/// One press of the finger: at a target, from a frame, for a number of frames. A drag presses at
/// the first point of its path instead and moves along the rest while held.
struct Hold {
  int target = 0;          // index into the level's targets
  int start = 1;           // the frame the pointer goes down
  int frames = 1;          // how long it stays down
  std::vector<Vec2> path;  // a drag's pointer positions, the press first
  int speed = 20;          // a drag's pixels a frame
  /// A push: the target is a push (Target::body), pressed on its draggable object and steered
  /// every frame while held.
  bool push = false;
};

/// Where a hold aims: a growable object of the level, followed wherever it is when the hold
/// starts, or a fixed ("blind") pointer position. A push presses on a draggable object (`path`,
/// one that follows the crosshair) and steers it, frame by frame as the finger would, behind the
/// loose `body` as seen from each `via` point in turn and then from the goal `zone`, and through.
struct Target {
  std::string path;        // the object's path; empty for a blind point
  Vec2 point{0.0f};        // a blind point's pointer position
  std::string body, zone;  // a push's loose body and its goal zone; empty for other targets
  std::vector<Vec2> via;   // a push's waypoints, in screen pixels
  bool isPush() const { return !body.empty(); }
  std::string label() const;
};

struct PlayResult {
  bool ran = false;  // false: the budget ran out first
  bool won = false, lost = false;
  int endFrame = 0;          // the frame of the outcome, or the last one played
  uint64_t fingerprint = 0;  // with SolveOptions::fingerprint: a hash of the final dump
};

/// What the solver found for one level.
struct LevelReport {
  std::string name;
  std::vector<Target> targets;
  std::optional<std::vector<Hold>> solution;  // the shortest winning holds found
  int solutionWinFrame = 0;
  bool solutionVerified = false;  // replayed from its script as swell-sim plays it, and won
  std::string script;             // the solution as an input script
  int randomPlays = 0, randomWins = 0;
  /// Per target: the winning lengths of a single hold from its best start, in frames.
  struct Window {
    int target = 0, start = 0;
    std::vector<std::pair<int, int>> ranges;  // winning hold lengths, [first, last] frames
    int winningFrames = 0;                    // how many of the lengths tried win
    int step = 1;                             // frames between the lengths tried
    /// How the longest hold tried (5 s) from that start ended: 'L' lost, 'W' won, '-' neither
    /// within the play. A level that any long hold wins shows 'W' here.
    char longest = '-';
  };
  std::vector<Window> windows;
  bool lossSeen = false;
  int64_t framesPlayed = 0;   // seconds of play, each play counted from its first frame
  int64_t framesStepped = 0;  // the frames really stepped for them (openings shared)
  double wallSeconds = 0.0;
  bool budgetSpent = false;
};

/// Runs the whole program. Returns the exit status.
int runSolve(const SolveOptions& options);

/// Solves one level (exposed for tests and the benchmark).
bool solveLevel(const SolveOptions& options, LevelReport& report, std::string& error);

/// Plays every plan (a list of holds each) in worker processes, aimed as the solver aims (the
/// finger below the crosshair), stopping once `frameBudget`
/// frames have been played in all (0: no limit). Returns one result a plan, in order.
std::vector<PlayResult> playAll(const SolveOptions& options, const std::vector<Target>& targets,
                                const std::vector<std::vector<Hold>>& plans, int64_t frameBudget,
                                int64_t& framesPlayed);

}  // namespace swell
