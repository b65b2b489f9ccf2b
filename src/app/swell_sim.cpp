// swell-sim: the game without a window, on a fixed clock, driven by an input script.
// For tests, benchmarks, level designers trying a level, and bug reports.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/sim_options.h"
#include "app/sim_session.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  swell::SimOptions options;
  std::string error;
  if (!swell::parseSimOptions(args, options, error)) {
    std::fprintf(stderr, "swell-sim: %s\n", error.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(swell::simUsage(), stdout);
    return 0;
  }
  return swell::runSim(options);
}
