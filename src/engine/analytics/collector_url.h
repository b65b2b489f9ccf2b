// What counts as a collector URL: http:// or https:// with a host.
#pragma once

#include <string_view>

namespace swell {

/// True for an http:// or https:// URL with a host (and, if given, a port from 1 to 65535).
bool isCollectorUrl(std::string_view url);

}  // namespace swell
