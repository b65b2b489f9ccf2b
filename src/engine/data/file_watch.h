// Notices when files on disk change: a cheap look at each file's stamp (existence, size, times,
// inode) a few times a second. An editor that saves to a temporary file and renames it over the
// old one gives the path a new inode, so that counts too, as does a file deleted or made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <vector>

#include "engine/reflection/json.h"

namespace swell {

class FileWatch {
 public:
  /// Watches `files` from now on, in place of those watched before. A file already watched keeps
  /// the stamp it had when changed() last looked, so a change made while the caller was reading
  /// the files is still seen at the next look.
  void watch(const std::vector<std::filesystem::path>& files);
  /// Looks at the files. True, once, when what they hold differs from when they were watched and
  /// has stayed the same since the previous look: a file still being written is left until the
  /// writer is done with it.
  bool changed();
  /// How many times changed() has said so.
  int changes() const { return changes_; }
  const std::vector<std::filesystem::path>& files() const { return files_; }
  /// The watched files and what is known of them, for a dump.
  Json state() const;

  struct Stamp {
    bool exists = false;
    uintmax_t size = 0;
    int64_t modified = 0, statusChanged = 0;  // nanoseconds
    uint64_t device = 0, inode = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp stampOf(const std::filesystem::path& file);

 private:
  using Stamps = std::map<std::filesystem::path, Stamp>;
  Stamps look() const;

  std::vector<std::filesystem::path> files_;
  Stamps watched_;  // as they were when watched
  Stamps pending_;  // a change seen at the previous look, waiting to hold still
  bool hasPending_ = false;
  int changes_ = 0;
};

}  // namespace swell
