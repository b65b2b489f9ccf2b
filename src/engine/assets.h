// The game's data folder: checked paths and the cache of loaded templates.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/json.h"

namespace swell {

/// A stored scene object that can be cloned: one root object definition, already checked.
struct Template {
  /// The path that names it: relative to the assets root, or as given on the command line.
  std::string path;
  /// The file name used in messages.
  std::string displayName;
  Json root;
};
using TemplateRef = std::shared_ptr<const Template>;

class Assets {
 public:
  explicit Assets(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }

  /// Resolves a level-data path. Fails (with the reason in `why`) when it is empty, absolute,
  /// or leaves the assets root, lexically or through a link.
  bool resolve(std::string_view relative, std::filesystem::path& out, std::string& why) const;
  /// How a file under the root is named in messages: "assets/scenes/main.json".
  std::string displayName(std::string_view relative) const;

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
  std::filesystem::path root_;
  std::map<std::string, CacheEntry, std::less<>> templates_;
};

/// Reads a whole file; false when it cannot be read.
bool readFile(const std::filesystem::path& file, std::string& out);
/// Reads and strictly parses a JSON file; false with `error` set, naming the file as
/// `displayName`: "assets/x.json: cannot be read", "assets/x.json: line 2, column 7: ...".
bool readJsonFile(const std::filesystem::path& file, const std::string& displayName, Json& out,
                  std::string& error);

}  // namespace swell
