/*
 * Gives the device a lasting id: the one in the data folder is returned if it is well formed,
 * otherwise a new one is drawn, written there and returned. Failure to write is logged but still
 * yields an id, so the caller always has one to send.
 */
#include "engine/analytics/install_id.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "engine/util/atomic_file.h"
#include "engine/util/log.h"

namespace swell {

namespace fs = std::filesystem;

namespace {

/// Fills `out` from the kernel; false when it cannot (then the caller falls back).
bool kernelRandom(unsigned char* out, size_t size) {
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
  // on from what is already filled.
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::getrandom(out + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

bool isInstallId(const std::string& text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::string newInstallId() {
  unsigned char bits[16];
  if (!kernelRandom(bits, sizeof bits)) {
    // Only where getrandom is missing: the library's device is the same source by another road.
    std::random_device device;
    for (auto& b : bits) b = static_cast<unsigned char>(device());
  }
  static const char* const kHex = "0123456789abcdef";
  std::string id;
  // The high half of each byte goes first: 0x3f becomes "3f", and 16 bytes make the 32 characters
  // isInstallId asks for.
  for (unsigned char b : bits) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

std::string installIdIn(const fs::path& dataDir, Log& log) {
  fs::path file = dataDir / kInstallIdFile;
  std::error_code ec;
  bool present = fs::exists(file, ec);
  if (present) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string id = text.str();
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    // An id is accepted only after its line end is stripped, since the file is written with one.
    if (in && isInstallId(id)) return id;
  }
  std::string id = newInstallId();
  if (present)
    log.write("analytics: " + file.string() +
              ": not an install id; a new one is made (the collector sees a new device)");
  if (!writeFileAtomically(file, id + "\n"))
    log.write("analytics: " + file.string() + ": cannot be written (" + std::strerror(errno) +
              "); the install id is kept for this run only");
  return id;
}

}  // namespace swell
