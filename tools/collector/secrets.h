// The collector's read token and the game's write key: read from a file or the environment,
// never from a flag (a flag's text shows in every user's process list), and compared so that
// the time taken says nothing about how much of a guess was right.
#pragma once

#include <string>

namespace swell::collector {

/// A secret held as its SHA-256 digest only; empty: none is asked for.
class Secret {
 public:
  Secret() = default;
  /// Holds `text`'s digest; empty text holds none.
  explicit Secret(const std::string& text);
  bool set() const { return !digest_.empty(); }
  /// Whether `offered` is the secret, in time that depends on neither's length or content
  /// (both are hashed, then the digests compared with CRYPTO_memcmp). False when none is set.
  bool matches(const std::string& offered) const;

 private:
  std::string digest_;
};

/// The environment variables the collector, and the load tool speaking to it, read the read token
/// and the write key from when no file is named.
inline constexpr const char* kReadTokenVariable = "SWELL_COLLECTOR_READ_TOKEN";
inline constexpr const char* kWriteKeyVariable = "SWELL_COLLECTOR_WRITE_KEY";

/// Reads a secret from `file` when it is given, else from the environment variable `envName`
/// (unset or empty: none, true with `secret` empty). The file's first line is the secret,
/// spaces and tabs at either end left off; the file must be readable by its owner alone (no
/// permission for the group or others), like an SSH key, and hold a non-empty first line. False
/// with one line in `error` naming the file otherwise.
bool readSecret(const std::string& file, const char* envName, std::string& secret,
                std::string& error);

/// Whether `host` (a --bind value) only reaches this machine: 127.x.x.x, ::1 or localhost.
bool isLoopback(const std::string& host);

}  // namespace swell::collector
