// Every input that once broke a reader under the fuzzer, run again through its target: a target
// aborts on a crash or a broken promise, so reaching the end is the pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/data/assets.h"
#include "fuzz_targets.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressions, EverySavedInputRunsCleanThroughItsTarget) {
  const fs::path root = SWELL_FUZZ_REGRESSIONS;
  ASSERT_TRUE(fs::is_directory(root)) << root;
  int runs = 0;
  for (const auto& dir : fs::directory_iterator(root)) {
    if (!dir.is_directory()) continue;
    const fuzz::Target* target = fuzz::findTarget(dir.path().filename().string());
    ASSERT_NE(target, nullptr) << "no fuzz target for " << dir.path();
    for (const auto& f : fs::directory_iterator(dir.path())) {
      if (!f.is_regular_file() || f.path().filename() == ".gitkeep") continue;
      std::string bytes;
      ASSERT_TRUE(fuzz::readInput(f.path(), bytes)) << f.path();
      // Printed first: an abort inside the target ends the run before gtest could say which.
      std::fprintf(stderr, "%s\n", f.path().c_str());
      EXPECT_EQ(target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
      ++runs;
    }
  }
  RecordProperty("inputs", runs);
}

}  // namespace
}  // namespace swell
