// Integers under text keys, kept in one JSON file in the player's data folder.
//
// Every write replaces the file atomically (write beside, fsync, rename, fsync the folder), so a
// crash leaves the old or the new contents, never a broken file. A file that cannot be read as
// settings is kept beside as "<name>.corrupt", reported in one log line, and defaults are used from
// then on.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace swell {

class Log;

class SettingsStore {
 public:
  /// Reads `file` if it exists. An empty path keeps the values in memory only.
  SettingsStore(std::filesystem::path file, Log& log);

  int getInt(std::string_view key, int defaultValue) const;
  bool hasKey(std::string_view key) const;
  /// Stores the value and writes the file at once.
  void setInt(std::string_view key, int value);
  void deleteKey(std::string_view key);
  const std::map<std::string, int, std::less<>>& values() const { return values_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  void load();
  void save();

  std::filesystem::path file_;
  Log& log_;
  std::map<std::string, int, std::less<>> values_;
};

}  // namespace swell
