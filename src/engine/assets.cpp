/*
 * Turns level-data paths into file paths under the assets root, and reads whole files and strict
 * JSON from disk. A path is checked first as text, then with its links followed, and is refused if
 * either form leads outside the root. Failures come back as false with a message, except in
 * readFile, which gives no reason.
 */
#include "engine/assets.h"

#include <fstream>
#include <sstream>

namespace swell {

namespace fs = std::filesystem;

Assets::Assets(fs::path root) : root_(std::move(root)) {}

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
  // Folds "a/../b" to "b" and "a/../../b" to "../b", so a path that climbs out shows it in its
  // first component.
  fs::path norm = p.lexically_normal();
  if (norm.empty() || *norm.begin() == "..") {
    why = "the path \"" + std::string(relative) + "\" leaves the assets root";
    return false;
  }
  fs::path full = root_ / norm;
  std::error_code ec;
  fs::path realRoot = fs::weakly_canonical(root_, ec);
  fs::path realFull = ec ? fs::path() : fs::weakly_canonical(full, ec);
  if (ec) {
    // A path that cannot be followed to its end (a loop of links, one too long) is not taken on
    // trust.
    why = "the path \"" + std::string(relative) + "\" cannot be followed (" + ec.message() + ")";
    return false;
  }
  // Links are followed on both sides, so a root that is itself reached through a link still
  // matches.
  auto rel = realFull.lexically_relative(realRoot);
  if (rel.empty() || *rel.begin() == "..") {
    why = "the path \"" + std::string(relative) + "\" leaves the assets root through a link";
    return false;
  }
  // The caller gets the path as it was named, with its links not replaced.
  out = full;
  return true;
}

std::string Assets::displayName(std::string_view relative) const {
  fs::path name = root_.filename();
  // A root with a trailing slash, such as "data/assets/", has an empty filename; its parent path
  // then ends in "assets".
  if (name.empty()) name = root_.parent_path().filename();
  return (name / fs::path(relative).lexically_normal()).string();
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
