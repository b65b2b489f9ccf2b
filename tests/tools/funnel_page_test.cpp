// The designer's funnel page: an empty state, a chart that scales from one level to many, and
// nothing that arrived over the wire written into the markup unescaped.
#include "funnel_page.h"

#include <gtest/gtest.h>

#include <regex>

namespace swell::collector {
namespace {

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

double svgHeight(const std::string& svg) {
  std::smatch m;
  EXPECT_TRUE(std::regex_search(svg, m, std::regex("viewBox=\"0 0 [0-9.]+ ([0-9.]+)\"")));
  return m.empty() ? 0 : std::stod(m[1]);
}

TEST(FunnelPage, SaysSoWhenNoLevelHasArrived) {
  std::string page = funnelPage(Summary{3, {}});
  EXPECT_EQ(page.find("<svg"), std::string::npos);
  EXPECT_NE(page.find("No level has been played yet."), std::string::npos);
  EXPECT_NE(page.find("3 events received · 0 levels seen"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(FunnelPage, DrawsEveryLevelWithItsNumbersFromOneToMany) {
  Summary one{2, {{1, 4, 3}}};
  std::string chart = funnelChart(one);
  EXPECT_NE(chart.find(">Level 1<"), std::string::npos);
  EXPECT_NE(chart.find("4 started · 3 achieved · 25% drop-off"), std::string::npos);
  EXPECT_NE(chart.find("events received"), std::string::npos);    // the axis title
  EXPECT_EQ(chart.find("most players lost"), std::string::npos);  // alone, nothing to compare

  Summary many;
  for (int l = 1; l <= 40; ++l) many.levels.push_back({l, 100 - l, 100 - 2 * l});
  // Level 7 loses the most players: the chart marks it.
  many.levels[6] = {7, 80, 8};
  std::string big = funnelChart(many);
  for (int l = 1; l <= 40; ++l) EXPECT_EQ(count(big, ">Level " + std::to_string(l) + "<"), 1u) << l;
  EXPECT_NE(big.find("bold\">80 started · 8 achieved · 90% drop-off"), std::string::npos);
  EXPECT_EQ(count(big, "font-weight=\"bold\">"), 1u);  // level 7 alone
  EXPECT_GT(svgHeight(big), svgHeight(chart) * 4);

  // Past the chart's limit the page says what it left out.
  Summary lots;
  for (int l = 1; l <= 150; ++l) lots.levels.push_back({l, 1, 1});
  std::string page = funnelPage(lots);
  std::regex label(">Level [0-9]+<");
  EXPECT_EQ(size_t(std::distance(std::sregex_iterator(page.begin(), page.end(), label),
                                 std::sregex_iterator())),
            kMaxChartLevels);
  EXPECT_NE(page.find("The chart shows the first 100 of 150 levels"), std::string::npos);
}

TEST(FunnelPage, AchievementsWithoutStartsAndNoDropOffReadPlainly) {
  std::string chart = funnelChart(Summary{3, {{2, 0, 1}, {3, 2, 2}, {-5, 1, 3}}});
  EXPECT_NE(chart.find("0 started · 1 achieved · never started"), std::string::npos);
  EXPECT_NE(chart.find("2 started · 2 achieved · no drop-off"), std::string::npos);
  EXPECT_NE(chart.find(">Level -5<"), std::string::npos);
  EXPECT_EQ(chart.find("most players lost"), std::string::npos);
}

TEST(FunnelPage, EscapesMarkup) {
  EXPECT_EQ(escapeMarkup(R"(<a href="x" title='y'>&amp;</a>)"),
            "&lt;a href=&quot;x&quot; title=&#39;y&#39;&gt;&amp;amp;&lt;/a&gt;");
}

}  // namespace
}  // namespace swell::collector
