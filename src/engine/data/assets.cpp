#include "engine/data/assets.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef SWELL_ASSETS_DIR
#define SWELL_ASSETS_DIR "assets"
#endif
#ifndef SWELL_GENERATED_ASSETS_DIR
#define SWELL_GENERATED_ASSETS_DIR "assets-generated"
#endif
#ifndef SWELL_INSTALLED_DATA_DIR
#define SWELL_INSTALLED_DATA_DIR "../share/swell"
#endif

namespace swell {

namespace fs = std::filesystem;

Assets::Assets(std::vector<fs::path> folders) : folders_(std::move(folders)) {
  if (folders_.empty()) folders_.emplace_back();
}

bool Assets::resolve(std::string_view relative, fs::path& out, std::string& why) const {
  if (relative.empty()) {
    why = "the path is empty";
    return false;
  }
  if (relative.find('\0') != std::string_view::npos ||
      relative.find('\\') != std::string_view::npos) {
    why = "the path \"" + std::string(relative) + "\" has characters a path may not have";
    return false;
  }
  fs::path p(relative);
  if (p.is_absolute()) {
    why = "the path \"" + std::string(relative) + "\" must be relative to the assets root";
    return false;
  }
  fs::path norm = p.lexically_normal();
  if (norm.empty() || *norm.begin() == "..") {
    why = "the path \"" + std::string(relative) + "\" leaves the assets root";
    return false;
  }
  const fs::path* root = &folders_.front();
  for (const fs::path& folder : folders_) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder / norm, ec))) {
      root = &folder;
      break;
    }
  }
  fs::path full = *root / norm;
  std::error_code ec;
  fs::path realRoot = fs::weakly_canonical(*root, ec);
  fs::path realFull = ec ? fs::path() : fs::weakly_canonical(full, ec);
  if (ec) {
    // A path that cannot be followed to its end (a loop of links, one too long) is not taken on
    // trust.
    why = "the path \"" + std::string(relative) + "\" cannot be followed (" + ec.message() + ")";
    return false;
  }
  auto rel = realFull.lexically_relative(realRoot);
  if (rel.empty() || *rel.begin() == "..") {
    why = "the path \"" + std::string(relative) + "\" leaves the assets root through a link";
    return false;
  }
  out = full;
  noteUsed(full);
  return true;
}

void Assets::noteUsed(const fs::path& file) const {
  if (usedSet_.insert(file).second) used_.push_back(file);
}

std::string Assets::displayName(std::string_view relative) const {
  const fs::path& first = folders_.front();
  fs::path name = first.filename();
  if (name.empty()) name = first.parent_path().filename();
  return (name / fs::path(relative).lexically_normal()).string();
}

fs::path installedDataFolder(const fs::path& program) {
  std::error_code ec;
  fs::path exe = program;
  if (exe.empty()) exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  fs::path root = (exe.parent_path() / SWELL_INSTALLED_DATA_DIR).lexically_normal();
  // The level list, not just the folder: a share/swell some other program left there is not
  // the game's data.
  if (!fs::is_regular_file(root / "assets" / "scenes" / "game.json", ec)) return {};
  return root;
}

std::vector<fs::path> gameAssetFolders(const fs::path& given, const fs::path& installed) {
  // A folder given in place of the checked-in data replaces it whole, as it always has: a file
  // it lacks is missing, not quietly read from the checkout. Only the generated files, which no
  // data folder carries, are still found after it. An installed game reads its own copies of
  // both and never the checkout's or the build's, even on the machine that built it.
  fs::path data = installed.empty() ? fs::path(SWELL_ASSETS_DIR) : installed / "assets";
  fs::path generated =
      installed.empty() ? fs::path(SWELL_GENERATED_ASSETS_DIR) : installed / "assets-generated";
  if (!given.empty()) {
    data = given;
  } else if (const char* env = std::getenv("SWELL_ASSETS"); env && *env) {
    data = env;
  }
  std::vector<fs::path> folders{data};
  if (generated != data) folders.push_back(std::move(generated));
  return folders;
}

std::vector<fs::path> gameAssetFolders(const fs::path& given) {
  return gameAssetFolders(given, installedDataFolder());
}

bool readFile(const fs::path& file, std::string& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  out = ss.str();
  return true;
}

bool readJsonFile(const fs::path& file, const std::string& displayName, Json& out,
                  std::string& error) {
  std::error_code ec;
  std::string text;
  if (!fs::is_regular_file(file, ec) || !readFile(file, text)) {
    error = displayName + ": cannot be read";
    return false;
  }
  std::string where, what;
  if (!parseJsonStrict(text, out, where, what)) {
    error = displayName + ": " + where + ": " + what;
    return false;
  }
  return true;
}

}  // namespace swell
