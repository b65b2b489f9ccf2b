/*
 * Turns a binary and its arguments into one shell command, runs it to its end with both output
 * streams sent to files in a temporary folder, and hands back the exit status and the text. SimRun
 * then parses the captured standard output on each query.
 */
#include "support/sim_run.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "support/test_engine.h"

namespace swell::test {

namespace {
std::string quote(const std::string& s) {
  std::string q = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

SimRun runBinary(const std::string& binary, const std::vector<std::string>& args,
                 const std::string& env) {
  TempDir dir;
  // The prefix stays unquoted so that the shell acts on its assignments, and it must bring its own
  // trailing space.
  std::string cmd = env + quote(binary);
  for (auto& a : args) cmd += " " + quote(a);
  cmd += " >" + quote((dir.path / "out").string()) + " 2>" + quote((dir.path / "err").string());
  SimRun r;
  int raw = std::system(cmd.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  readFile(dir.path / "out", r.out);
  readFile(dir.path / "err", r.err);
  return r;
}

SimRun runSim(const std::vector<std::string>& args) {
  return runBinary(SWELL_SIM_BINARY, args);
}

Json SimRun::dumps() const {
  Json j = Json::parse(out, nullptr, false);
  return j.is_discarded() ? Json() : j;
}

Json SimRun::field(const std::string& type, const std::string& name) const {
  Json d = dumps();
  // Output that is no array, or an empty one, gives null, as does a type found on no object.
  if (!d.is_array() || d.empty()) return Json();
  for (auto& o : d.back()["objects"])
    for (auto& c : o["components"])
      if (c["type"] == type) return c["fields"][name];
  return Json();
}

std::filesystem::path shippedScript(int level, const char* kind) {
  // A level's scripts are named after its file, not its place in the list: the list may skip
  // numbers, and its order may change without any file being renamed.
  const std::vector<std::string>& files = shippedLevelFiles();
  std::string stem;
  if (level >= 1 && level <= int(files.size()))
    stem = std::filesystem::path(files[size_t(level - 1)]).stem().string();
  // A level outside the list falls back to its number: 7 gives level_07.
  if (stem.empty()) {
    char name[32];
    std::snprintf(name, sizeof name, "level_%02d", level);
    stem = name;
  }
  return std::filesystem::path(SWELL_TEST_FIXTURES).parent_path() / "levels" /
         (stem + "." + kind + ".json");
}

}  // namespace swell::test
