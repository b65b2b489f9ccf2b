#include "funnel_page.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace swell::collector {

namespace {

constexpr double kWidth = 1000;
constexpr double kPlotLeft = 120;   // room for the level labels and the axis title
constexpr double kPlotRight = 600;  // the numbers per level sit to the right of this
constexpr double kPlotTop = 92;     // below the title and the legend
constexpr double kPlotBottomRoom = 64;

const char* const kStartedColour = "#9cc3e6";
const char* const kAchievedColour = "#1d5b9e";
const char* const kWorstColour = "#fde0dc";
const char* const kWorstText = "#a4271b";

/// A coordinate for an attribute: one decimal is finer than a pixel.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

/// A tick step of 1, 2 or 5 times a power of ten, giving at most about seven ticks up to `max`.
int64_t tickStep(int64_t max) {
  int64_t step = 1;
  while (true) {
    for (int64_t m : {1, 2, 5})
      if (max / (step * m) <= 6) return step * m;
    if (step > INT64_MAX / 100) return step * 10;
    step *= 10;
  }
}

/// The share of the devices that started a level and did not achieve it, in whole percent;
/// negative when no device started it or as many achieved it as started it.
int dropOffPercent(const LevelCount& l) {
  if (l.startedDevices <= 0 || l.achievedDevices >= l.startedDevices) return -1;
  return int(
      std::lround(100.0 * double(l.startedDevices - l.achievedDevices) / double(l.startedDevices)));
}

/// "1 start" or "3 starts".
std::string plural(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

/// The numbers beside a level's bars, in devices and then in events:
/// "12 started · 9 achieved · 25% drop-off (20 starts, 14 achievements)".
std::string describe(const LevelCount& l) {
  std::string s = std::to_string(l.startedDevices) + " started · " +
                  std::to_string(l.achievedDevices) + " achieved · ";
  int drop = dropOffPercent(l);
  s += l.startedDevices <= 0 ? "never started"
       : drop < 0            ? "no drop-off"
                             : std::to_string(drop) + "% drop-off";
  return s + " (" + plural(l.started, "start", "starts") + ", " +
         plural(l.achieved, "achievement", "achievements") + ")";
}

/// One line of SVG text.
std::string text(double x, double y, const std::string& body, const std::string& attrs) {
  return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" " + attrs + ">" + escapeMarkup(body) +
         "</text>\n";
}

/// One filled SVG rectangle; a negative width draws nothing.
std::string rect(double x, double y, double w, double h, const std::string& fill) {
  return "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(std::max(w, 0.0)) +
         "\" height=\"" + num(h) + "\" fill=\"" + fill + "\"/>\n";
}

}  // namespace

std::string escapeMarkup(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string funnelChart(const Summary& summary) {
  if (summary.levels.empty()) return "";
  std::vector<LevelCount> levels(
      summary.levels.begin(),
      summary.levels.begin() + long(std::min(summary.levels.size(), kMaxChartLevels)));
  size_t n = levels.size();

  // Rows shrink as levels are added, down to what small text still reads at.
  double row = std::clamp(560.0 / double(n), 18.0, 40.0);
  double plotHeight = row * double(n);
  double height = kPlotTop + plotHeight + kPlotBottomRoom;
  double font = std::min(13.0, row * 0.72);

  int64_t max = 1;
  for (auto& l : levels) max = std::max({max, l.startedDevices, l.achievedDevices});
  int64_t step = tickStep(max);
  int64_t axisMax = (max + step - 1) / step * step;
  auto x = [&](int64_t v) {
    return kPlotLeft + (kPlotRight - kPlotLeft) * double(v) / double(axisMax);
  };

  // The level that loses the most players gets a band, so it is found at once. Counted in
  // players rather than in percent: a late level that one player started and left would
  // otherwise outrank an early one that loses a hundred. Between two that lose as many, the one
  // that loses the larger share of its players is the harder level.
  size_t worst = n;
  auto lost = [](const LevelCount& l) { return l.startedDevices - l.achievedDevices; };
  auto worse = [&](const LevelCount& a, const LevelCount& b) {
    if (lost(a) != lost(b)) return lost(a) > lost(b);
    return double(lost(a)) * double(b.startedDevices) > double(lost(b)) * double(a.startedDevices);
  };
  for (size_t i = 0; n > 1 && i < n; ++i)
    if (lost(levels[i]) > 0 && (worst == n || worse(levels[i], levels[worst]))) worst = i;

  std::string s;
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" role=\"img\" aria-labelledby=\"funnel-title\" "
       "viewBox=\"0 0 " +
       num(kWidth) + " " + num(height) + "\" width=\"" + num(kWidth) + "\" height=\"" +
       num(height) + "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
  s += rect(0, 0, kWidth, height, "#ffffff");
  s += "<title id=\"funnel-title\">Level funnel: devices that started and achieved each "
       "level</title>\n";
  s += text(kWidth / 2, 28, "Level funnel: how many devices started and achieved each level",
            "font-size=\"18\" font-weight=\"bold\" text-anchor=\"middle\" fill=\"#222\"");

  // Legend.
  double ly = 50;
  s += rect(kPlotLeft, ly, 18, 12, kStartedColour);
  s += text(kPlotLeft + 24, ly + 10, "started (level_started)", "font-size=\"12\" fill=\"#333\"");
  s += rect(kPlotLeft + 200, ly + 3, 18, 6, kAchievedColour);
  s += text(kPlotLeft + 224, ly + 10, "achieved (fb_mobile_level_achieved)",
            "font-size=\"12\" fill=\"#333\"");
  if (worst < n) {
    s += rect(kPlotLeft + 470, ly, 18, 12, kWorstColour);
    s += text(kPlotLeft + 494, ly + 10, "most players lost", "font-size=\"12\" fill=\"#333\"");
  }

  // Grid and the value axis.
  double axisY = kPlotTop + plotHeight;
  for (int64_t v = 0; v <= axisMax; v += step) {
    s += "<line x1=\"" + num(x(v)) + "\" y1=\"" + num(kPlotTop) + "\" x2=\"" + num(x(v)) +
         "\" y2=\"" + num(axisY + 4) + "\" stroke=\"#e3e3e3\"/>\n";
    s += text(x(v), axisY + 18, std::to_string(v),
              "font-size=\"11\" text-anchor=\"middle\" fill=\"#555\"");
    if (axisMax - v < step) break;
  }
  s += "<line x1=\"" + num(kPlotLeft) + "\" y1=\"" + num(axisY) + "\" x2=\"" + num(kPlotRight) +
       "\" y2=\"" + num(axisY) + "\" stroke=\"#888\"/>\n";
  s += "<line x1=\"" + num(kPlotLeft) + "\" y1=\"" + num(kPlotTop) + "\" x2=\"" + num(kPlotLeft) +
       "\" y2=\"" + num(axisY) + "\" stroke=\"#888\"/>\n";
  s += text((kPlotLeft + kPlotRight) / 2, axisY + 42, "devices (distinct install ids)",
            "font-size=\"13\" text-anchor=\"middle\" fill=\"#333\"");
  double midY = kPlotTop + plotHeight / 2;
  s += text(22, midY, "level",
            "font-size=\"13\" text-anchor=\"middle\" fill=\"#333\" transform=\"rotate(-90 22 " +
                num(midY) + ")\"");

  // One row per level: the started bar, the achieved bar inside it, the numbers beside.
  for (size_t i = 0; i < n; ++i) {
    const LevelCount& l = levels[i];
    double top = kPlotTop + row * double(i);
    if (i == worst) s += rect(40, top, kWidth - 48, row, kWorstColour);
    s += text(kPlotLeft - 8, top + row / 2 + font * 0.35, "Level " + std::to_string(l.level),
              "font-size=\"" + num(font) + "\" text-anchor=\"end\" fill=\"#222\"");
    s += rect(kPlotLeft, top + row * 0.14, x(l.startedDevices) - kPlotLeft, row * 0.72,
              kStartedColour);
    s += rect(kPlotLeft, top + row * 0.32, x(l.achievedDevices) - kPlotLeft, row * 0.36,
              kAchievedColour);
    s += text(kPlotRight + 14, top + row / 2 + font * 0.35, describe(l),
              "font-size=\"" + num(font) + "\" fill=\"" +
                  std::string(i == worst ? kWorstText : "#333") + "\"" +
                  (i == worst ? " font-weight=\"bold\"" : ""));
  }
  s += "</svg>\n";
  return s;
}

std::string funnelPage(const Summary& summary) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>swell: level funnel</title>\n<style>\n"
      "body { font-family: 'DejaVu Sans', Verdana, sans-serif; margin: 24px; color: #222; "
      "background: #f6f7f9; }\n"
      "h1 { font-size: 22px; margin: 0 0 4px; }\n"
      "p.meta { margin: 0 0 16px; color: #555; }\n"
      ".card { background: #fff; border: 1px solid #dde1e6; border-radius: 8px; padding: 16px; "
      "max-width: 1000px; }\n"
      ".card svg { width: 100%; height: auto; display: block; }\n"
      ".empty { padding: 32px 16px; text-align: center; color: #444; }\n"
      ".empty strong { display: block; font-size: 18px; margin-bottom: 8px; }\n"
      "p.note { color: #666; font-size: 13px; max-width: 1000px; }\n"
      "</style>\n</head>\n<body>\n<h1>Where players stop</h1>\n";
  page += "<p class=\"meta\">" + escapeMarkup(std::to_string(summary.events)) +
          (summary.events == 1 ? " event" : " events") + " received · " +
          escapeMarkup(plural(summary.devices, "device", "devices")) + " · " +
          escapeMarkup(std::to_string(summary.levels.size())) +
          (summary.levels.size() == 1 ? " level" : " levels") + " seen</p>\n";
  page += "<div class=\"card\">\n";
  if (summary.levels.empty()) {
    page +=
        "<div class=\"empty\"><strong>No level has been played yet.</strong>"
        "Once the game sends its analytics here (run it with <code>--analytics-url</code> "
        "pointing at this collector) and a level starts, its funnel appears on this page. "
        "Reload to see new events.</div>\n";
  } else {
    page += funnelChart(summary);
  }
  page += "</div>\n";
  if (summary.levels.size() > kMaxChartLevels)
    page += "<p class=\"note\">The chart shows the first " + std::to_string(kMaxChartLevels) +
            " of " + std::to_string(summary.levels.size()) +
            " levels; GET /v1/summary has them all.</p>\n";
  page +=
      "<p class=\"note\">Bars count devices: each install id counts once a level and step, so "
      "retries and repeat plays do not count again; the events themselves are in brackets. "
      "Drop-off is the share of the devices that started a level and never achieved it. The "
      "game also reports a lost level as achieved, so a level can show as many achievements as "
      "starts.";
  if (summary.anonymousEvents > 0)
    page += " " + plural(summary.anonymousEvents, "event", "events") +
            " came from a game too old to send an install id; each of those counts as a device "
            "of its own.";
  page += "</p>\n</body>\n</html>\n";
  return page;
}

}  // namespace swell::collector
