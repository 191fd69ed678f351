// lagfit's plot options as a user gives them: the page of every format is
// the --size asked for (an SVG's width and height, a PDF's MediaBox), a PNG
// has --size times --dpi pixels and says its resolution, and a bad size,
// font size or resolution is refused with its exact message and status 2,
// leaving no plot. With --orders the figure of every order is drawn on the
// same page, and the results and refusals are those without the plot.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fbm.h"
#include "tests/support/lagfit_folder.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildResult;

class PlotOptions : public test::LagfitFolder {
 protected:
  void SetUp() override {
    // 300 lags of slope 1.2 with a wiggle.
    dir_.write("t.table", test::tableFromLnSums(test::wiggledLine()));
  }

  // Runs lagfit with `args` and the table, and expects the plot it names.
  std::string plot(std::vector<std::string> args, const std::string& file) {
    args.insert(args.begin(), {"--plot", file});
    args.push_back("t.table");
    const ChildResult r = run(args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(r.out.size() - 13 - file.size()), "\nplot       " + file + "\n");
    return dir_.read(file);
  }
};

TEST_F(PlotOptions, PageIsTheSizeAskedForInEveryUnit) {
  struct Case {
    std::vector<std::string> args;
    const char* file;
    std::string page;  // what the file says of its page
  };
  const std::string column = "width=\"244.8pt\" height=\"187.2pt\" viewBox=\"0 0 244.8 187.2\"";
  const std::string millimetres = "/MediaBox [ 0 0 243.779528 187.086614 ]";
  const Case cases[] = {
      {{}, "fit.svg", "width=\"244.8pt\" height=\"201.6pt\" viewBox=\"0 0 244.8 201.6\""},
      {{"--size", "3.4x2.6in"}, "fit.svg", column},
      {{"--size", "3.4x2.6"}, "fit.svg", column},  // no unit: inches
      {{"--size", "244.8x187.2pt"}, "fit.svg", column},
      {{"--size", "86x66mm"}, "fit.pdf", millimetres},
      {{"--size", "8.6x6.6cm"}, "fit.pdf", millimetres},
      {{"--size", "7x5", "--font-size", "11"}, "fit.svg", "width=\"504pt\" height=\"360pt\""},
      {{}, "fit.pdf", "/MediaBox [ 0 0 244.8 201.6 ]"},
  };
  for (const Case& c : cases) {
    const std::string bytes = plot(c.args, c.file);
    EXPECT_NE(bytes.find(c.page), std::string::npos)
        << c.file << (c.args.empty() ? "" : " " + c.args[1]) << ": " << bytes.substr(0, 400);
  }
}

// The PNG's pixels are the page in inches times --dpi, and its pHYs chunk
// gives that resolution in pixels per metre, so a document places it at
// the page's size.
TEST_F(PlotOptions, PngIsSizeTimesDpiPixelsAndSaysItsResolution) {
  struct Case {
    std::vector<std::string> args;
    std::string size;      // IHDR: width and height
    std::string perMetre;  // pHYs: pixels per metre, across and down alike
    std::string crc;       // the pHYs chunk's CRC
  };
  const Case cases[] = {
      // The default page, 3.4 x 2.8 in at 300 dpi: 1020 x 840, 11811 per metre.
      {{},
       std::string("\0\0\x03\xfc\0\0\x03\x48", 8),
       std::string("\0\0\x2e\x23", 4),
       "\x78\xa5\x3f\x76"},
      // 3.4 x 2.6 in at 150 dpi: 510 x 390, 5906 per metre.
      {{"--size", "3.4x2.6in", "--dpi", "150"},
       std::string("\0\0\x01\xfe\0\0\x01\x86", 8),
       std::string("\0\0\x17\x12", 4),
       "\x67\x9f\xd2\x52"},
      // 5 x 4 cm at 254 dpi: 500 x 400, 10000 per metre.
      {{"--size", "5x4cm", "--dpi", "254", "--font-size", "6"},
       std::string("\0\0\x01\xf4\0\0\x01\x90", 8),
       std::string("\0\0\x27\x10", 4),
       "\x94\x69\x51\x19"},
  };
  for (const Case& c : cases) {
    const std::string png = plot(c.args, "fit.png");
    ASSERT_GT(png.size(), 60u);
    const std::string shown = c.args.empty() ? "default" : c.args[1];
    EXPECT_EQ(png.substr(12, 4), "IHDR") << shown;
    EXPECT_EQ(png.substr(16, 8), c.size) << shown;
    EXPECT_EQ(png.substr(33, 21), std::string("\0\0\0\x09pHYs", 8) + c.perMetre + c.perMetre +
                                      std::string("\x01", 1) + c.crc)
        << shown;
  }
}

TEST_F(PlotOptions, BadSizeFontSizeOrDpiIsRefusedWithACorrectForm) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::string range =
      ": each side must be from 1 to 40 in, 2.54 to 101.6 cm, 25.4 to 1016 mm or 72 to 2880 pt "
      "(e.g. --size 3.4x2.6in)\n";
  const std::string form =
      ": give the width and height as WxH with a unit in, cm, mm or pt, or none for inches "
      "(e.g. --size 3.4x2.6in)\n";
  const Case cases[] = {
      {{"--plot", "fit.png", "--size", "0x2in"}, "lagfit: --size 0x2in" + range},
      {{"--plot", "fit.png", "--size", "41x2"}, "lagfit: --size 41x2" + range},
      {{"--plot", "fit.png", "--size", "3.4x2cm"}, "lagfit: --size 3.4x2cm" + range},
      {{"--plot", "fit.png", "--size", "3.4in"}, "lagfit: --size 3.4in" + form},
      {{"--plot", "fit.png", "--size", "3,4x2,6in"}, "lagfit: --size 3,4x2,6in" + form},
      {{"--plot", "fit.png", "--size", "3.4x2.6ft"}, "lagfit: --size 3.4x2.6ft" + form},
      {{"--plot", "fit.png", "--size", "-3x2"}, "lagfit: --size -3x2" + form},
      {{"--plot", "fit.png", "--size", "1e1x5in"}, "lagfit: --size 1e1x5in" + form},
      {{"--plot", "fit.png", "--size", "1.5x1in"},
       "lagfit: --size 1.5x1in: the page is too small for 8 pt text, which needs at least "
       "1.78x1.45in; give a larger page or a smaller --font-size (e.g. --size 3.4x2.6in)\n"},
      {{"--plot", "fit.png", "--font-size", "3"},
       "lagfit: --font-size 3: give a size in points from 4 to 36 (e.g. --font-size 8)\n"},
      {{"--plot", "fit.png", "--font-size", "8pt"},
       "lagfit: --font-size 8pt: give a size in points from 4 to 36 (e.g. --font-size 8)\n"},
      {{"--plot", "fit.png", "--font-size", "20"},
       "lagfit: --font-size 20: text of that size needs a page of at least 4.45x3.62in (the "
       "default page is 3.4x2.8in); give a smaller --font-size or a larger --size (e.g. "
       "--font-size 8)\n"},
      {{"--plot", "fit.png", "--font-size", "16", "--size", "3.4x2.6in"},
       "lagfit: --font-size 16: text of that size needs a page of at least 3.56x2.89in (--size "
       "3.4x2.6in given); give a smaller --font-size or a larger --size (e.g. --font-size 8)\n"},
      {{"--plot", "fit.png", "--dpi", "10"},
       "lagfit: --dpi 10: give a whole number from 30 to 2400 (e.g. --dpi 600)\n"},
      {{"--plot", "fit.png", "--dpi", "72.5"},
       "lagfit: --dpi 72.5: give a whole number from 30 to 2400 (e.g. --dpi 600)\n"},
      {{"--plot", "fit.png", "--dpi", "2400", "--size", "10x8"},
       "lagfit: --dpi 2400: the PNG would be 24000 pixels on its longer side, more than 16384; "
       "give a smaller --dpi or --size, or draw an .svg or .pdf (e.g. --dpi 1638)\n"},
      {{"--plot", "fit.svg", "--dpi", "600"},
       "lagfit: --dpi 600: an SVG plot is lines and text at its --size, without pixels; --dpi is "
       "for a .png plot (e.g. --plot fit.png --dpi 600)\n"},
      {{"--plot", "fit.pdf", "--dpi", "600"},
       "lagfit: --dpi 600: a PDF plot is lines and text at its --size, without pixels; --dpi is "
       "for a .png plot (e.g. --plot fit.png --dpi 600)\n"},
      {{"--size", "3x2"},
       "lagfit: --size 3x2: the page size is the plot's; give --plot FILE too\n"},
      {{"--font-size", "9"},
       "lagfit: --font-size 9: the font size is the plot's; give --plot FILE too\n"},
      {{"--dpi", "600"}, "lagfit: --dpi 600: the resolution is the plot's; give --plot FILE too\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("t.table");
    const ChildResult r = run(args);
    std::string shown;
    for (const std::string& a : c.args)
      shown += a + " ";
    EXPECT_EQ(r.err, c.err) << shown;
    EXPECT_EQ(r.status, 2) << shown;
    EXPECT_EQ(r.out, "") << shown;
    for (const char* file : {"fit.png", "fit.svg", "fit.pdf"})
      EXPECT_FALSE(dir_.exists(file)) << shown;
  }
}

// A series of fBm, its file and lagsf's table of it, for --orders.
class OrdersPlot : public PlotOptions {
 protected:
  void SetUp() override {
    writeSeriesAndTable(test::fractionalBrownianMotion(1024, 0.6, 3), "s.dat", "s.table");
  }

  // The arguments of an orders run, after `first`.
  static std::vector<std::string> ordersRun(std::vector<std::string> first) {
    for (const char* a :
         {"--series", "s.dat", "--orders", "1,2,3,4", "--resamples", "20", "s.table"})
      first.push_back(a);
    return first;
  }
};

// The plot of the orders is a whole file of the page asked for, and the
// results printed are exactly those without it, with the plot's line after.
TEST_F(OrdersPlot, DrawsAWholeFileOfThePageAndLeavesTheResultsAsTheyAre) {
  const ChildResult plain = run(ordersRun({}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_NE(plain.out.find("zeta(q)    q = 1: "), std::string::npos) << plain.out;

  const ChildResult svg = run(ordersRun({"--plot", "x.svg"}));
  EXPECT_EQ(svg.err, "");
  EXPECT_EQ(svg.status, 0);
  EXPECT_EQ(svg.out, plain.out + "\nplot       x.svg\n");
  const std::string bytes = dir_.read("x.svg");
  EXPECT_EQ(bytes.substr(0, 5), "<?xml");
  EXPECT_NE(bytes.find("width=\"244.8pt\" height=\"201.6pt\" viewBox=\"0 0 244.8 201.6\""),
            std::string::npos)
      << bytes.substr(0, 400);
  EXPECT_NE(bytes.find("</svg>"), std::string::npos);

  const ChildResult png = run(ordersRun({"--plot", "x.png", "--size", "3.4x2.6in"}));
  EXPECT_EQ(png.status, 0) << png.err;
  EXPECT_EQ(png.out, plain.out + "\nplot       x.png\n");
  const std::string image = dir_.read("x.png");
  ASSERT_GT(image.size(), 1000u);
  EXPECT_EQ(image.substr(12, 12), std::string("IHDR\0\0\x03\xfc\0\0\x03\x0c", 12));  // 1020 x 780
}

// What --orders refuses it refuses with --plot too, with the same message and
// status, and no plot is left; a plot over the series is refused first.
TEST_F(OrdersPlot, RefusalsAreThoseWithoutThePlot) {
  const std::vector<std::vector<std::string>> refused = {
      {"--orders", "1,2", "--points", "1024", "s.table"},   // no series
      {"--orders", "1,0", "--series", "s.dat", "s.table"},  // an order of 0
      {"--orders", "1,9", "--series", "s.dat", "s.table"},  // past 8
      {"--orders", "2,2", "--series", "s.dat", "s.table"},  // twice
      {"--orders", "1,2", "--series", "s.dat", "--lags", "1:2", "s.table"},
  };
  for (const std::vector<std::string>& args : refused) {
    std::string shown;
    for (const std::string& a : args)
      shown += a + " ";
    const ChildResult without = run(args);
    std::vector<std::string> plotted = {"--plot", "x.svg"};
    plotted.insert(plotted.end(), args.begin(), args.end());
    const ChildResult with = run(plotted);
    EXPECT_EQ(without.status, 2) << shown << without.err;
    EXPECT_EQ(with.status, 2) << shown;
    EXPECT_EQ(with.err, without.err) << shown;
    EXPECT_EQ(with.out, "") << shown;
    EXPECT_FALSE(dir_.exists("x.svg")) << shown;
  }
  // The series under a plot's name, and the plot given that name.
  const std::string series = dir_.read("s.dat");
  dir_.write("s.png", series);
  const ChildResult over = run({"--plot", "s.png", "--series", "s.png", "--orders", "1,2,3,4",
                                "--resamples", "20", "s.table"});
  EXPECT_EQ(over.err,
            "lagfit: --plot s.png: that is the input file s.png; give the plot a name of its own "
            "(e.g. --plot fit.svg)\n");
  EXPECT_EQ(over.status, 2);
  EXPECT_EQ(dir_.read("s.png"), series);
}

}  // namespace
}  // namespace lagsf::lagfit
