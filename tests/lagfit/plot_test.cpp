// The plot files: each format is a valid, non-empty file of its kind, and a
// place that cannot be written is reported.
#include "tools/lagfit/plot.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace lagsf::lagfit {
namespace {

PlotPage twoTables() {
  PlotPage page;
  page.yLabel = "ln S(k)";
  page.references = {{2.0 / 3.0, "2/3"}, {1.0, "1"}};
  for (int t = 0; t < 2; ++t) {
    PlotTable table;
    table.label = t == 0 ? "a.table" : "b.table";
    const double slope = t == 0 ? 0.9 : 0.6;
    for (int k = 1; k <= 1000; ++k) {
      const double x = std::log(double(k));
      table.x.push_back(x);
      table.y.push_back(10 + slope * x + 0.05 * std::sin(k * 0.37));
      table.localX.push_back(x);
      table.localSlope.push_back(k == 1 ? NAN : slope + 0.1 * std::sin(k * 0.01));
    }
    table.fitFirstX = std::log(10.0);
    table.fitLastX = std::log(300.0);
    table.slope = slope;
    table.intercept = 10;
    page.tables.push_back(table);
  }
  return page;
}

TEST(Plot, WritesEachFormatAsAValidFile) {
  lagsf::test::TempDir dir;
  struct Case {
    const char* name;
    PlotFormat format;
    std::string signature;
  };
  const Case cases[] = {
      {"fit.png", PlotFormat::kPng, std::string("\x89PNG\r\n\x1a\n", 8)},
      {"fit.pdf", PlotFormat::kPdf, "%PDF-"},
      {"fit.svg", PlotFormat::kSvg, "<?xml"},
  };
  for (const Case& c : cases) {
    writePlot(dir.file(c.name), c.format, twoTables());
    const std::string bytes = dir.read(c.name);
    ASSERT_GT(bytes.size(), 1000u) << c.name;
    EXPECT_EQ(bytes.substr(0, c.signature.size()), c.signature) << c.name;
  }
  const std::string svg = dir.read("fit.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  const std::string pdf = dir.read("fit.pdf");
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
  // The PNG is the page at twice its size in points: 720 wide, and 720 high
  // with a legend of four lines (two tables, two references).
  const std::string png = dir.read("fit.png");
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x05\xa0\0\0\x05\xa0", 8));
}

// The fitted line and the reference lines are never cut off inside the fit
// range: the upper panel's range takes them in, not only the points.
TEST(Plot, VerticalRangeTakesInTheFittedAndReferenceLines) {
  PlotPage page;
  PlotTable t;
  for (int k = 1; k <= 100; ++k) {
    t.x.push_back(std::log(double(k)));
    t.y.push_back(1.0 + 0.01 * std::sin(k));  // points in [0.99, 1.01]
  }
  t.fitFirstX = 0.0;
  t.fitLastX = std::log(100.0);
  t.slope = 0.5;  // a line the points do not follow: 0 to L/2 over the range
  t.intercept = 0.0;
  page.tables.push_back(t);
  // Through the fitted line at the middle, (L/2, L/4): slope 0 stays at L/4,
  // slope -1 runs from 3L/4 down to -L/4.
  page.references = {{0.0, "0"}, {-1.0, "-1"}};
  const double L = std::log(100.0);
  const VerticalRange r = upperPanelRange(page);
  EXPECT_NEAR(r.lo, -L / 4, 1e-12);
  EXPECT_NEAR(r.hi, 3 * L / 4, 1e-12);
  page.references.clear();
  const VerticalRange fitted = upperPanelRange(page);
  EXPECT_NEAR(fitted.lo, 0.0, 1e-12);
  EXPECT_NEAR(fitted.hi, L / 2, 1e-12);
}

TEST(Plot, ReportsAPlaceItCannotWrite) {
  lagsf::test::TempDir dir;
  for (PlotFormat format : {PlotFormat::kPng, PlotFormat::kSvg, PlotFormat::kPdf}) {
    const std::string path = dir.file("no-such-folder/fit.x");
    try {
      writePlot(path, format, twoTables());
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()),
                "--plot " + path + ": cannot write the plot (No such file or directory)");
    }
  }
}

}  // namespace
}  // namespace lagsf::lagfit
