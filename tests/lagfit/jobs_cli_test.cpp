// lagfit --jobs, run as a user runs it: the inputs (tables, or columns of a
// CSV file) analysed in several processes give, line for line and byte for
// byte, what `lagfit --json` gives for each input alone, in the order of the
// inputs; an input that cannot be analysed gives its error line, the others
// theirs, and the exit status 2; and the requests --jobs cannot serve.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fbm.h"
#include "tests/support/lagfit_folder.h"
#include "tools/lagfit/jobs.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildResult;

// The tables and the CSV columns are made from the same three paths. Tests compare one lagfit run
// with another, so no expected estimate is written down here.
class Jobs : public test::LagfitFolder {
 protected:
  void SetUp() override {
    // Three tables of fBm of other exponents, and a CSV file of three series.
    const double hursts[] = {0.3, 0.5, 0.8};
    std::vector<std::vector<double>> columns;
    for (int i = 0; i < 3; ++i) {
      // The length 4096 is repeated as --points 4096 in the table tests; change them together.
      const std::vector<double> path = test::fractionalBrownianMotion(4096, hursts[i], 40 + i);
      const char* const names[] = {"t0.table", "t1.table", "t2.table"};
      dir_.write(names[i], test::tableOfSeries(std::vector<float>(path.begin(), path.end())));
      columns.push_back(path);
    }
    std::string csv = "low,mid,high\n";
    for (std::size_t j = 0; j < columns[0].size(); ++j) {
      // A finite value in %.9g takes at most 16 characters (such as -1.23456789e-100), so three of
      // them with two commas, the line feed and the NUL need 52 bytes.
      char line[96];
      std::snprintf(line, sizeof line, "%.9g,%.9g,%.9g\n", columns[0][j], columns[1][j],
                    columns[2][j]);
      csv += line;
    }
    dir_.write("d.csv", csv);
    dir_.write("bad.table", "not a table\n");
  }
};

TEST_F(Jobs, TablesGiveTheLinesOfEachTableAloneInTheirOrder) {
  const std::vector<std::string> common = {"--points", "4096", "--resamples", "20"};
  std::string expected;
  // The order is not that of the names and t0.table comes twice, so sorting the inputs, merging
  // equal ones or writing lines as jobs finish could not pass unnoticed.
  for (const char* table : {"t2.table", "t0.table", "t1.table", "t0.table"}) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--json", table});
    const ChildResult alone = run(args);
    ASSERT_EQ(alone.status, 0) << alone.err;
    expected += alone.out;
  }
  // One process, fewer processes than the four inputs, and more than there are inputs. --json is
  // not passed, since --jobs writes JSON lines by itself.
  for (const char* jobs : {"1", "3", "8"}) {
    std::vector<std::string> args = common;
    args.insert(args.end(), {"--jobs", jobs, "t2.table", "t0.table", "t1.table", "t0.table"});
    const ChildResult together = run(args);
    EXPECT_EQ(together.status, 0) << together.err;
    EXPECT_EQ(together.out, expected) << "--jobs " << jobs;
    EXPECT_EQ(together.err, "");
  }
}

TEST_F(Jobs, AnInputThatCannotBeAnalysedGivesItsErrorLineAndTheOthersTheirs) {
  const ChildResult bad = run({"--points", "4096", "--resamples", "20", "bad.table"});
  ASSERT_EQ(bad.status, 2);
  ASSERT_EQ(bad.err.rfind("lagfit: ", 0), 0u) << bad.err;
  // The prefix is 8 bytes and the line feed one, hence 9: "lagfit: x\n" has 10 bytes and leaves
  // "x". The check above must come first, as substr throws when the text is shorter than 8 bytes.
  const std::string message = bad.err.substr(8, bad.err.size() - 9);  // no "lagfit: ", no LF
  const ChildResult good = run({"--points", "4096", "--resamples", "20", "--json", "t1.table"});
  ASSERT_EQ(good.status, 0);
  // The bad table stands between two good ones, so the output also shows that the inputs after a
  // failure are still analysed.
  const ChildResult jobs = run({"--points", "4096", "--resamples", "20", "--jobs", "2", "t1.table",
                                "bad.table", "t1.table"});
  EXPECT_EQ(jobs.status, 2);
  EXPECT_EQ(jobs.out, good.out + "{\"table\":\"bad.table\",\"error\":" + jsonString(message) +
                          "}\n" + good.out);
  // The failure is told twice: as a JSON line in its place on standard output, and on the error
  // stream exactly as in a run alone.
  EXPECT_EQ(jobs.err, bad.err);
}

TEST_F(Jobs, CsvColumnsAreInputsOfTheirOwn) {
  std::string expected;
  // Columns are chosen by name and by position; "2" is the second column, mid.
  for (const char* column : {"high", "low", "2"}) {
    const ChildResult alone =
        run({"--csv", "d.csv", "--column", column, "--resamples", "20", "--json"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    expected += alone.out;
  }
  const ChildResult together = run({"--jobs", "2", "--csv", "d.csv", "--column", "high", "--column",
                                    "low", "--column", "2", "--resamples", "20"});
  EXPECT_EQ(together.status, 0) << together.err;
  EXPECT_EQ(together.out, expected);
}

TEST_F(Jobs, RequestsJobsCannotServeAreRefused) {
  // The first case has no --jobs: repeating --column is refused without it.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--csv", "d.csv", "--column", "low", "--column", "mid"},
       "lagfit: --column given 2 times: several columns are analysed with --jobs N, one JSON "
       "line each (e.g. --jobs 2 --csv data.csv --column a --column b)\n"},
      {{"--jobs", "2", "--plot", "fit.svg", "t0.table"},
       "lagfit: --jobs 2: each input is written as a JSON line; draw a plot without --jobs "
       "(--plot fit.svg given)\n"},
      {{"--jobs", "2", "--csv", "-", "--column", "low", "--column", "mid"},
       "lagfit: --jobs 2: standard input (--csv -) can be read by one job only; give the CSV as "
       "a file\n"},
  };
  for (const auto& c : cases) {
    const ChildResult r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
  // Only the mention of the option is checked here, so the rest of this message may change freely.
  const ChildResult zero = run({"--jobs", "0", "t0.table"});
  EXPECT_EQ(zero.status, 2);
  EXPECT_NE(zero.err.find("--jobs 0"), std::string::npos) << zero.err;
}

// The bad-table test builds its expected line with jsonString, so its escapes are checked here
// against literal text.
TEST(JsonString, EscapesWhatJsonMust) {
  EXPECT_EQ(jsonString("a \"b\" \\ c"), "\"a \\\"b\\\" \\\\ c\"");
  EXPECT_EQ(jsonString("line\nnext\ttab\r\x01"), "\"line\\nnext\\ttab\\r\\u0001\"");
  EXPECT_EQ(jsonString("é"), "\"é\"");
}

}  // namespace
}  // namespace lagsf::lagfit
