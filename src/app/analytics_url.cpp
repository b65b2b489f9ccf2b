/*
 * Settles the collector URL from two sources, holding both to the same URL test. A failed check
 * fills in the error text and returns false.
 */
#include "app/analytics_url.h"

#include <cstdlib>

#include "engine/analytics/collector_url.h"

namespace swell {

bool checkAnalyticsUrlFlag(const std::string& value, std::string& error) {
  if (isCollectorUrl(value)) return true;
  error =
      "--analytics-url takes an http:// or https:// URL with a host (like "
      "http://127.0.0.1:8123), not \"" +
      value + "\"";
  return false;
}

bool analyticsUrlFromEnvironment(std::string& url, std::string& error) {
  // A URL already given wins before the variable is read, so a malformed variable then causes no
  // error.
  if (!url.empty()) return true;
  const char* env = std::getenv("SWELL_ANALYTICS_URL");
  if (!env || !*env) return true;
  if (!isCollectorUrl(env)) {
    error = std::string("SWELL_ANALYTICS_URL holds no http:// or https:// URL with a host: \"") +
            env + "\"";
    return false;
  }
  // Assigned only after the check, so a rejected value leaves url empty.
  url = env;
  return true;
}

}  // namespace swell
