// Files that a kill can never leave half written: the player's settings, the install id.
#pragma once

#include <filesystem>
#include <string>

namespace swell {

/// Writes `text` to `file` through a file beside it ("FILE.tmp"), fsynced and renamed over, and
/// the folder's entry fsynced, so a kill or a power cut leaves the old file or the new one.
/// False when it cannot, with errno from the call that failed and the temporary file gone.
bool writeFileAtomically(const std::filesystem::path& file, const std::string& text);

}  // namespace swell
