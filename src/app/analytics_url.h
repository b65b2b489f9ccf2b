// The analytics collector URL both programs take: --analytics-url, else SWELL_ANALYTICS_URL.
#pragma once

#include <string>

namespace swell {

/// Checks the value of --analytics-url; false with one line naming the flag when it is not an
/// http:// or https:// URL with a host.
bool checkAnalyticsUrlFlag(const std::string& value, std::string& error);
/// When `url` is still empty, takes SWELL_ANALYTICS_URL (unset or empty: none); false with one
/// line naming the variable when it holds something else than a collector URL.
bool analyticsUrlFromEnvironment(std::string& url, std::string& error);

}  // namespace swell
