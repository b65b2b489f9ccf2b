// swell-solve: searches input scripts that win a level in the headless game, and measures how
// hard the level is: the share of random plays that win, how wide the winning hold windows are,
// and whether the level can be lost.
#include <cstdio>
#include <string>
#include <vector>

#include "app/solver.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  swell::SolveOptions options;
  std::string error;
  if (!swell::parseSolveOptions(args, options, error)) {
    std::fprintf(stderr, "swell-solve: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(swell::solveUsage(), stdout);
    return 0;
  }
  return swell::runSolve(options);
}
