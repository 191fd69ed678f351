// The plot's text filter: a table's name is whatever bytes its file name
// has, and cairo refuses to draw text that is not well-formed UTF-8, so
// every byte that does not begin a well-formed character becomes "?" and
// the rest is kept. Then a drawing whose table names hold each malformed
// form succeeds and shows the filtered names in its legend.
#include "tools/lagfit/plot_text.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/lagfit/plot.h"

namespace lagsf::lagfit::plotting {
namespace {

struct FilterCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> characters;
};

const std::vector<FilterCase>& filterCases() {
  static const std::vector<FilterCase> cases = {
      {"ASCII", "run.table", {"r", "u", "n", ".", "t", "a", "b", "l", "e"}},
      {"two, three and four bytes",
       "\xc3\xbc\xe2\x82\xac\xf0\x9f\x98\x80",
       {"\xc3\xbc", "\xe2\x82\xac", "\xf0\x9f\x98\x80"}},
      {"the last code point cairo draws", "\xf4\x8f\xbf\xbd", {"\xf4\x8f\xbf\xbd"}},
      {"a byte that begins nothing",
       "a\xff"
       "b",
       {"a", "?", "b"}},
      {"a stray continuation byte", "\x80x", {"?", "x"}},
      {"a sequence cut by the end", "x\xe2\x82", {"x", "?", "?"}},
      {"a lead without its continuation", "\xc3(", {"?", "("}},
      {"an overlong two-byte form", "\xc0\xaf", {"?", "?"}},
      {"an overlong three-byte form", "\xe0\x80\xaf", {"?", "?", "?"}},
      {"a surrogate", "\xed\xa0\x80", {"?", "?", "?"}},
      {"past U+10FFFF", "\xf4\x90\x80\x80", {"?", "?", "?", "?"}},
      // cairo refuses these too: the plot of such a name used to fail.
      {"noncharacters U+FFFF, U+FDD0 and U+1FFFE",
       "\xef\xbf\xbf\xef\xb7\x90\xf0\x9f\xbf\xbe",
       {"?", "?", "?", "?", "?", "?", "?", "?", "?", "?"}},
      {"the characters beside them",
       "\xef\xbf\xbd\xef\xb7\x8f\xef\xb7\xb0\xf4\x8f\xbf\xbd",
       {"\xef\xbf\xbd", "\xef\xb7\x8f", "\xef\xb7\xb0", "\xf4\x8f\xbf\xbd"}},
      {"control characters", "a\tb\x01", {"a", "?", "b", "?"}},
  };
  return cases;
}

TEST(PlotText, MalformedBytesBecomeQuestionMarksAndTheRestIsKept) {
  for (const FilterCase& c : filterCases()) {
    EXPECT_EQ(characters(c.bytes), c.characters) << c.what;
    std::string joined;
    for (const std::string& ch : c.characters)
      joined += ch;
    EXPECT_EQ(drawable(c.bytes), joined) << c.what;
  }
}

// Each case's bytes as a table's name: the drawing succeeds (cairo would
// refuse a malformed name and fail it) and the legend names each table by
// its filtered name.
TEST(PlotText, TableNamesOfAnyBytesAreDrawnFiltered) {
  PlotPage page;
  page.yLabel = "ln S(k)";
  for (const FilterCase& c : filterCases()) {
    PlotTable t;
    t.name = c.bytes;
    t.summary = "slope 0.5000, lags 1:20";
    t.slopeText = "slope 0.5000";
    for (int k = 1; k <= 20; ++k) {
      t.x.push_back(std::log(double(k)));
      t.y.push_back(0.5 * t.x.back());
    }
    t.fitFirstX = 0.0;
    t.fitLastX = std::log(20.0);
    t.slope = 0.5;
    page.tables.push_back(t);
  }
  PlotStyle style;
  style.width = 20 * 72;
  style.height = 16 * 72;
  const PlotDrawing d = drawnPlot(page, style);
  std::vector<std::string> legend;
  for (const PlacedText& t : d.texts)
    if (t.kind == TextKind::kLegend) legend.push_back(t.text);
  ASSERT_EQ(legend.size(), filterCases().size());
  for (std::size_t i = 0; i < legend.size(); ++i)
    EXPECT_EQ(legend[i], drawable(filterCases()[i].bytes) + "  slope 0.5000, lags 1:20")
        << filterCases()[i].what;
}

}  // namespace
}  // namespace lagsf::lagfit::plotting
