/*
 * Writes, syncs and renames in a chain guarded by `ok`: the first failure skips the later steps,
 * apart from the close, and falls through to the cleanup.
 */
#include "engine/util/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace swell {

bool writeFileAtomically(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::path tmp = file;
  tmp += ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  // One write may take fewer bytes than offered: of 10 it can accept 6, and the next pass sends
  // the other 4. Empty text skips the loop and leaves an empty file.
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  if (ok) ok = ::fsync(fd) == 0;
  if (fd >= 0 && ::close(fd) != 0) ok = false;
  if (ok) ok = std::rename(tmp.c_str(), file.c_str()) == 0;
  if (!ok) {
    // unlink can overwrite errno, so the value is kept across it.
    int failed = errno;
    ::unlink(tmp.c_str());
    errno = failed;
    return false;
  }
  // The rename is only lasting once the folder's entry is on disk too.
  std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace swell
