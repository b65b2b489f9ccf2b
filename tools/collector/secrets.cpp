/*
 * Reads a secret from a file or the environment and checks offered strings against its SHA-256
 * digest. An empty text leaves a Secret without a digest, and matches then refuses every offer,
 * even an empty one. A separate helper recognises loopback hosts.
 */
#include "secrets.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <openssl/crypto.h>
#include <openssl/sha.h>

namespace swell::collector {

namespace {

std::string sha256(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string trimmedLine(std::string s) {
  // The \r that getline leaves from a CRLF file goes first, or the blank trimming below would stop
  // at it.
  if (!s.empty() && s.back() == '\r') s.pop_back();
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

Secret::Secret(const std::string& text) {
  if (!text.empty()) digest_ = sha256(text);
}

bool Secret::matches(const std::string& offered) const {
  if (digest_.empty()) return false;
  // Equal-length digests: the comparison's time follows neither the offer nor the secret.
  std::string d = sha256(offered);
  return CRYPTO_memcmp(d.data(), digest_.data(), d.size()) == 0;
}

bool readSecret(const std::string& file, const char* envName, std::string& secret,
                std::string& error) {
  secret.clear();
  if (file.empty()) {
    const char* env = std::getenv(envName);
    // An unset variable is no error: the result is true with an empty secret.
    secret = env ? trimmedLine(env) : "";
    return true;
  }
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    error = file + ": no such file";
    return false;
  }
  // Any group or other permission bit refuses the file: 0640 & 077 leaves 040, while 0600 leaves
  // 0.
  if (st.st_mode & 077) {
    error = file + ": readable or writable by others than its owner (chmod 600 " + file + ")";
    return false;
  }
  std::ifstream in(file);
  std::string line;
  if (!in) {
    error = file + ": cannot be read";
    return false;
  }
  if (!std::getline(in, line) || (line = trimmedLine(line)).empty()) {
    error = file + ": line 1: empty (the first line holds the secret)";
    return false;
  }
  secret = line;
  return true;
}

bool isLoopback(const std::string& host) {
  // Strips the brackets of an IPv6 literal: "[::1]" has 5 characters, so substr(1, 3) gives "::1".
  std::string h = host.size() > 1 && host.front() == '[' ? host.substr(1, host.size() - 2) : host;
  return h == "localhost" || h == "::1" || h.rfind("127.", 0) == 0;
}

}  // namespace swell::collector
