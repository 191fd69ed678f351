// One column of a CSV file: separators found on the first line, the header
// told from data, the column by name or number, values by correct rounding,
// and every refusal naming the line and the column; and the table lagfit
// makes of the column.
#include "statistics/csv_column.h"

#include <algorithm>
#include <cmath>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "statistics/column_table.h"
#include "statistics/constants.h"
#include "tests/support/tables.h"
#include "tests/support/temp_dir.h"

namespace lagsf::stats {
namespace {

std::uint32_t bitsOf(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

struct ColumnCase {
  const char* what;
  std::string text;
  std::string column;
  std::vector<float> values;
  CsvSeparator separator;
  bool header;
  int number;
};

TEST(CsvColumn, TakesTheColumnAskedFor) {
  const std::vector<ColumnCase> cases = {
      {"time,value by name",
       "time,value\n0,1.5\n1,-2\n2,2.5e-3\n",
       "value",
       {1.5f, -2.0f, 2.5e-3f},
       CsvSeparator::kComma,
       true,
       2},
      {"by number, header kept",
       "time,value\n0,1.5\n1,-2\n",
       "1",
       {0.0f, 1.0f},
       CsvSeparator::kComma,
       true,
       1},
      {"no header: the first row is data",
       "0,1.5\n1,-2\n",
       "2",
       {1.5f, -2.0f},
       CsvSeparator::kComma,
       false,
       2},
      {"semicolon with decimal points, CR LF",
       "t;x\r\n1;0.25\r\n2;0.5\r\n",
       "x",
       {0.25f, 0.5f},
       CsvSeparator::kSemicolon,
       true,
       2},
      {"tab, with blanks in a name",
       "time\tmean value\n1\t3\n2\t4\n",
       "mean value",
       {3.0f, 4.0f},
       CsvSeparator::kTab,
       true,
       2},
      {"blanks: runs of blanks and tabs, indented",
       "  t   v\n  1   +7\n 2\t\t8.\n",
       "v",
       {7.0f, 8.0f},
       CsvSeparator::kBlanks,
       true,
       2},
      {"one column without separator",
       "3\n4\n5\n",
       "1",
       {3.0f, 4.0f, 5.0f},
       CsvSeparator::kBlanks,
       false,
       1},
      {"quoted names and values, blanks around fields, byte-order mark",
       "\xEF\xBB\xBF\"time\", \"va,lue\"\n 1 , \"2.5\"\n2,\".5\"\n",
       "va,lue",
       {2.5f, 0.5f},
       CsvSeparator::kComma,
       true,
       2},
      {"a doubled quotation mark in a name",
       "\"a \"\"b\"\"\",c\n1,2\n",
       "a \"b\"",
       {1.0f},
       CsvSeparator::kComma,
       true,
       1},
      {"empty lines at the end and a last line without LF",
       "v\n1\n2\n\n\r\n",
       "v",
       {1.0f, 2.0f},
       CsvSeparator::kBlanks,
       true,
       1},
      {"the last line without its line feed",
       "v\n1\n2",
       "v",
       {1.0f, 2.0f},
       CsvSeparator::kBlanks,
       true,
       1},
      {"an empty field in another column is no matter",
       "a,b\n,1\n2,3\n",
       "b",
       {1.0f, 3.0f},
       CsvSeparator::kComma,
       true,
       2},
      {"a first row with an empty field and numbers is data",
       ",1\n2,3\n",
       "2",
       {1.0f, 3.0f},
       CsvSeparator::kComma,
       false,
       2},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.what);
    const CsvColumn got = parseCsvColumn(c.text, "d.csv", c.column);
    EXPECT_EQ(got.separator, c.separator);
    EXPECT_EQ(got.header, c.header);
    EXPECT_EQ(got.number, c.number);
    ASSERT_EQ(got.values.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i)
      EXPECT_EQ(bitsOf(got.values[i]), bitsOf(c.values[i])) << "value " << i + 1;
  }
}

// Each value is the float nearest to its decimal text, ties to even, with
// no detour through double (which rounds twice).
TEST(CsvColumn, ValuesAreCorrectlyRounded) {
  struct Value {
    const char* text;
    std::uint32_t bits;
  } values[] = {
      {"0.1", 0x3DCCCCCDu},
      {"-0", 0x80000000u},
      {"3.4028235e38", 0x7F7FFFFFu},
      {"1e-45", 0x00000001u},   // the smallest subnormal
      {"1e-50", 0x00000000u},   // below it: zero, as correct rounding gives
      {"-1e-50", 0x80000000u},  // with its sign
      // 1 + 2^-24 + 2^-60: just above the halfway point between 1 and the
      // next float, so it rounds up; through double it would first become
      // the halfway point 1 + 2^-24 and then round to even, down to 1.
      {"1.00000005960464478384976", 0x3F800001u},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.text);
    const CsvColumn got = parseCsvColumn(std::string("x\n") + v.text + "\n", "d.csv", "x");
    ASSERT_EQ(got.values.size(), 1u);
    EXPECT_EQ(bitsOf(got.values[0]), v.bits);
  }
}

struct Refusal {
  const char* what;
  std::string text;
  std::string column;
  std::string message;
};

TEST(CsvColumn, RefusalsNameTheLineAndTheColumn) {
  const std::vector<Refusal> cases = {
      {"a word", "time,value\n0,1\n1,abc\n", "value",
       "--csv d.csv: line 3, column 2 (value): \"abc\" is not a number (e.g. -1.25 or 2.5e-3)"},
      {"an empty field", "time,value\n0,1\n1,\n", "value",
       "--csv d.csv: line 3, column 2 (value): the field is empty"},
      {"an empty field without header", "0,1\n1, \n", "2",
       "--csv d.csv: line 2, column 2: the field is empty"},
      {"a decimal comma under semicolons", "t;v\n1;1,5\n", "v",
       "--csv d.csv: line 2, column 2 (v): \"1,5\" is not a number (e.g. -1.25 or 2.5e-3)"},
      {"a thousands separator shifts the columns", "time,value\n0,1\n1,1,234\n", "value",
       "--csv d.csv: line 3 has 3 fields but line 1 has 2 (separator: comma); a separator inside "
       "a value would shift the columns"},
      {"a missing field", "time,value\n0,1\n1\n", "value",
       "--csv d.csv: line 3 has 1 fields but line 1 has 2 (separator: comma); a separator inside a "
       "value would shift the columns"},
      {"an empty line between rows", "v\n1\n\n2\n", "v",
       "--csv d.csv: line 3 is empty; every row must hold a value in column 1 (v)"},
      {"overflow", "v\n1\n4e38\n", "v",
       "--csv d.csv: line 3, column 1 (v): \"4e38\" is beyond the single-precision range (about "
       "3.4e38)"},
      {"overflow without exponent", "v\n1000000000000000000000000000000000000000\n", "v",
       "--csv d.csv: line 2, column 1 (v): \"1000000000000000000000000000000000000000\" is beyond "
       "the single-precision range (about 3.4e38)"},
      {"an unclosed quotation mark", "a,b\n1,\"2\n", "b",
       "--csv d.csv: line 2: a quotation mark opened in column 2 is not closed on its line"},
      {"text after a closing quotation mark", "a,b\n1,\"2\" x\n", "b",
       "--csv d.csv: line 2: column 2 has text after its closing quotation mark"},
      {"text right after a closing quotation mark between blanks", "\"a\"b c\n1 2\n", "1",
       "--csv d.csv: line 1: column 1 has text after its closing quotation mark"},
      {"no such name", "time,value\n0,1\n", "Value",
       "--column Value: the header of d.csv has no such column (separator: comma; columns "
       "\"time\", "
       "\"value\")"},
      {"a name twice", "v,v\n0,1\n", "v",
       "--column v: the header of d.csv names columns 1 and 2 so; give the column by number (e.g. "
       "--column 2)"},
      {"a name without header", "0,1\n1,2\n", "value",
       "--column value: d.csv has no header line (its first line is all numbers); give the column "
       "by number (e.g. --column 2)"},
      {"a number beyond the columns", "0,1\n", "3",
       "--column 3: d.csv has 2 columns (separator: comma); give 1 to 2"},
      {"column 0", "0,1\n", "0", "--column 0: d.csv has 2 columns (separator: comma); give 1 to 2"},
      {"only a header", "time,value\n", "value",
       "--csv d.csv: column 2 (value) holds no values (the file has only its header)"},
      {"an empty file", "\n\n", "1", "--csv d.csv: the file holds no rows"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      parseCsvColumn(c.text, "d.csv", c.column);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(CsvColumn, NotNumbers) {
  for (const char* text : {"nan", "inf", "-inf", "Infinity", "0x10", "1.5d3", "1.5e", "+-5", "--5",
                           "1e5.3", "1 2", "e5", ".", "-", "TRUE"}) {
    SCOPED_TRACE(text);
    // As the second row of a one-column file with a header "v".
    try {
      parseCsvColumn(std::string("v,w\n1,0\n") + text + ",0\n", "d.csv", "v");
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("--csv d.csv: line 3, column 1 (v): \"") + text +
                                           "\" is not a number (e.g. -1.25 or 2.5e-3)");
    }
  }
}

// With gaps allowed, an empty field, NA or NaN in the column (an empty line
// in a file of one column) is a missing value; in the first line it is no
// sign of a header. Other columns' fields and other texts are as before.
TEST(CsvColumn, GapsWhereAllowed) {
  struct Case {
    const char* bytes;
    const char* column;
    std::vector<int> present;   // 1 where a value, 0 where a gap
    std::vector<float> values;  // the present ones
    bool header;
  };
  const Case cases[] = {
      {"v\n1\n\n2\nNA\n3\n", "1", {1, 0, 1, 0, 1}, {1, 2, 3}, true},
      {"NA\n1.5\nnan\nNaN\n", "1", {0, 1, 0, 0}, {1.5f}, false},
      {"t,v\n1,\n2,4\n3, na \n4,\"\"\n", "v", {0, 1, 0, 0}, {4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const CsvColumn got = parseCsvColumn(c.bytes, "f.csv", c.column, CsvHeader::kAuto, true);
    ASSERT_EQ(got.values.size(), c.present.size());
    std::vector<float> present;
    for (std::size_t i = 0; i < c.present.size(); ++i) {
      EXPECT_EQ(std::isnan(got.values[i]), c.present[i] == 0) << "row " << i;
      if (c.present[i]) present.push_back(got.values[i]);
    }
    EXPECT_EQ(present, c.values);
    EXPECT_EQ(got.missing, static_cast<int>(std::count(c.present.begin(), c.present.end(), 0)));
    EXPECT_EQ(got.header, c.header);
  }
  // Not a gap: a text that is no number, even with gaps allowed.
  EXPECT_THROW(parseCsvColumn("1\nn/a\n", "f.csv", "1", CsvHeader::kNo, true), Error);
  // Without gaps allowed, as always: the empty field is refused.
  EXPECT_THROW(parseCsvColumn("t,v\n1,\n", "f.csv", "v"), Error);
}

// An empty line is the column's empty field only in a file of one column.
// In a file of two columns, gaps allowed or not, it holds no field at all,
// not a missing value of the column asked for: it is refused by its line.
TEST(CsvColumn, AnEmptyLineIsAGapOnlyInAFileOfOneColumn) {
  const Refusal refused[] = {
      {"comma", "t,v\n1,2\n\n3,4\n", "v",
       "--csv d.csv: line 3 is empty; every row must hold a value in column 2 (v)"},
      {"blanks", "1 2\n   \n3 4\n", "2",
       "--csv d.csv: line 2 is empty; every row must hold a value in column 2"},
      {"tab, the first column", "t\tv\n1\t2\n\r\n3\t4\n", "1",
       "--csv d.csv: line 3 is empty; every row must hold a value in column 1 (t)"},
  };
  for (const Refusal& c : refused) {
    SCOPED_TRACE(c.what);
    try {
      parseCsvColumn(c.text, "d.csv", c.column, CsvHeader::kAuto, true);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  // The same line in a file of one column is a gap of it.
  const CsvColumn one = parseCsvColumn("v\n1\n\n3\n", "d.csv", "v", CsvHeader::kAuto, true);
  ASSERT_EQ(one.values.size(), 3u);
  EXPECT_TRUE(std::isnan(one.values[1]));
  EXPECT_EQ(one.missing, 1);
}

TEST(CsvColumn, AFileThatCannotBeReadIsNamed) {
  lagsf::test::TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {dir.file("none.csv"), ": cannot open it (No such file or directory)"},
      {dir.path(), ": that is a folder; give a CSV file"},
  };
  for (const auto& [path, message] : cases) {
    try {
      readCsvColumn(path, "1");
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "--csv " + path + message);
    }
  }
}

}  // namespace
}  // namespace lagsf::stats

namespace lagsf::stats {
namespace {

// The sums by the plain rule: each lag's terms in increasing j, the square
// formed in double and every partial sum stored to single precision.
std::vector<float> plainSums(const std::vector<float>& x, int lags) {
  std::vector<float> sums(static_cast<std::size_t>(lags), 0.0f);
  for (int k = 1; k <= lags; ++k) {
    float sum = 0.0f;
    for (std::size_t j = 0; j + static_cast<std::size_t>(k) < x.size(); ++j) {
      const double d =
          static_cast<double>(x[j + static_cast<std::size_t>(k)]) - static_cast<double>(x[j]);
      sum = static_cast<float>(d * d + static_cast<double>(sum));
    }
    sums[static_cast<std::size_t>(k - 1)] = sum;
  }
  return sums;
}

// The same sums past lagsf's 50,000 points: to double precision (long
// double here), each rounded once to single precision.
std::vector<float> wideSums(const std::vector<float>& x, int lags) {
  std::vector<float> sums(static_cast<std::size_t>(lags), 0.0f);
  for (int k = 1; k <= lags; ++k) {
    long double sum = 0.0L;
    for (std::size_t j = 0; j + static_cast<std::size_t>(k) < x.size(); ++j) {
      const long double d = static_cast<long double>(x[j + static_cast<std::size_t>(k)]) - x[j];
      sum += d * d;
    }
    sums[static_cast<std::size_t>(k - 1)] = static_cast<float>(sum);
  }
  return sums;
}

// The table made from a column is the one lagsf writes for the same values,
// for a short series up to lag N - 1, and ending before the first zero sum
// as lagsf's does. Past lagsf's 50,000 points its sums are formed in double
// precision instead: at 60,000 values lagsf's single-precision sum of lag 1
// is already 0.03 % short.
TEST(ColumnTable, IsLagsfsTableOfTheValues) {
  std::vector<float> longSeries;
  float level = 0.0f;
  std::uint32_t state = 12345;
  for (int i = 0; i < 60000; ++i) {
    state = state * 1664525u + 1013904223u;
    level += static_cast<float>(static_cast<int>(state >> 25) - 64) / 8.0f;
    longSeries.push_back(level);
  }
  struct Case {
    const char* what;
    std::vector<float> series;
    int lines;
  } cases[] = {
      {"60,000 values, every lag", longSeries, 1000},
      {"5 values: lags 1 to 4", {1.0f, 3.0f, -2.0f, 0.5f, 4.0f}, 4},
      {"a zero sum at lag 2 ends the table", {1.0f, 2.0f, 1.0f, 2.0f, 1.0f}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Table made = tableOfSeries(c.series, kMaxTableLags, "x");
    const int lags = std::min<int>(kMaxTableLags, static_cast<int>(c.series.size()) - 1);
    const bool longer = c.series.size() > static_cast<std::size_t>(kProgramPoints);
    const Table expected = parseTable(
        test::tableFromSums(longer ? wideSums(c.series, lags) : plainSums(c.series, lags)), "x");
    ASSERT_EQ(made.lastLag(), c.lines);
    ASSERT_EQ(expected.lastLag(), c.lines);
    for (int k = 0; k < c.lines; ++k) {
      EXPECT_EQ(made.lines[k].lnLag, expected.lines[k].lnLag) << "lag " << k + 1;
      EXPECT_EQ(made.lines[k].lnSum, expected.lines[k].lnSum) << "lag " << k + 1;
    }
  }
}

// Past lagsf's length a column keeps its digits: values near 10^6 with
// steps of 0.01 are whole multiples of 1/16 to single precision, so their
// lag sums would be nonsense; the table's sums are those of the values as
// written.
TEST(ColumnTable, ALongColumnKeepsItsDigits) {
  std::string csv = "x\n";
  std::vector<double> written;
  for (int i = 0; i < 60000; ++i) {
    const double v = 1000000.0 + 0.01 * (i % 7) + 0.001 * (i % 13);
    char line[32];
    std::snprintf(line, sizeof line, "%.3f\n", v);
    csv += line;
    written.push_back(std::strtod(line, nullptr));
  }
  const CsvColumn column = parseCsvColumn(csv, "x.csv", "x");
  ASSERT_EQ(column.wide, written);
  const Table made = tableOfSeries(column.values, 5, "x", column.wide);
  for (int k = 1; k <= 5; ++k) {
    long double sum = 0.0L;
    for (std::size_t j = 0; j + k < written.size(); ++j) {
      const long double d = static_cast<long double>(written[j + k]) - written[j];
      sum += d * d;
    }
    const Table one = parseTable(test::tableFromSums({static_cast<float>(sum)}), "x");
    EXPECT_EQ(made.lines[k - 1].lnSum, one.lines[0].lnSum) << "lag " << k;
  }
}

}  // namespace
}  // namespace lagsf::stats
