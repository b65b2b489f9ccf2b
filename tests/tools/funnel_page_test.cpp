// The designer's funnel page: an empty state, a chart that scales from one level to many, and
// nothing that arrived over the wire written into the markup unescaped.
#include "funnel_page.h"

#include <gtest/gtest.h>

namespace swell::collector {
namespace {

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

/// The height the chart's viewBox="0 0 W H" gives.
double svgHeight(const std::string& svg) {
  const std::string key = "viewBox=\"0 0 ";
  size_t at = svg.find(key);
  EXPECT_NE(at, std::string::npos);
  if (at == std::string::npos) return 0;
  size_t space = svg.find(' ', at + key.size());
  return space == std::string::npos ? 0 : std::stod(svg.substr(space + 1));
}

TEST(FunnelPage, SaysSoWhenNoLevelHasArrived) {
  std::string page = funnelPage(Summary{3, 1, 0, {}});
  EXPECT_EQ(page.find("<svg"), std::string::npos);
  EXPECT_NE(page.find("No level has been played yet."), std::string::npos);
  EXPECT_NE(page.find("3 events received · 1 device · 0 levels seen"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(FunnelPage, DrawsEveryLevelWithItsNumbersFromOneToMany) {
  Summary one{2, 2, 0, {{1, 9, 5, 4, 3}}};
  std::string chart = funnelChart(one);
  EXPECT_NE(chart.find(">Level 1<"), std::string::npos);
  // Devices first, and the drop-off from them; the events (retries, repeat plays) after.
  EXPECT_NE(chart.find("4 started · 3 achieved · 25% drop-off (9 starts, 5 achievements)"),
            std::string::npos);
  EXPECT_NE(chart.find("devices (distinct install ids)"), std::string::npos);  // the axis
  EXPECT_EQ(chart.find("most players lost"), std::string::npos);  // alone, nothing to compare

  Summary many;
  for (int l = 1; l <= 40; ++l)
    many.levels.push_back({l, 100 - l, 100 - 2 * l, 100 - l, 100 - 2 * l});
  // Level 7 loses the most devices, though not the most events: the chart marks it.
  many.levels[6] = {7, 80, 8, 80, 8};
  many.levels[0] = {1, 1000, 8, 99, 98};
  std::string big = funnelChart(many);
  for (int l = 1; l <= 40; ++l) EXPECT_EQ(count(big, ">Level " + std::to_string(l) + "<"), 1u) << l;
  EXPECT_NE(big.find("bold\">80 started · 8 achieved · 90% drop-off"), std::string::npos);
  EXPECT_EQ(count(big, "font-weight=\"bold\">"), 1u);  // level 7 alone
  EXPECT_GT(svgHeight(big), svgHeight(chart) * 4);

  // Two levels that lose as many players: the one that loses the larger share is marked.
  std::string tie = funnelChart(
      Summary{0, 0, 0, {{1, 40, 30, 40, 30}, {2, 20, 10, 20, 10}, {3, 10, 10, 10, 10}}});
  EXPECT_NE(tie.find("bold\">20 started · 10 achieved · 50% drop-off"), std::string::npos);
  EXPECT_EQ(count(tie, "font-weight=\"bold\">"), 1u);

  // Past the chart's limit the page says what it left out.
  Summary lots;
  for (int l = 1; l <= 150; ++l) lots.levels.push_back({l, 1, 1, 1, 1});
  std::string page = funnelPage(lots);
  size_t labels = 0;
  for (int l = 1; l <= 150; ++l) labels += count(page, ">Level " + std::to_string(l) + "<");
  EXPECT_EQ(labels, kMaxChartLevels);
  EXPECT_NE(page.find("The chart shows the first 100 of 150 levels"), std::string::npos);
}

TEST(FunnelPage, AchievementsWithoutStartsAndNoDropOffReadPlainly) {
  Summary s{3, 0, 3, {{2, 0, 1, 0, 1}, {3, 2, 2, 2, 2}, {-5, 1, 3, 1, 3}}};
  std::string chart = funnelChart(s);
  EXPECT_NE(chart.find("0 started · 1 achieved · never started (0 starts, 1 achievement)"),
            std::string::npos);
  EXPECT_NE(chart.find("2 started · 2 achieved · no drop-off"), std::string::npos);
  EXPECT_NE(chart.find(">Level -5<"), std::string::npos);
  EXPECT_EQ(chart.find("most players lost"), std::string::npos);
  // Events from a game without install ids: the page says how they were counted.
  EXPECT_NE(funnelPage(s).find("3 events came from a game too old to send an install id"),
            std::string::npos);
  EXPECT_EQ(funnelPage(Summary{3, 1, 0, s.levels}).find("too old"), std::string::npos);
}

TEST(FunnelPage, EscapesMarkup) {
  EXPECT_EQ(escapeMarkup(R"(<a href="x" title='y'>&amp;</a>)"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
}

}  // namespace
}  // namespace swell::collector
