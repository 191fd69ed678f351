// Reading lagsf's tables: the field forms, whole tables, and the refusal of
// everything else with the reason.
#include "statistics/table_reader.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/tables.h"
#include "tests/support/temp_dir.h"

namespace lagsf::stats {
namespace {

using test::tableFromLnSums;
using test::tableRecord;

// The two finite forms are told apart by layout: a fixed number of seven digits ends in column 11
// and is followed by four blanks, while an exponent number fills all 15 columns.
TEST(RealField, AcceptsEveryFormLagsfWrites) {
  struct Case {
    const char* field;
    double value;
  };
  // The pairs 9999999. and 1.0000000E+07, and 0.6931472 and 9.9999994E-02, lie on either side of
  // the magnitudes where the written form changes; zero takes the exponent form too.
  const Case cases[] = {
      {"  0.0000000E+00", 0.0},          {"  0.6931472    ", 0.6931472},
      {"   1.098612    ", 1.098612},     {"   6.907755    ", 6.907755},
      {"   69.07755    ", 69.07755},     {"  -23.02585    ", -23.02585},
      {"  -103.2799    ", -103.2799},    {" -0.6931472    ", -0.6931472},
      {"   9999999.    ", 9999999.0},    {"  1.0000000E+07", 1e7},
      {"  9.9999994E-02", 9.9999994e-2}, {" -5.1293295E-02", -5.1293295e-2},
      {"  3.4028235E+38", 3.4028235e38}, {" Infinity      ", INFINITY},
  };
  for (const Case& c : cases) {
    double v = 0;
    ASSERT_TRUE(parseRealField(c.field, v)) << c.field;
    // Exact equality holds because the field must parse to the double nearest its decimal text,
    // with no detour through single precision. It also works for Infinity, where a difference
    // would be NaN.
    EXPECT_EQ(v, c.value) << c.field;
  }
}

// Most entries are one small change away from an accepted field, so a lenient number parser that
// skips blanks or takes any digit count would fail here.
TEST(RealField, RefusesOtherText) {
  const char* cases[] = {
      " NaN           ",  // never in a table
      " -Infinity     ",
      "0.6931472      ",  // not right-aligned in its 11 columns
      "  0.6931472   x",  // trailing text
      "   0.693147    ",  // six digits
      "  0.69314720   ",  // eight digits in the fixed form
      "   06.90775    ",  // leading zero
      "  0.0000000E+0 ",  // exponent form not right-aligned
      "  0.000000E+000",
      "  1.0000000e+07",  // lower-case e
      "      6.907755 ", "               ", "   6,907755    ",
      "  6.907755     ",  // the short fixed form shifted left
      "  6.907755",       // short field
  };
  for (const char* field : cases) {
    double v = 0;
    // The quotes make leading and trailing blanks visible in a failure message, since blanks are
    // often all that is wrong.
    EXPECT_FALSE(parseRealField(field, v)) << '"' << field << '"';
  }
}

TEST(ParseTable, ReadsARealTableWithInfiniteSums) {
  std::vector<double> ln = test::plantedLine(1000, 0.7, 8.1);
  // Index k - 1 holds lag k, so these are lags 998 to 1000.
  ln[997] = ln[998] = ln[999] = INFINITY;
  const std::string bytes = tableFromLnSums(ln);
  // Each record is 30 characters plus CR LF, so 1000 records take 32000 bytes and the last one
  // starts at 999 * 32 = 31968.
  ASSERT_EQ(bytes.size(), 32000u);
  EXPECT_EQ(bytes.substr(0, 32), "  0.0000000E+00   8.100000    \r\n");
  EXPECT_EQ(bytes.substr(31968), "   6.907755     Infinity      \r\n");
  const Table t = parseTable(bytes, "run.table");
  ASSERT_EQ(t.lastLag(), 1000);
  EXPECT_EQ(t.name, "run.table");
  EXPECT_EQ(t.lines[1].lag, 2);
  // The lag comes out as the whole number 2, but lnLag keeps the seven digits read from the text,
  // not a recomputed ln 2.
  EXPECT_DOUBLE_EQ(t.lines[1].lnLag, 0.6931472);
  // Lag 100 has ln S near 11.32362, written with five decimals, so the tolerance of 1e-5 covers
  // the rounding to single precision and to the printed digits.
  EXPECT_NEAR(t.lines[99].lnSum, 0.7 * std::log(100.0) + 8.1, 1e-5);
  EXPECT_FALSE(t.lines[996].infinite);
  EXPECT_TRUE(t.lines[997].infinite);
  EXPECT_TRUE(std::isinf(t.lines[999].lnSum));
}

TEST(ParseTable, AcceptsAShortTableAndLineFeedsAlone) {
  // A run that ended at a zero sum leaves the lines before it.
  const std::string bytes =
      "  0.0000000E+00  0.9162908    \r\n"
      "  0.6931472      4.8790164E-02\r\n"
      "   1.098612     -5.1293295E-02\r\n";
  const Table t = parseTable(bytes, "short.table");
  ASSERT_EQ(t.lastLag(), 3);
  EXPECT_DOUBLE_EQ(t.lines[1].lnSum, 4.8790164e-2);
  EXPECT_DOUBLE_EQ(t.lines[2].lnSum, -5.1293295e-2);
  // Dropping the CRs leaves 30-character lines ended by LF alone, which must give the same three
  // lags.
  std::string lf;
  for (char c : bytes)
    if (c != '\r') lf += c;
  EXPECT_EQ(parseTable(lf, "short.table").lastLag(), 3);
}

TEST(ParseTable, RefusesWhatIsNotATableAndSaysWhy) {
  const std::string good1 = tableRecord(0.0f, 2.5f);
  const std::string good2 = tableRecord(0.6931472f, 3.0f);
  const std::string head = "x.table: not a log-log table written by lagsf: ";
  struct Case {
    std::string bytes;
    std::string message;
  };
  // Every record carries the right ln k for its line, so the count of 1001 is the only thing wrong
  // with this table.
  std::string tooLong;
  for (int k = 1; k <= 1001; ++k) {
    tooLong += tableRecord(static_cast<float>(std::log(double(k))), 1.0f);
  }
  const Case cases[] = {
      {"", head + "the file is empty"},
      {good1 + good2.substr(0, 20), head + "line 2 has no line end (the file is cut off)"},
      {good1 + good2.substr(0, 30), head + "line 2 has no line end (the file is cut off)"},
      {good1 + "  0.6931472       3.000000\r\n",
       head + "line 2 has 26 characters, a table line has 30"},
      {good1 + "\r\n", head + "line 2 has 0 characters, a table line has 30"},
      {"1.0 2.0\n", head + "line 1 has 7 characters, a table line has 30"},
      {good1 + tableRecord(1.0986123f, 3.0f),
       head + "line 2 holds ln k =    1.098612    , but ln 2 is 0.693147 (the line number is the "
              "lag; is a line missing?)"},
      {good1 + "  0.6931472     NaN           \r\n",
       head + "line 2: \" NaN           \" is not ln S(k) in the table's number field"},
      {good1 + "  0.6931472     -Infinity     \r\n",
       head + "line 2: \" -Infinity     \" is not ln S(k) in the table's number field"},
      {" Infinity        0.6931472    \r\n",
       head + "line 1: \" Infinity      \" is not ln k in the table's number field"},
      {"ln k          ln S(k)         \r\n",
       head + "line 1: \"ln k          l\" is not ln k in the table's number field"},
      {tooLong, head + "it has more than 1000 lines"},
  };
  for (const Case& c : cases) {
    try {
      parseTable(c.bytes, "x.table");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const Error& e) {
      // The whole text is compared, so any rewording of a message in the reader has to be repeated
      // here.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ReadTable, NamesTheFileItCannotRead) {
  lagsf::test::TempDir dir;
  try {
    readTable(dir.file("missing.table"));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              dir.file("missing.table") + ": cannot open the table (No such file or directory)");
  }
  // A folder is reported as a failure to read, not to open, and so needs its own message.
  try {
    readTable(dir.path());
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), dir.path() + ": cannot read the table (it is a folder)");
  }
  // ln 3 is printed as 1.098612, so the check of ln k against the line number has to allow for the
  // rounding of the field.
  dir.write("ok.table", tableRecord(0.0f, 1.0f) + tableRecord(0.6931472f, 1.5f) +
                            tableRecord(1.0986123f, 1.9f));
  EXPECT_EQ(readTable(dir.file("ok.table")).lastLag(), 3);
}

}  // namespace
}  // namespace lagsf::stats
