// Seeing files change on disk the ways editors and designers change them, and the files the
// loader reports for a level (what a live reload watches).
#include "engine/data/file_watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

TEST(FileWatch, SeesEachKindOfChangeOnceItHoldsStill) {
  struct Case {
    const char* name;
    const char* file;  // the one edited
    std::function<void(const fs::path& file)> edit;
  };
  const Case cases[] = {
      // The same size, so only the times tell.
      {"rewritten in place", "a.json",
       [](const fs::path& f) { test::writeFile(f.parent_path(), "a.json", "{\"x\": 2}"); }},
      {"saved to a temporary file and renamed over it", "a.json",
       [](const fs::path& f) {
         test::writeFile(f.parent_path(), "a.json.tmp", "{\"x\": 1}");
         fs::rename(f.string() + ".tmp", f);
       }},
      {"deleted", "a.json", [](const fs::path& f) { fs::remove(f); }},
      {"a missing file made", "b.json",
       [](const fs::path& f) { test::writeFile(f.parent_path(), "b.json", "{}"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    fs::path a = test::writeFile(dir.path, "a.json", "{\"x\": 1}");
    FileWatch watch;
    watch.watch({a, dir.path / "b.json"});
    EXPECT_FALSE(watch.changed());
    c.edit(dir.path / c.file);
    // The first look only notes the change: a writer may not be done.
    EXPECT_FALSE(watch.changed());
    EXPECT_TRUE(watch.changed());
    watch.watch({a, dir.path / "b.json"});
    EXPECT_FALSE(watch.changed());
    EXPECT_FALSE(watch.changed());
    EXPECT_EQ(watch.changes(), 1);
  }
}

TEST(FileWatch, AFileStillBeingWrittenWaitsAndAChangeWhileLoadingIsNotLost) {
  test::TempDir dir;
  fs::path a = test::writeFile(dir.path, "a.json", "{");
  FileWatch watch;
  watch.watch({a});
  test::writeFile(dir.path, "a.json", "{\"half");
  EXPECT_FALSE(watch.changed());
  test::writeFile(dir.path, "a.json", "{\"half\": 1}");
  EXPECT_FALSE(watch.changed());  // it moved again since the last look
  EXPECT_TRUE(watch.changed());
  // Written again after that look, while the caller was reading the file: watched from what the
  // look saw, so the new write still counts.
  test::writeFile(dir.path, "a.json", "{\"half\": 22}");
  watch.watch({a});
  EXPECT_FALSE(watch.changed());
  EXPECT_TRUE(watch.changed());
}

bool lists(const std::vector<fs::path>& files, const std::string& ending) {
  return std::any_of(files.begin(), files.end(),
                     [&](const fs::path& f) { return f.generic_string().ends_with(ending); });
}

TEST(UsedFiles, TheLoaderReportsTheLevelItsPrefabsControllersAndClipsAndAMissingOne) {
  test::TempDir dir;
  test::TestEngineOptions o;
  o.assets = test::gameAssets();
  test::TestEngine e(o);
  std::string error;
  // A shipped level with a figure in it: a prefab, its controller and its clips.
  fs::path level = test::projectAssets() / "levels" / "level_26.json";
  ASSERT_TRUE(loadTemplateFile(*e, level, error)) << error;
  const std::vector<fs::path>& used = e->assets().usedFiles();
  EXPECT_TRUE(lists(used, "levels/level_26.json"));
  EXPECT_TRUE(lists(used, "prefabs/runner.json"));
  EXPECT_TRUE(lists(used, "animators/runner.json"));
  EXPECT_TRUE(lists(used, "animations/runner_punch.json"));

  // One that fails on a prefab not there yet: making it is a change that loads.
  fs::path broken = test::writeFile(dir.path, "broken.json", R"({"name": "L", "children": [
    {"template": "prefabs/not_made_yet.json"}]})");
  EXPECT_FALSE(loadTemplateFile(*e, broken, error));
  EXPECT_TRUE(lists(e->assets().usedFiles(), "broken.json"));
  EXPECT_TRUE(lists(e->assets().usedFiles(), "prefabs/not_made_yet.json"));
}

}  // namespace
}  // namespace swell
