// lagfit against hostile surroundings, run as a user runs it: closed
// standard descriptors, a device or a huge file as the table, output that
// cannot be written, a plot over an input, a plot that fails midway, a block
// with one place to start, values no lagsf table holds, a read error, and
// Ctrl-C while a plot is drawn or the orders are analysed.
// Each case compares the exact bytes of the error stream, the exit status
// and every file the run touches.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/lagfit_folder.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildOptions;
using lagsf::test::ChildResult;

class Faults : public test::LagfitFolder {
 protected:
  void SetUp() override {
    table_ = test::tableFromLnSums(test::plantedLine(6, 1.2, 1));
    dir_.write("t.table", table_);
  }

  // Runs lagfit through the shell, after `setup` (redirections, limits).
  ChildResult shell(const std::string& setup, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-c", setup + "; exec \"$0\" \"$@\"", test::lagfitPath()};
    all.insert(all.end(), args.begin(), args.end());
    ChildOptions options;
    options.cwd = dir_.path();
    return test::runProgram("/bin/sh", options, all);
  }

  std::string table_;
};

// With descriptor 2 closed, the series would get it and the refusal of its
// bad value would be written into the series itself.
TEST_F(Faults, ClosedStandardDescriptorsAreNeverGivenToLagfitsFiles) {
  const std::string series = "1.0\n2.0\n3.5\n4.0\nabc\n5.0\n6.0\n7.0\n";
  dir_.write("s.dat", series);
  const ChildResult two = shell("exec 2>&-", {"--series", "s.dat", "t.table"});
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.out, "");
  EXPECT_EQ(dir_.read("s.dat"), series);
  EXPECT_EQ(dir_.read("t.table"), table_);

  // A closed standard output is said, before any plot is made.
  const ChildResult one = shell("exec 1>&-", {"--plot", "p.svg", "t.table"});
  EXPECT_EQ(one.err, "lagfit: standard output is closed: there is nowhere to write the results\n");
  EXPECT_EQ(one.status, 2);
  EXPECT_FALSE(dir_.exists("p.svg"));

  // A closed standard input does not matter to a table named on the line,
  // and reads as empty for "-".
  const ChildResult zero = shell("exec 0<&-", {"--json", "t.table"});
  EXPECT_EQ(zero.status, 0) << zero.err;
  EXPECT_EQ(zero.out.substr(0, 19), "{\"table\":\"t.table\",");
  const ChildResult dash = shell("exec 0<&-", {"-"});
  EXPECT_EQ(dash.err, "lagfit: -: not a log-log table written by lagsf: the file is empty\n");
  EXPECT_EQ(dash.status, 2);
  EXPECT_EQ(dir_.read("t.table"), table_);
}

TEST_F(Faults, TablesAreReadWithALimitAndReadErrorsReported) {
  struct Case {
    std::string table;
    std::string err;
  };
  dir_.write("big.table", std::string(32032, 'x'));
  dir_.write("last.table", table_ + std::string(32000 - table_.size(), ' '));
  const Case cases[] = {
      {"/dev/zero",
       "lagfit: /dev/zero: not a log-log table written by lagsf: it is larger than 32000 bytes, "
       "the size of a table of 1000 lines\n"},
      {"big.table",
       "lagfit: big.table: not a log-log table written by lagsf: it is larger than 32000 bytes, "
       "the size of a table of 1000 lines\n"},
      // Exactly at the limit the content is judged, not the size.
      {"last.table",
       "lagfit: last.table: not a log-log table written by lagsf: line 7 has no line end (the "
       "file is cut off)\n"},
      {"/proc/self/mem", "lagfit: /proc/self/mem: cannot read the table (Input/output error)\n"},
  };
  for (const Case& c : cases) {
    const ChildResult r = run({c.table});
    EXPECT_EQ(r.err, c.err) << c.table;
    EXPECT_EQ(r.status, 2) << c.table;
    EXPECT_EQ(r.out, "") << c.table;
  }
}

// A table or CSV read from standard input is an input too: a plot of that
// name would replace it.
TEST_F(Faults, APlotNeverReplacesStandardInput) {
  dir_.write("t.svg", table_);
  const std::string csv = "value\n1\n2\n4\n3\n5\n6\n";
  dir_.write("c.svg", csv);
  struct Case {
    std::string setup;
    std::vector<std::string> args;
    std::string file, content;
  };
  const Case cases[] = {
      {"exec <t.svg", {"--plot", "t.svg", "-"}, "t.svg", table_},
      {"exec <t.svg", {"--plot", "./t.svg", "t.table", "-"}, "t.svg", table_},
      {"exec <c.svg", {"--plot", "c.svg", "--csv", "-", "--column", "1"}, "c.svg", csv},
  };
  for (const Case& c : cases) {
    const ChildResult r = shell(c.setup, c.args);
    EXPECT_EQ(r.err, "lagfit: --plot " + c.args[1] +
                         ": that is the input file - (standard input); give the plot a name of "
                         "its own (e.g. --plot fit.svg)\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir_.read(c.file), c.content);
  }
  // Another file on standard input leaves the plot's name free.
  const ChildResult ok = shell("exec <t.table", {"--plot", "t.svg", "-"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(dir_.read("t.svg").substr(0, 5), "<?xml");
}

// Sizes that cannot be held are refused or reported, never an abort: a
// length past what the simulation can draw is refused before anything is
// allocated, and memory that runs out (a limit, a stream without end) is
// said with status 2.
TEST_F(Faults, MemoryThatRunsOutIsSaid) {
  const ChildResult huge = run({"--points", "2147483647", "--resamples", "10", "t.table"});
  EXPECT_EQ(huge.err,
            "lagfit: t.table: the parametric bootstrap simulates series of N = 2147483647 "
            "points, and it can simulate at most 536870913 (give the series' true length)\n");
  EXPECT_EQ(huge.status, 2);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not run under an address-space limit";
#else
  const std::string outOfMemory =
      "lagfit: out of memory: the input, the resamples or the plot need more memory than lagfit "
      "may have (a smaller --resamples or input needs less)\n";
  struct Case {
    std::string setup;
    std::vector<std::string> args;
  };
  // A range past lag 100 is simulated at any length: up to lag 100 a
  // series this long has its sums drawn from their law, with no series.
  dir_.write("steep.table", test::tableFromLnSums(test::plantedLine(150, 1.6, 1)));
  const Case cases[] = {
      // The simulation's transform (gigabytes at this N) and FFTW's own tables.
      {"ulimit -v 300000",
       {"--points", "50000000", "--lags", "1:150", "--resamples", "10", "steep.table"}},
      // A CSV without end is read up to its bound.
      {"ulimit -v 300000", {"--csv", "/dev/zero", "--column", "1"}},
      {"ulimit -v 300000; exec </dev/zero", {"--csv", "-", "--column", "1"}},
  };
  for (const Case& c : cases) {
    const ChildResult r = shell(c.setup, c.args);
    EXPECT_EQ(r.err, outOfMemory) << c.setup;
    EXPECT_EQ(r.status, 2) << c.setup;
    EXPECT_EQ(r.out, "") << c.setup;
  }
#endif
}

TEST_F(Faults, OutputThatCannotBeWrittenIsSaid) {
  const ChildResult full = shell("exec >/dev/full", {"t.table"});
  EXPECT_EQ(full.err,
            "lagfit: cannot write the results to standard output (No space left on "
            "device)\n");
  EXPECT_EQ(full.status, 2);
}

TEST_F(Faults, APlotNeverReplacesAnInput) {
  dir_.write("same.svg", table_);
  std::filesystem::create_directory(dir_.file("sub"));
  std::filesystem::create_symlink("t.table", dir_.file("link.svg"));
  dir_.write("s.svg", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {{"--plot", "same.svg", "same.svg"},
       "lagfit: --plot same.svg: that is the input file same.svg; give the plot a name of its "
       "own (e.g. --plot fit.svg)\n"},
      {{"--plot", "sub/../same.svg", "t.table", "same.svg"},
       "lagfit: --plot sub/../same.svg: that is the input file same.svg; give the plot a name "
       "of its own (e.g. --plot fit.svg)\n"},
      {{"--plot", "link.svg", "t.table"},
       "lagfit: --plot link.svg: that is the input file t.table; give the plot a name of its "
       "own (e.g. --plot fit.svg)\n"},
      {{"--plot", dir_.file("s.svg"), "--series", "s.svg", "t.table"},
       "lagfit: --plot " + dir_.file("s.svg") +
           ": that is the input file s.svg; give the plot a name of its own (e.g. --plot "
           "fit.svg)\n"},
  };
  for (const Case& c : cases) {
    const ChildResult r = run(c.args);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_EQ(dir_.read("same.svg"), table_);
  EXPECT_EQ(dir_.read("t.table"), table_);
  EXPECT_EQ(dir_.read("s.svg"), "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
}

// A plot that cannot be finished (here past a file size limit, as on a full
// disk) leaves the earlier plot of that name as it was and no part file.
TEST_F(Faults, AFailedPlotLeavesNoCutOffFile) {
  dir_.write("fit.svg", "the earlier plot\n");
  const std::vector<std::string> before = dir_.names();
  const ChildResult r = shell("ulimit -f 8", {"--plot", "fit.svg", "t.table"});
  EXPECT_EQ(r.err,
            "lagfit: --plot fit.svg: cannot write the plot (error while writing to output "
            "stream)\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir_.read("fit.svg"), "the earlier plot\n");
  EXPECT_EQ(dir_.names(), before);
  // Without the limit the plot replaces the earlier one.
  const ChildResult ok = run({"--plot", "fit.svg", "t.table"});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(dir_.read("fit.svg").substr(0, 5), "<?xml");
  EXPECT_EQ(dir_.names(), before);
}

// Every name the folder takes is a name the plot takes: its hidden file
// once added 8 bytes to it, and a name of 248 to 255 bytes was refused
// ("File name too long"). Nothing is left beside the plot.
TEST_F(Faults, APlotOfTheLongestNameIsWritten) {
  for (const std::size_t length : {247, 248, 255}) {
    const std::string name = std::string(length - 4, 'p') + ".svg";
    const ChildResult r = run({"--plot", name, "t.table"});
    EXPECT_EQ(r.err, "") << length;
    EXPECT_EQ(r.status, 0) << length;
    EXPECT_EQ(dir_.read(name).substr(0, 5), "<?xml") << length;
    EXPECT_EQ(dir_.names(), (std::vector<std::string>{name, "t.table"})) << length;
    std::filesystem::remove(dir_.file(name));
  }
  // One byte past the folder's longest name is the user's own name's fault.
  const std::string name = std::string(252, 'p') + ".svg";
  EXPECT_EQ(run({"--plot", name, "t.table"}).err,
            "lagfit: --plot " + name + ": cannot write the plot (File name too long)\n");
}

// A plot onto a symbolic link writes the regular file it leads to and keeps
// the link, as cp does (the link was once replaced by a file, its target
// left as it was); a FIFO, a device or a folder is refused and left, and
// so is a link that leads nowhere.
TEST_F(Faults, APlotWritesThroughALinkAndRefusesWhatIsNoFile) {
  namespace fs = std::filesystem;
  fs::create_directory(dir_.file("plots"));
  dir_.write("plots/real.svg", "the earlier plot\n");
  fs::create_symlink("plots/real.svg", dir_.file("link.svg"));
  fs::create_symlink("link.svg", dir_.file("chain.svg"));
  const ChildResult r = run({"--plot", "chain.svg", "t.table"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_.file("chain.svg")));
  EXPECT_TRUE(fs::is_symlink(dir_.file("link.svg")));
  EXPECT_EQ(dir_.read("plots/real.svg").substr(0, 5), "<?xml");
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"chain.svg", "link.svg", "plots", "t.table"}));
  std::vector<std::string> inPlots;
  for (const auto& e : fs::directory_iterator(dir_.file("plots")))
    inPlots.push_back(e.path().filename().string());
  EXPECT_EQ(inPlots, std::vector<std::string>{"real.svg"});

  ASSERT_EQ(::mkfifo(dir_.file("fifo.svg").c_str(), 0644), 0);
  fs::create_symlink("fifo.svg", dir_.file("tofifo.svg"));
  fs::create_symlink("/dev/null", dir_.file("null.svg"));
  fs::create_directory(dir_.file("folder.svg"));
  fs::create_symlink("gone.svg", dir_.file("dangling.svg"));
  const std::string regular = "; a plot is written to a regular file (e.g. --plot fit.svg)\n";
  struct Case {
    std::string name, err;
  };
  const Case cases[] = {
      {"fifo.svg", "that is a FIFO" + regular},
      {"tofifo.svg", "that is a FIFO (where the link leads, " +
                         fs::canonical(dir_.file("fifo.svg")).string() + ")" + regular},
      {"null.svg", "that is a character device (where the link leads, /dev/null)" + regular},
      {"folder.svg", "that is a folder" + regular},
      {"dangling.svg",
       "it is a symbolic link to gone.svg, which does not exist; give the name of a file, or "
       "make the file first\n"},
  };
  for (const Case& c : cases) {
    const ChildResult refused = run({"--plot", c.name, "t.table"});
    EXPECT_EQ(refused.err, "lagfit: --plot " + c.name + ": " + c.err) << c.name;
    EXPECT_EQ(refused.status, 2) << c.name;
    EXPECT_EQ(refused.out, "") << c.name;
  }
  EXPECT_TRUE(fs::is_fifo(dir_.file("fifo.svg")));
  EXPECT_TRUE(fs::is_symlink(dir_.file("tofifo.svg")));
  EXPECT_TRUE(fs::is_symlink(dir_.file("null.svg")));
  EXPECT_TRUE(fs::is_directory(dir_.file("folder.svg")));
  EXPECT_TRUE(fs::is_symlink(dir_.file("dangling.svg")));
  EXPECT_FALSE(fs::exists(dir_.file("gone.svg")));
  EXPECT_EQ(dir_.names(),
            (std::vector<std::string>{"chain.svg", "dangling.svg", "fifo.svg", "folder.svg",
                                      "link.svg", "null.svg", "plots", "t.table", "tofifo.svg"}));
}

TEST_F(Faults, ABlockNeedsTwoPlacesToStart) {
  std::string series;
  std::vector<double> ln;
  for (int i = 0; i < 20; ++i)
    series += std::to_string(i * i % 7) + ".5\n";
  dir_.write("s.dat", series);
  // The table of that series, as lagsf writes it.
  std::vector<float> values;
  values.reserve(20);
  for (int i = 0; i < 20; ++i)
    values.push_back(static_cast<float>(i * i % 7) + 0.5f);
  std::vector<float> sums(19, 0.0f);
  for (int k = 1; k <= 19; ++k)
    for (int j = 0; j + k < 20; ++j) {
      const double d = double(values[j + k]) - double(values[j]);
      sums[k - 1] = static_cast<float>(d * d + double(sums[k - 1]));
    }
  dir_.write("s.table", test::tableFromSums(sums));
  const ChildResult r = run(
      {"--series", "s.dat", "--interval", "block", "--block", "19", "--lags", "1:3", "s.table"});
  EXPECT_EQ(r.err,
            "lagfit: --block 19: the series' 19 increments leave fewer than two places to start "
            "a block that long; give at most 18 (e.g. --block 3)\n");
  EXPECT_EQ(r.status, 2);
  const ChildResult ok = run({"--series", "s.dat", "--interval", "block", "--block", "18", "--lags",
                              "1:3", "--resamples", "10", "s.table"});
  EXPECT_EQ(ok.status, 0) << ok.err;
}

TEST_F(Faults, LogarithmsNoLagsfTableHoldsAreRefused) {
  struct Case {
    double lnSum;
    const char* field;
  };
  const Case cases[] = {
      {200.0, "   200.0000    "}, {-110.0, "  -110.0000    "}, {89.5, "   89.50000    "}};
  for (const Case& c : cases) {
    std::vector<double> ln = {1, 2, 3, 4};
    ln[2] = c.lnSum;
    dir_.write("odd.table", test::tableFromLnSums(ln));
    const ChildResult r = run({"odd.table"});
    EXPECT_EQ(r.err, std::string("lagfit: odd.table: not a log-log table written by lagsf: line "
                                 "3: ln S(k) = ") +
                         c.field +
                         " is outside the logarithms of single-precision sums (-103.27893 to "
                         "88.72284)\n");
    EXPECT_EQ(r.status, 2);
  }
  // The extremes lagsf can write are accepted.
  dir_.write("edge.table", test::tableFromLnSums({-103.27893, 88.72284, 0.5}));
  EXPECT_EQ(run({"edge.table"}).status, 0);
}

// A planted table ln S(k) = c + ln(N - k) + s ln k is a line of slope s in
// what lagfit fits. For every s from -3 to 3 the estimate is s (to the
// table's seven digits), the edge warning is given exactly when s lies
// above 1.9, and the noise warning exactly when it lies below 0.1. Slopes below -0.5, outside what
// any H the estimate searches gives, once got an interior H and no warning
// (s = -2 gave 0.65, H 0.32).
TEST_F(Faults, SteepTablesGetTheirOwnSlopeAndTheEdgeWarning) {
  for (const int n : {1000, 100000}) {
    for (int step = -12; step <= 12; ++step) {
      const double s = step / 4.0;
      std::vector<double> ln;
      for (int k = 1; k <= std::min(1000, n - 1); ++k)
        ln.push_back(10.0 + std::log(double(n - k)) + s * std::log(double(k)));
      dir_.write("planted.table", test::tableFromLnSums(ln));
      const ChildResult r = run({"--json", "--points", std::to_string(n), "planted.table"});
      ASSERT_EQ(r.status, 0) << r.err;
      const nlohmann::json result = nlohmann::json::parse(r.out);
      EXPECT_NEAR(result["slope"].get<double>(), s, 1e-3) << "N " << n << ", s " << s;
      // Above 1.9 the edge of fBm; below 0.1 a stationary noise, which has
      // no floor here to make it the edge instead.
      bool edge = false;
      bool noise = false;
      for (const nlohmann::json& w : result["warnings"]) {
        edge = edge || w["kind"] == "edge";
        noise = noise || w["kind"] == "noise";
      }
      EXPECT_EQ(edge, s > 1.9) << "N " << n << ", s " << s;
      EXPECT_EQ(noise, s < 0.1) << "N " << n << ", s " << s;
    }
  }
}

// Text of a file in a message: at most 40 bytes of it and its length, a
// NUL, control or invalid byte escaped (a NUL once ended the message where
// it stood), and a file in UTF-16 or UTF-32 named as such. A header name of
// 100,000 digits once came back whole in the message.
TEST_F(Faults, InputInMessagesIsShortEscapedAndNamedByItsEncoding) {
  using namespace std::string_literals;
  struct Case {
    std::string file, bytes;
    std::vector<std::string> args;
    std::string err;
  };
  const std::string digits(100000, '1');
  const std::string utf8Cut = std::string(39, 'x') + "\xC3\xA9" + "yz";  // é across byte 40
  std::string utf16le = "\xFF\xFE"s, utf16be, utf32le, utf32be = "\0\0\xFE\xFF"s;
  for (char c : "v\n1.5\n2.5\n3.5\n"s) {
    utf16le += {c, '\0'};
    utf16be += {'\0', c};
    utf32le += {c, '\0', '\0', '\0'};
    utf32be += {'\0', '\0', '\0', c};
  }
  const std::string notNumber = " is not a number (e.g. -1.25 or 2.5e-3)\n";
  const std::vector<Case> cases = {
      {"nul.csv",
       "v\n1.0\n2\0"s
       "3\n",
       {},
       "line 3, column 1 (v): \"2\\x003\"" + notNumber},
      {"bad.csv",
       "v\n1.0\n\xFF"
       "2\n",
       {},
       "line 3, column 1 (v): \"\\xFF2\"" + notNumber},
      {"esc.csv", "v\n\x1B[31m\n", {}, "line 2, column 1 (v): \"\\x1B[31m\"" + notNumber},
      {"slash.csv", "v\n1\\2\n", {}, "line 2, column 1 (v): \"1\\\\2\"" + notNumber},
      {"cut.csv",
       "v\n" + utf8Cut + "\n",
       {},
       "line 2, column 1 (v): \"" + std::string(39, 'x') + "...\" (43 bytes)" + notNumber},
      {"name.csv",
       "a\0b\nx\n"s,
       {"--header", "yes"},
       "line 2, column 1 (\"a\\x00b\"): \"x\"" + notNumber},
      {"digits.csv",
       digits + "\n",
       {},
       "column 1 (\"" + std::string(40, '1') +
           "...\" (100000 bytes)) holds no values (the file has only its header)\n"},
      {"utf16le.csv",
       utf16le,
       {},
       "the file is UTF-16 (little-endian) text, and lagfit reads ASCII or UTF-8; convert it "
       "first (e.g. iconv -f UTF-16LE -t UTF-8)\n"},
      {"utf16be.csv",
       utf16be,
       {},
       "the file is UTF-16 (big-endian) text, and lagfit reads ASCII or UTF-8; convert it first "
       "(e.g. iconv -f UTF-16BE -t UTF-8)\n"},
      {"utf32le.csv",
       utf32le,
       {},
       "the file is UTF-32 (little-endian) text, and lagfit reads ASCII or UTF-8; convert it "
       "first (e.g. iconv -f UTF-32LE -t UTF-8)\n"},
      {"utf32be.csv",
       utf32be,
       {},
       "the file is UTF-32 (big-endian) text, and lagfit reads ASCII or UTF-8; convert it first "
       "(e.g. iconv -f UTF-32BE -t UTF-8)\n"},
  };
  for (const Case& c : cases) {
    dir_.write(c.file, c.bytes);
    std::vector<std::string> args = {"--csv", c.file, "--column", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ChildResult r = run(args);
    EXPECT_EQ(r.err, "lagfit: --csv " + c.file + ": " + c.err) << c.file;
    EXPECT_EQ(r.status, 2) << c.file;
  }
  // A name the header does not hold: the header's names, each escaped.
  dir_.write("names.csv", "a\0b,c\xFF\n1,2\n"s);
  EXPECT_EQ(run({"--csv", "names.csv", "--column", "z"}).err,
            "lagfit: --column z: the header of names.csv has no such column (separator: comma; "
            "columns \"a\\x00b\", \"c\\xFF\")\n");

  // A table: a field with a NUL, and a table in UTF-16 (twice the size of
  // a table, which was all that was said of it).
  const std::string notTable = ": not a log-log table written by lagsf: ";
  dir_.write("nul.table",
             "  0.0000000E+00   1.0\0"s
             "0000    \r\n");
  EXPECT_EQ(run({"nul.table"}).err, "lagfit: nul.table" + notTable +
                                        "line 1: \"   1.0\\x000000    \" is not ln S(k) in "
                                        "the table's number field\n");
  std::string wide = "\xFF\xFE"s;
  for (char c : table_)
    wide += {c, '\0'};
  for (int i = 0; i < 100; ++i)
    wide += std::string("\r\0\n\0"s);
  dir_.write("wide.table", wide);
  EXPECT_EQ(run({"wide.table"}).err, "lagfit: wide.table" + notTable +
                                         "the file is UTF-16 (little-endian) text, and a "
                                         "table is ASCII\n");
}

}  // namespace
}  // namespace lagsf::lagfit

namespace lagsf::lagfit {
namespace {

// Ctrl-C while the plot is being drawn: the hidden file it is drawn into goes,
// no plot is left, and lagfit ends by the signal as it would have. strace
// holds every write lagfit makes for a tenth of a second, so the drawing
// takes a while once the hidden file is made; the signal comes then.
TEST_F(Faults, CtrlCWhileThePlotIsDrawnLeavesNoHiddenFile) {
  std::string strace;
  for (const char* path : {"/usr/bin/strace", "/bin/strace"})
    if (::access(path, X_OK) == 0) strace = path;
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  ChildOptions options;
  options.cwd = dir_.path();
  test::LiveChild traced(
      strace, options,
      {"-f", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e", "inject=write:delay_enter=100000",
       test::lagfitPath(), "--plot", "fit.svg", "t.table"});
  auto hidden = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".fit.svg.", 0) == 0) names.push_back(name);
    }
    return names;
  };
  bool drawing = false;
  for (int i = 0; i < 2000 && !drawing; ++i) {
    drawing = !hidden().empty();
    if (!drawing) ::usleep(2000);
  }
  ASSERT_TRUE(drawing) << "the plot's hidden file never appeared";
  ::usleep(150000);  // inside the drawing's held writes
  // lagfit is strace's one child.
  const std::string children = test::readFile("/proc/" + std::to_string(traced.pid()) + "/task/" +
                                              std::to_string(traced.pid()) + "/children");
  ASSERT_EQ(::kill(static_cast<pid_t>(std::stol(children)), SIGINT), 0);
  const ChildResult r = traced.finish();
  EXPECT_EQ(r.signal, SIGINT) << "status " << r.status << ": " << r.err;
  EXPECT_EQ(hidden(), std::vector<std::string>{});
  EXPECT_FALSE(dir_.exists("fit.svg"));
  EXPECT_EQ(dir_.read("t.table"), table_);
}

// Ctrl-C during the bootstraps of --orders ends lagfit by the signal at
// once, as a signal ends a filter: nothing on standard output and no plot,
// which is drawn only after the analysis. The error stream is a terminal and
// the test hook holds the orders' bootstrap at its first resample with its
// progress line shown, so the signal lands inside it on any machine.
TEST_F(Faults, CtrlCDuringTheOrdersEndsLagfitByTheSignal) {
  std::string csv = "x\n";
  std::uint64_t state = 1;
  double value = 0;
  for (int i = 0; i < 5000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    value += static_cast<double>(state >> 11) * 0x1p-53 - 0.5;
    csv += std::to_string(value) + "\n";
  }
  dir_.write("x.csv", csv);
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(::grantpt(terminal), 0);
  ASSERT_EQ(::unlockpt(terminal), 0);
  const std::string side = ::ptsname(terminal);
  ChildOptions options;
  options.cwd = dir_.path();
  test::LiveChild lagfit(
      [&] {
        const int err = ::open(side.c_str(), O_RDWR | O_NOCTTY);
        if (err < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        ::setenv("LAGFIT_TEST_HOLD_PROGRESS", "orders, MRW bootstrap", 1);
        test::execProgram(test::lagfitPath(),
                          {"--csv", "x.csv", "--column", "x", "--orders", "0.5,1.5,2.5,3.5,4.5,5.5",
                           "--resamples", "20", "--plot", "fit.svg"});
      },
      options);
  std::string shown;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (shown.find("orders, MRW bootstrap") == std::string::npos &&
         std::chrono::steady_clock::now() < until) {
    pollfd ready{terminal, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char bytes[256];
    const ssize_t got = ::read(terminal, bytes, sizeof bytes);
    if (got <= 0) break;
    shown.append(bytes, static_cast<std::size_t>(got));
  }
  ASSERT_NE(shown.find("lagfit: orders, MRW bootstrap, resample "), std::string::npos) << shown;
  lagfit.signal(SIGINT);
  const ChildResult r = lagfit.finish();
  ::close(terminal);
  EXPECT_EQ(r.signal, SIGINT) << "status " << r.status;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(dir_.exists("fit.svg"));
  EXPECT_EQ(dir_.names(), (std::vector<std::string>{"t.table", "x.csv"}));
}

}  // namespace
}  // namespace lagsf::lagfit
