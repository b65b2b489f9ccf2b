// Runs the swell-sim binary as a designer or a script would, and reads what it printed.
#pragma once

#include <string>
#include <vector>

#include "engine/json.h"

namespace swell::test {

struct SimRun {
  int status = -1;
  std::string out, err;
  /// The dump written to standard output, parsed (null when there is none).
  Json dumps() const;
  /// The last snapshot's field `field` of the first component of `type`.
  Json field(const std::string& type, const std::string& field) const;
};

SimRun runSim(const std::vector<std::string>& args);

}  // namespace swell::test
