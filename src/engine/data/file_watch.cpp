#include "engine/data/file_watch.h"

#include <sys/stat.h>

namespace swell {

namespace fs = std::filesystem;

FileWatch::Stamp FileWatch::stampOf(const fs::path& file) {
  Stamp s;
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return s;
  s.exists = true;
  s.size = uintmax_t(st.st_size);
  s.modified = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  s.statusChanged = int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
  s.device = uint64_t(st.st_dev);
  s.inode = uint64_t(st.st_ino);
  return s;
}

FileWatch::Stamps FileWatch::look() const {
  Stamps now;
  for (const fs::path& f : files_) now[f] = stampOf(f);
  return now;
}

void FileWatch::watch(const std::vector<fs::path>& files) {
  // What was last looked at stands for the files the caller has just read: a write after that
  // look differs from it and is seen.
  const Stamps& known = hasPending_ ? pending_ : watched_;
  Stamps next;
  for (const fs::path& f : files) {
    auto it = known.find(f);
    next[f] = it != known.end() ? it->second : stampOf(f);
  }
  files_ = files;
  watched_ = std::move(next);
  pending_.clear();
  hasPending_ = false;
}

bool FileWatch::changed() {
  Stamps now = look();
  if (now == watched_) {
    hasPending_ = false;
    return false;
  }
  if (hasPending_ && now == pending_) {
    ++changes_;
    return true;  // pending_ stays until watch(), which takes it as the files' state
  }
  pending_ = std::move(now);
  hasPending_ = true;
  return false;
}

Json FileWatch::state() const {
  Json files = Json::array();
  for (const fs::path& f : files_) {
    auto it = watched_.find(f);
    bool exists = it != watched_.end() && it->second.exists;
    files.push_back({{"path", f.string()}, {"exists", exists}});
  }
  return {{"files", files}, {"changes", changes_}, {"settling", hasPending_}};
}

}  // namespace swell
