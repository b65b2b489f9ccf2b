// Runs the game's binaries as a designer or a script would, and reads what they printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/reflection/json.h"

namespace swell::test {

struct SimRun {
  int status = -1;
  std::string out, err;
  /// The dump written to standard output, parsed (null when there is none).
  Json dumps() const;
  /// The last snapshot's field `field` of the first component of `type`.
  Json field(const std::string& type, const std::string& field) const;
};

/// Runs `binary` with `args` (each quoted for the shell); `env` goes in front of the command
/// ("DISPLAY=:3 ", "env -u DISPLAY ").
SimRun runBinary(const std::string& binary, const std::vector<std::string>& args,
                 const std::string& env = "");
SimRun runSim(const std::vector<std::string>& args);

/// The input script kept beside the tests for the `level`-th listed level (named after its file):
/// `kind` "solution" or "lose".
std::filesystem::path shippedScript(int level, const char* kind = "solution");

}  // namespace swell::test
