/*
 * Decides from the text alone whether it can serve as a collector's base URL, with no lookup or
 * connection. The scheme is matched first, then the authority is cut out before any path, query or
 * fragment, and what follows its last '@' is split into host and port.
 */
#include "engine/analytics/collector_url.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace swell {

bool isCollectorUrl(std::string_view url) {
  std::string lower(url.substr(0, 8));
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  size_t start;
  if (lower.rfind("http://", 0) == 0)
    start = 7;
  else if (lower.rfind("https://", 0) == 0)
    start = 8;
  else
    return false;
  for (unsigned char c : url)
    if (c <= ' ' || c >= 0x7f) return false;
  std::string_view authority = url.substr(start);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos)
    authority = authority.substr(at + 1);
  std::string_view host = authority, port;
  // A bracketed host has colons of its own, so the port is sought after the ']': "[::1]:8123"
  // gives "[::1]" and "8123".
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    port = rest.empty() ? rest : rest.substr(1);
    if (!rest.empty() && port.empty()) return false;
  } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
    if (port.empty()) return false;
  }
  if (host.empty()) return false;
  if (!port.empty()) {
    int n = 0;
    auto r = std::from_chars(port.data(), port.data() + port.size(), n);
    // from_chars stops at the first character that is no digit, so the pointer test refuses "80a".
    if (r.ec != std::errc() || r.ptr != port.data() + port.size() || n < 1 || n > 65535)
      return false;
  }
  return true;
}

}  // namespace swell
