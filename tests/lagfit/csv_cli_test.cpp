// lagfit --csv as a user runs it: a CSV column analysed gives what lagsf's
// table of the same values gives (lagsf run on them, then lagfit on its
// table), and a column or series that cannot be read is refused with its
// line, status 2.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/lagfit_folder.h"

namespace lagsf::lagfit {
namespace {

using lagsf::test::ChildResult;

class LagfitCsv : public test::LagfitFolder {
 protected:
  // Writes the same values as data.csv (time,value header, comma) and as
  // series.dat (one per line), and runs lagsf on series.dat with all of
  // them, giving table.dat. Values in eighths are exact in decimal and in
  // binary, so both readings take the same floats.
  void writeSeries(int n, unsigned seed) {
    std::string csv = "time,value\n", series;
    char line[64];
    const std::vector<long> levels = test::wholeStepWalk(n, seed);
    for (int i = 0; i < n; ++i) {
      std::snprintf(line, sizeof line, "%.3f", static_cast<double>(levels[i]) / 8.0);
      csv += std::to_string(i) + "," + line + "\n";
      series += std::string(line) + "\n";
    }
    dir_.write("data.csv", csv);
    dir_.write("series.dat", series);
    std::remove(dir_.file("table.dat").c_str());
    const ChildResult r =
        test::runLagsf(dir_.path(), "series.dat\n" + std::to_string(n) + "\ntable.dat\n");
    // Up to 1000 points lagsf's table ends at lag N with its math report.
    ASSERT_EQ(r.status, n > 1000 ? 0 : 3) << r.err;
  }
};

// Everything lagfit says about the column is what it says about lagsf's
// table of the same values given their length (or the series itself, for
// the block bootstrap and the JSON's check of the increments' tails): slope,
// interval, R², warnings, the JSON. Only the name differs.
TEST_F(LagfitCsv, ColumnGivesWhatLagsfsTableGives) {
  struct Variant {
    const char* what;
    int points;
    std::vector<std::string> csv;    // after --csv data.csv
    std::vector<std::string> table;  // before table.dat
  };
  const std::vector<Variant> variants = {
      {"by name, default range", 5000, {"--column", "value"}, {"--points", "5000"}},
      {"by number, a range and weights, JSON",
       5000,
       {"--column", "2", "--lags", "10:300", "--weights", "log", "--json"},
       {"--series", "series.dat", "--lags", "10:300", "--weights", "log", "--json"}},
      {"block bootstrap from the column as from the series",
       5000,
       {"--column", "value", "--interval", "block", "--resamples", "20"},
       {"--series", "series.dat", "--interval", "block", "--resamples", "20"}},
      {"fewer than 1000 values: lags up to N - 1", 600, {"--column", "value"}, {"--points", "600"}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    writeSeries(v.points, 7);
    std::vector<std::string> csvArgs = {"--csv", "data.csv"};
    csvArgs.insert(csvArgs.end(), v.csv.begin(), v.csv.end());
    std::vector<std::string> tableArgs = v.table;
    tableArgs.push_back("table.dat");
    const ChildResult fromCsv = run(csvArgs);
    const ChildResult fromTable = run(tableArgs);
    EXPECT_EQ(fromCsv.err, "");
    EXPECT_EQ(fromCsv.status, 0);
    ASSERT_EQ(fromTable.status, 0) << fromTable.err;
    const std::string column = v.csv[1];
    std::string expected = fromTable.out;
    const std::string tableName = "table.dat";
    expected.replace(expected.find(tableName), tableName.size(), "data.csv, column " + column);
    // The CSV's header line (time,value), taken as names, is said.
    const std::string nullHeader = "\"csv_header\":null";
    if (expected.find(nullHeader) != std::string::npos) {
      expected.replace(expected.find(nullHeader), nullHeader.size(),
                       "\"csv_header\":{\"first_line\":\"names\",\"decided\":\"auto\"}");
      // A column counts its gaps (none here); a table has none to count.
      const std::string nullGaps = "\"csv_gaps\":null";
      expected.replace(expected.find(nullGaps), nullGaps.size(), "\"csv_gaps\":0");
    } else {
      expected +=
          "note       line 1 of data.csv was taken as the column names (a field of it is "
          "not a number); give --header no if it is a row of data\n";
    }
    EXPECT_EQ(fromCsv.out, expected);
    EXPECT_NE(fromCsv.out.find("slope"), std::string::npos);
  }
}

TEST_F(LagfitCsv, StandardInputIsReadAsTheFile) {
  writeSeries(1500, 3);
  test::ChildOptions options;
  options.input = dir_.read("data.csv");
  options.inputIsPipe = true;
  const ChildResult piped = run({"--csv", "-", "--column", "value", "--json"}, options);
  const ChildResult file = run({"--csv", "data.csv", "--column", "value", "--json"});
  ASSERT_EQ(piped.status, 0) << piped.err;
  std::string expected = file.out;
  const std::string name = "data.csv";
  const std::size_t at = expected.find(name);
  ASSERT_NE(at, std::string::npos);
  expected.replace(at, name.size(), std::string("-"));
  EXPECT_EQ(piped.out, expected);
}

TEST_F(LagfitCsv, RefusalsNameTheFileLineAndColumn) {
  dir_.write("data.csv", "time;value\n0;1.5\n1;2,5\n");
  dir_.write("t.table", "");
  dir_.write("long.csv", "v\n" + std::string(5000, 'x') + "\n");
  dir_.write("wide.csv", "c1,c2,c3,c4,c5,c6,c7,c8,c9,c10,c11,c12\n1,2,3,4,5,6,7,8,9,10,11,12\n");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--csv", "data.csv", "--column", "value"},
       "lagfit: --csv data.csv: line 3, column 2 (value): \"2,5\" is not a number (e.g. -1.25 or "
       "2.5e-3)\n"},
      {{"--csv", "data.csv"},
       "lagfit: --csv data.csv: give the column to analyse too (e.g. --column value or --column "
       "2)\n"},
      {{"--column", "2", "t.table"},
       "lagfit: --column 2: a column is taken from a CSV file; give --csv FILE too\n"},
      {{"--csv", "data.csv", "--column", "2", "t.table"},
       "lagfit: --csv data.csv: lagfit makes the table from the column; give no table file with "
       "it (t.table given)\n"},
      {{"--csv", "data.csv", "--column", "2", "--series", "s.dat"},
       "lagfit: --csv data.csv: the column is the series; give --csv or --series, not both\n"},
      {{"--csv", "data.csv", "--column", "2", "--points", "3"},
       "lagfit: --points 3: with --csv the number of values in the column is N; leave --points "
       "out\n"},
      {{"--csv", "data.csv", "--column", "2", "--plot", "data.csv"},
       "lagfit: --plot data.csv: the file name must end in .svg, .png or .pdf (e.g. --plot "
       "fit.png)\n"},
      {{"--csv", "gone.csv", "--column", "2"},
       "lagfit: --csv gone.csv: cannot open it (No such file or directory)\n"},
      // A long text of the file is shown by its start and its length.
      {{"--csv", "long.csv", "--column", "v"},
       "lagfit: --csv long.csv: line 2, column 1 (v): \"" + std::string(40, 'x') +
           "...\" (5000 bytes) is not a number (e.g. -1.25 or 2.5e-3)\n"},
      {{"--csv", "wide.csv", "--column", "z"},
       "lagfit: --column z: the header of wide.csv has no such column (separator: comma; "
       "columns \"c1\", \"c2\", \"c3\", \"c4\", \"c5\", \"c6\", \"c7\", \"c8\" and 4 more)\n"},
      {{},
       "lagfit: give at least one table file (e.g. lagfit run.table)\nRun 'lagfit --help' for "
       "the options.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const ChildResult r = run(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 2);
  }
  // A plot may not overwrite the CSV it is made from.
  dir_.write("data.svg", "time,value\n0,1\n1,2\n2,4\n3,3\n4,5\n");
  const ChildResult r = run({"--csv", "data.svg", "--column", "value", "--plot", "data.svg"});
  EXPECT_EQ(r.err,
            "lagfit: --plot data.svg: that is the input file data.svg; give the plot a name of its "
            "own (e.g. --plot fit.svg)\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(dir_.read("data.svg"), "time,value\n0,1\n1,2\n2,4\n3,3\n4,5\n");
}

// Whether the first line holds names: decided from it and said (auto), or
// said by --header. A first row that holds a date is data under --header no
// and refused there as not a number, where auto would take it as names.
TEST_F(LagfitCsv, HeaderIsSaidWhenGuessedAndObeyedWhenGiven) {
  std::string values;
  double level = 0;
  for (int i = 0; i < 600; ++i) {
    level += (i * 7919 % 13) - 6;
    values += std::to_string(level / 4) + "\n";
  }
  dir_.write("named.csv", "x\n" + values);
  dir_.write("plain.csv", values);
  dir_.write("first-is-names.csv", "1.5\n" + values);
  dir_.write("dated.csv", "2020-01,3\n2020-02,4\n");

  const ChildResult guessed = run({"--csv", "named.csv", "--column", "1"});
  EXPECT_EQ(guessed.status, 0) << guessed.err;
  const std::string note =
      "note       line 1 of named.csv was taken as the column names (a field of it is not a "
      "number); give --header no if it is a row of data\n";
  ASSERT_GE(guessed.out.size(), note.size());
  EXPECT_EQ(guessed.out.substr(guessed.out.size() - note.size()), note);

  // The same values without a first line, and with a first line of numbers
  // said to be names, give the same fit: only the name and the note differ.
  const ChildResult plain = run({"--csv", "plain.csv", "--column", "1", "--json"});
  const ChildResult names =
      run({"--csv", "first-is-names.csv", "--column", "1", "--header", "yes", "--json"});
  const ChildResult auto_ = run({"--csv", "named.csv", "--column", "1", "--json"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(names.status, 0) << names.err;
  const auto body = [](const std::string& json) {
    return json.substr(json.find("\"lags\""), json.find("\"csv_header\"") - json.find("\"lags\""));
  };
  EXPECT_EQ(body(names.out), body(plain.out));
  EXPECT_EQ(body(auto_.out), body(plain.out));
  EXPECT_NE(plain.out.find("\"csv_header\":{\"first_line\":\"data\",\"decided\":\"auto\"}"),
            std::string::npos);
  EXPECT_NE(names.out.find("\"csv_header\":{\"first_line\":\"names\",\"decided\":\"option\"}"),
            std::string::npos);
  EXPECT_NE(auto_.out.find("\"csv_header\":{\"first_line\":\"names\",\"decided\":\"auto\"}"),
            std::string::npos);
  const ChildResult told = run({"--csv", "plain.csv", "--column", "1", "--header", "no"});
  EXPECT_EQ(told.out.find("note "), std::string::npos) << told.out;

  const ChildResult dated = run({"--csv", "dated.csv", "--column", "1", "--header", "no"});
  EXPECT_EQ(dated.status, 2);
  EXPECT_EQ(dated.out, "");
  EXPECT_EQ(dated.err,
            "lagfit: --csv dated.csv: line 1, column 1: \"2020-01\" is not a number (e.g. -1.25 "
            "or 2.5e-3)\n");
  const ChildResult byName = run({"--csv", "plain.csv", "--column", "value", "--header", "no"});
  EXPECT_EQ(byName.err,
            "lagfit: --column value: plain.csv has no header line (--header no); give the column "
            "by number (e.g. --column 2)\n");
}

TEST_F(LagfitCsv, AllEqualValuesHaveNoLineToFit) {
  dir_.write("flat.csv", "v\n2\n2\n2\n2\n");
  const ChildResult r = run({"--csv", "flat.csv", "--column", "v"});
  EXPECT_EQ(r.err,
            "lagfit: flat.csv, column v: every value is the same, so every lag sum is 0 and there "
            "is no line to fit\n");
  EXPECT_EQ(r.status, 2);
}

}  // namespace
}  // namespace lagsf::lagfit
