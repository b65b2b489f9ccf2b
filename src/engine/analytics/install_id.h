// The device's install id: 128 random bits as 32 lowercase hex characters, made once and kept
// in the player's data folder, so the collector can count devices rather than events.
#pragma once

#include <filesystem>
#include <string>

namespace swell {

class Log;

/// The file in the data folder that holds the install id.
inline constexpr const char* kInstallIdFile = "install_id";

/// Whether `text` is an install id: 32 lowercase hex characters.
bool isInstallId(const std::string& text);

/// 128 bits from the operating system's random source, as 32 lowercase hex characters.
std::string newInstallId();

/// The id kept in `dataDir`, made and written (atomically, beside nothing else: the settings
/// and the outbox are other files) when the file is missing or does not hold one; a damaged
/// file is said in one `log` line. When it cannot be written the new id lasts for this run.
std::string installIdIn(const std::filesystem::path& dataDir, Log& log);

}  // namespace swell
