/*
 * Holds integer settings in a sorted map and mirrors them to a JSON object on disk. The
 * constructor fills the map once; after that reads touch only memory, while a change rewrites the
 * whole file before returning. An empty path is the switch for memory-only running, whether the
 * caller passed it or a failed load set it.
 */
#include "engine/data/settings_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/reflection/json.h"
#include "engine/util/atomic_file.h"
#include "engine/util/log.h"

namespace swell {

namespace fs = std::filesystem;

SettingsStore::SettingsStore(fs::path file, Log& log) : file_(std::move(file)), log_(log) {
  if (!file_.empty()) load();
}

// A stored 0 comes back as 0; the default stands in only for an absent key.
int SettingsStore::getInt(std::string_view key, int defaultValue) const {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool SettingsStore::hasKey(std::string_view key) const {
  return values_.count(key) != 0;
}

void SettingsStore::setInt(std::string_view key, int value) {
  values_[std::string(key)] = value;
  save();
}

void SettingsStore::deleteKey(std::string_view key) {
  auto it = values_.find(key);
  // Deleting an absent key leaves the file untouched.
  if (it == values_.end()) return;
  values_.erase(it);
  save();
}

void SettingsStore::load() {
  std::error_code ec;
  if (!fs::exists(file_, ec)) return;
  std::string problem;
  {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Catches a failed open; an empty file gets past this and is rejected below as invalid JSON.
    if (!in) {
      problem = "cannot be read";
    } else {
      nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
      if (j.is_discarded()) {
        problem = "is not valid JSON";
      } else if (!j.is_object()) {
        problem = "/: expected an object of integers";
      } else {
        for (auto& [k, v] : j.items()) {
          int n = 0;
          if (!jsonIntegerAs(v, n)) {
            problem = "/" + k + ": expected a 32-bit integer";
            break;
          }
          values_[k] = n;
        }
      }
    }
  }
  if (problem.empty()) return;
  // Entries read before the bad one are dropped too, so settings are never half loaded.
  values_.clear();
  // Keep the unreadable file for a look later; never overwrite an earlier one.
  fs::path kept = file_;
  kept += ".corrupt";
  // With settings.json.corrupt already there, the next names tried are settings.json.corrupt-2,
  // then -3.
  for (int n = 2; fs::exists(kept, ec); ++n) {
    kept = file_;
    kept += ".corrupt-" + std::to_string(n);
  }
  fs::rename(file_, kept, ec);
  if (ec) {
    // Saving now would replace the only copy of whatever the player had.
    log_.write("settings: " + file_.string() + ": " + problem + "; it cannot be kept aside (" +
               ec.message() + "), so it is left alone, nothing is saved this run, using defaults");
    // With the path empty, save() returns at once and later changes stay in memory.
    file_.clear();
    return;
  }
  log_.write("settings: " + file_.string() + ": " + problem + "; kept as " + kept.string() +
             ", using defaults");
}

void SettingsStore::save() {
  if (file_.empty()) return;
  nlohmann::json j = nlohmann::json::object();
  for (auto& [k, v] : values_) j[k] = v;
  std::string text = j.dump(2) + "\n";

  std::error_code ec;
  if (file_.has_parent_path()) fs::create_directories(file_.parent_path(), ec);
  bool ok = writeFileAtomically(file_, text);
  if (!ok) {
    log_.write("settings: " + file_.string() + ": cannot be written (" + std::strerror(errno) +
               "); the value is kept for this run only");
  }
}

}  // namespace swell
