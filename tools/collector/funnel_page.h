// The designer's page at GET /: the level funnel as an SVG bar chart, one self-contained HTML
// document (inline CSS, no scripts, nothing fetched).
#pragma once

#include <cstddef>
#include <string>

#include "summary.h"

namespace swell::collector {

/// The most levels one chart draws; past that the page says how many it left out.
inline constexpr size_t kMaxChartLevels = 100;

/// The whole HTML page for `summary`, with a friendly note instead of a chart when no level
/// event has arrived.
std::string funnelPage(const Summary& summary);

/// The SVG chart alone (the page embeds it); empty when there are no levels to draw.
std::string funnelChart(const Summary& summary);

/// `text` made safe inside HTML or SVG text and attribute values.
std::string escapeMarkup(const std::string& text);

}  // namespace swell::collector
