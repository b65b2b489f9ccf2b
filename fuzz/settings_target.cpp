// The player's settings file, whatever a crash, a full disk or a curious player left in it. Two
// promises: a file that cannot be read is kept (renamed, byte for byte) and defaults are used; a
// file that can be read gives values that a save writes back and the next start reads the same.
#include <filesystem>
#include <string>

#include "engine/data/assets.h"
#include "engine/data/settings_store.h"
#include "engine/util/log.h"
#include "fuzz_sandbox.h"
#include "fuzz_targets.h"

namespace swell::fuzz {

namespace fs = std::filesystem;

int settingsTarget(const uint8_t* data, size_t size) {
  FuzzSandbox& sandbox = FuzzSandbox::get();
  std::error_code ec;
  fs::remove_all(sandbox.root() / "settings", ec);
  fs::path file = sandbox.write("settings/settings.json", data, size);
  std::string input(reinterpret_cast<const char*>(data), size);
  Log log;
  log.setEcho(false);
  SettingsStore store(file, log);
  std::string now;
  if (!fs::exists(file, ec)) {
    // Refused: the bytes must be kept beside, and nothing of them used.
    if (!readFile(file.string() + ".corrupt", now) || now != input)
      broken("settings", "a refused file was not kept as settings.json.corrupt");
    if (!store.values().empty()) broken("settings", "values kept from a refused file");
    if (log.lines().size() != 1) broken("settings", "a refused file must give one log line");
    return 0;
  }
  if (!readFile(file, now) || now != input) broken("settings", "reading changed the file");
  auto before = store.values();
  store.setInt("CurrentLevel", store.getInt("CurrentLevel", 0) == 7 ? 8 : 7);
  SettingsStore again(file, log);
  before["CurrentLevel"] = store.getInt("CurrentLevel", 0);
  if (again.values() != before) broken("settings", "a save did not read back the same values");
  return 0;
}

}  // namespace swell::fuzz
