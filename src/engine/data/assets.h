// The game's data folders: checked paths and the cache of loaded templates.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reflection/json.h"

namespace swell {

/// A stored scene object that can be cloned: one root object definition, already checked.
struct Template {
  /// The path that names it: relative to the data folders, or as given on the command line.
  std::string path;
  /// The file name used in messages.
  std::string displayName;
  Json root;
};
using TemplateRef = std::shared_ptr<const Template>;

/// The game's data, in one or more folders searched in order (gameAssetFolders): the first that
/// holds a path serves it, so checked-in files, generated ones and a folder given on the command
/// line all read as one tree. Level data cannot tell which folder a file came from.
class Assets {
 public:
  /// `folders` in search order; none: the working folder.
  explicit Assets(std::vector<std::filesystem::path> folders);
  const std::vector<std::filesystem::path>& folders() const { return folders_; }

  /// Resolves a level-data path to the file in the first folder that holds it, or in the first
  /// folder when none does (where reading it then fails). Fails (with the reason in `why`) when
  /// it is empty, absolute, or leaves that folder, lexically or through a link.
  bool resolve(std::string_view relative, std::filesystem::path& out, std::string& why) const;
  /// How a data file is named in messages, after the first folder whichever holds it:
  /// "assets/scenes/main.json".
  std::string displayName(std::string_view relative) const;

  /// Every file the data has named so far, whether it was there or not (a missing prefab counts:
  /// making it changes what loads), and the files read by a path on disk (noteUsed): what a live
  /// reload watches. Kept by the one place every data path passes, so no reader is left out.
  const std::vector<std::filesystem::path>& usedFiles() const { return used_; }
  /// Adds a file the data was read from by its own path, not through resolve().
  void noteUsed(const std::filesystem::path& file) const;

  struct CacheEntry {
    std::shared_ptr<Template> tpl;
    bool checking = false;  // being checked now: a reference back to it is accepted
    /// Checked with its requirements: it may be cloned as it is. A template only instanced in
    /// other files is checked without them, since each instance's file checks them after its
    /// overrides.
    bool complete = false;
    bool wantedComplete = false;  // asked for complete while being checked without
  };
  std::map<std::string, CacheEntry, std::less<>>& templates() { return templates_; }

 private:
  std::vector<std::filesystem::path> folders_;
  std::map<std::string, CacheEntry, std::less<>> templates_;
  // Noted from the const lookups that name the files; in the order first named.
  mutable std::vector<std::filesystem::path> used_;
  mutable std::set<std::filesystem::path> usedSet_;
};

/// Where the game looks for its data, first to last: `given` (the --assets folder; when empty,
/// the one $SWELL_ASSETS names, if any), or else the game's own data; then the files the build
/// generates (sprites, sounds). The game's own data is the installed copy when the running
/// program is an installed one (installedDataFolder), else the data checked in with the source
/// and the build folder's generated files.
std::vector<std::filesystem::path> gameAssetFolders(const std::filesystem::path& given = {});
/// The same with the installed folder given (empty: not installed).
std::vector<std::filesystem::path> gameAssetFolders(const std::filesystem::path& given,
                                                    const std::filesystem::path& installed);
/// The installed game's data folder, found from the program's own place (`program`, or the
/// running one when empty): PREFIX/share/swell for PREFIX/bin/swell, holding "assets" (the
/// checked-in data) and "assets-generated". Empty when there is none, as in a build folder.
std::filesystem::path installedDataFolder(const std::filesystem::path& program = {});

/// Reads a whole file; false when it cannot be read.
bool readFile(const std::filesystem::path& file, std::string& out);
/// Reads and strictly parses a JSON file; false with `error` set, naming the file as
/// `displayName`: "assets/x.json: cannot be read", "assets/x.json: line 2, column 7: ...".
bool readJsonFile(const std::filesystem::path& file, const std::string& displayName, Json& out,
                  std::string& error);

}  // namespace swell
