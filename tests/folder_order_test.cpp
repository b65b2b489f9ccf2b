// Every include under src/ that names a folder of src/ is of the file's own folder or of a folder
// its libraries link: the order declared in src/CMakeLists.txt, as the build wrote it to
// folder_links.txt from the link lines themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_engine.h"

namespace swell {
namespace {

namespace fs = std::filesystem;

/// Each folder with the folders it links.
using FolderLinks = std::map<std::string, std::set<std::string>>;

FolderLinks parseLinks(const std::string& text) {
  FolderLinks links;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string folder;
    if (!(words >> folder)) continue;
    auto& uses = links[folder];
    for (std::string used; words >> used;) uses.insert(used);
  }
  return links;
}

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// "src/<file>:<line>: ..." for every include of a folder that `links` does not allow the
/// file's folder, and for every file of a folder the links do not name, in path order.
std::vector<std::string> badIncludes(const fs::path& src, const FolderLinks& links) {
  std::vector<fs::path> files;
  for (auto& e : fs::recursive_directory_iterator(src)) {
    std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".h" || ext == ".cpp")) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  // Quoted or angled: a folder of src/ is one either way, and no library's headers share a name.
  static const std::regex include(R"(^\s*#\s*include\s*[<"](([^/">]+)/[^">]*)[">])");
  std::vector<std::string> bad;
  for (const fs::path& file : files) {
    fs::path rel = "src" / file.lexically_relative(src);
    std::string folder = std::next(rel.begin())->string();
    auto own = links.find(folder);
    if (own == links.end()) {
      bad.push_back(rel.string() + ": src/" + folder + " is in no line of the folder order");
      continue;
    }
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      ++n;
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      std::string used = m[2];
      if (used == folder || !links.count(used) || own->second.count(used)) continue;
      std::string allowed;
      for (const std::string& u : own->second) allowed += (allowed.empty() ? "" : ", ") + u;
      bad.push_back(rel.string() + ":" + std::to_string(n) + ": " + folder + " includes \"" +
                    m[1].str() + "\" but links only " + (allowed.empty() ? "itself" : allowed));
    }
  }
  return bad;
}

TEST(FolderOrder, EveryIncludeOfSrcIsOfAFolderItsLibrariesLink) {
  FolderLinks links = parseLinks(readText(SWELL_FOLDER_LINKS));
  for (const char* f :
       {"engine", "audio", "game", "effects", "aim", "analytics", "props", "characters", "app"})
    EXPECT_TRUE(links.count(f)) << f << " is missing from " << SWELL_FOLDER_LINKS;
  for (const std::string& b : badIncludes(SWELL_SOURCE_DIR, links)) ADD_FAILURE() << b;
}

TEST(FolderOrder, AnIncludeUpTheOrderIsNamedByFileAndLine) {
  test::TempDir dir;
  fs::path src = dir.path / "src";
  test::writeFile(src, "props/crate.cpp",
                  "#include \"props/crate.h\"\n"
                  "#include \"game/level.h\"\n"
                  "  #  include <characters/player.h>\n"
                  "// #include \"characters/player.h\"\n"
                  "#include \"nlohmann/json.hpp\"\n");
  test::writeFile(src, "engine/scene.h", "#pragma once\n\n#include \"game/level.h\"\n");
  test::writeFile(src, "game/level.h", "#include \"engine/scene.h\"\n");
  test::writeFile(src, "extras/thing.cpp", "");
  FolderLinks links = parseLinks("engine\ngame engine\nprops engine game\ncharacters props\n");
  std::vector<std::string> want = {
      "src/engine/scene.h:3: engine includes \"game/level.h\" but links only itself",
      "src/extras/thing.cpp: src/extras is in no line of the folder order",
      "src/props/crate.cpp:3: props includes \"characters/player.h\" but links only engine, game",
  };
  EXPECT_EQ(badIncludes(src, links), want);
}

}  // namespace
}  // namespace swell
