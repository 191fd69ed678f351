// List value input: the values, null values and failures that series lines
// and count answers give, through the statement core and through ListInput
// as the program runs it (in a child, exact error-stream bytes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "textio/list_input.h"
#include "textio/list_statement.h"
#include "textio/units.h"

namespace lagsf {
namespace {

using Kind = ListOutcome::Kind;

// Records from a text, split at line feeds (no further record rules: those
// belong to record input); end of file after the last one.
class TextRecords : public RecordSupplier {
 public:
  // Line feeds end records rather than separate them: "\n  \n2.5\n7.5\n" becomes the four records
  // "", "  ", "2.5" and "7.5", with no empty fifth. A carriage return stays in its record, which
  // is how "12\r" can be tested as data.
  explicit TextRecords(const std::string& text) {
    std::size_t start = 0;
    for (;;) {
      std::size_t lf = text.find('\n', start);
      if (lf == std::string::npos) break;
      records_.push_back(text.substr(start, lf - start));
      start = lf + 1;
    }
    // Text after the last line feed still counts as a record; an empty text gives no record at
    // all, so the first next() already meets the end.
    if (start < text.size()) records_.push_back(text.substr(start));
  }
  // Once the records run out, a default SuppliedRecord stands for end of file and taken_ stays
  // put, so further calls give the same answer and taken() counts real records only.
  SuppliedRecord next() override {
    if (taken_ == records_.size()) return {};
    ++taken_;
    return SuppliedRecord{SuppliedRecord::Kind::kRecord, records_[taken_ - 1], 0};
  }
  std::size_t taken() const { return taken_; }

 private:
  std::vector<std::string> records_;
  std::size_t taken_ = 0;
};

// Preset for the target, chosen to differ from each expected value, so that a null value, a slash
// or end of file can be seen to leave the target alone.
constexpr float kUnchanged = 12345.0f;
constexpr std::uint32_t kUnchangedBits = std::bit_cast<std::uint32_t>(kUnchanged);

// One statement on a fresh supplier. In kError rows `bits` is only a placeholder 0, because
// checkReal does not look at the target after a failure.
struct RealCase {
  const char* input;
  Kind kind;
  std::uint32_t bits;  // the target after the statement (kUnchangedBits when not written)
  // 59 for a syntax error, 64 for a conversion error, 0 when the statement does not fail.
  std::uint16_t error;
};

std::string describe(const char* input) {
  return test::visible(input);
}

// Compares bit patterns, not floats: -0.0 and 0.0 would be equal as floats, and a result one step
// away from the expected one must fail.
void checkReal(const RealCase& c) {
  TextRecords records(c.input);
  float target = kUnchanged;
  ListOutcome got = listStatement(records, target);
  EXPECT_EQ(got.kind, c.kind) << describe(c.input);
  EXPECT_EQ(got.error, c.error) << describe(c.input);
  // What a failed statement leaves in the target is not pinned down here.
  if (c.kind != Kind::kError) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(target), c.bits)
        << describe(c.input) << " gave " << target;
  }
}

// 1.25 x 2^0: exponent field 127, fraction 0.25.
constexpr std::uint32_t k1_25 = 0x3FA00000;
// 2500 = 1.220703125 x 2^11. Several spellings below must all reach this one pattern.
constexpr std::uint32_t k2500 = 0x451C4000;

TEST(ListInputReal, SeriesValuesAndSeparators) {
  // What follows a separator is not examined, so "1.25 abc" is a value while "1.25abc" is error
  // 59. A repeat count is accepted and the value after it taken: "3*2.5" gives 2.5, and "3*"
  // before a blank, a comma or the record's end gives a null value. The count must be plain digits
  // within 32 bits: "2.5*3" and "2147483648*3" are error 64.
  const RealCase cases[] = {
      {"1.25", Kind::kValue, k1_25, 0},
      {"   1.25   7.5", Kind::kValue, k1_25, 0},
      {"1.25,7.5", Kind::kValue, k1_25, 0},
      {"1.25/", Kind::kValue, k1_25, 0},
      {"1.25 abc", Kind::kValue, k1_25, 0},
      {"\t1.25\t", Kind::kValue, k1_25, 0},
      {"\n  \n\t\n1.25\n7.5", Kind::kValue, k1_25, 0},  // empty and blank records pass
      {"1.25abc", Kind::kError, 0, 59},
      {",", Kind::kNull, kUnchangedBits, 0},
      {"  ,7.5", Kind::kNull, kUnchangedBits, 0},
      {"/", Kind::kSlash, kUnchangedBits, 0},
      {"3*", Kind::kNull, kUnchangedBits, 0},
      {"3* 2.5", Kind::kNull, kUnchangedBits, 0},
      {"3*,2.5", Kind::kNull, kUnchangedBits, 0},
      {"3*2.5", Kind::kValue, 0x40200000, 0},
      {"3*/", Kind::kSlash, kUnchangedBits, 0},
      {"2*3*2.5", Kind::kValue, 0x40200000, 0},
      {"2.5*3", Kind::kError, 0, 64},
      {"1+5*3", Kind::kError, 0, 64},
      {"2147483648*3", Kind::kError, 0, 64},
      {"", Kind::kEndOfFile, kUnchangedBits, 0},
      {"\n \n\t\t\n", Kind::kEndOfFile, kUnchangedBits, 0},
  };
  for (const RealCase& c : cases)
    checkReal(c);
}

TEST(ListInputReal, NumberForms) {
  // The exponent may follow E, D, Q or just a sign, so "2+3" is 2000 and not 5. A bare letter
  // counts as no exponent ("2.5e" is 2.5), though "2.5e+" is an error in the syntax test below.
  // Negative zero keeps its sign bit.
  const RealCase cases[] = {
      {"2500", Kind::kValue, k2500, 0},
      {"25e2", Kind::kValue, k2500, 0},
      {"2.5e3", Kind::kValue, k2500, 0},
      {"2.5E+3", Kind::kValue, k2500, 0},
      {"2.5d3", Kind::kValue, k2500, 0},
      {"2.5Q3", Kind::kValue, k2500, 0},
      {"2.5+3", Kind::kValue, k2500, 0},
      {"2+3", Kind::kValue, 0x44FA0000, 0},
      {"1.5-3", Kind::kValue, 0x3AC49BA6, 0},  // 0.0015
      {"+.5", Kind::kValue, 0x3F000000, 0},
      {"5.", Kind::kValue, 0x40A00000, 0},
      {"2.5e", Kind::kValue, 0x40200000, 0},
      {"2.5d", Kind::kValue, 0x40200000, 0},
      {"-0", Kind::kValue, 0x80000000, 0},
      {"-0.0", Kind::kValue, 0x80000000, 0},
      {"000.000", Kind::kValue, 0x00000000, 0},
      {"-1.25", Kind::kValue, 0xBFA00000, 0},
      {"0.0000000000000000000000000000000000000000000000000000001e60", Kind::kValue, 0x47C35000,
       0},  // 100000: leading zeros are no significant digits
  };
  for (const RealCase& c : cases)
    checkReal(c);
}

TEST(ListInputReal, SingleRangeLimits) {
  // Too large is error 64, too small is a zero that keeps its sign. The upper border is 2^128 -
  // 2^103, halfway between the largest float and 2^128: the 39-digit token lies 0.1 below it and
  // still gives 0x7F7FFFFF, while 3.4028236e38 lies above and fails. At the lower end 8e-46 is
  // about 0.57 of the smallest subnormal and rounds up to it.
  const RealCase cases[] = {
      {"3.4028235e38", Kind::kValue, 0x7F7FFFFF, 0},
      {"-3.4028235e38", Kind::kValue, 0xFF7FFFFF, 0},
      {"340282356779733661637539395458142568447.9", Kind::kValue, 0x7F7FFFFF, 0},
      {"3.4028236e38", Kind::kError, 0, 64},
      {"3.5e38", Kind::kError, 0, 64},
      {"4e38", Kind::kError, 0, 64},
      {"1e39", Kind::kError, 0, 64},
      {"-1e39", Kind::kError, 0, 64},
      {"0.00001e43", Kind::kValue, 0x7E967699, 0},  // k decides, not the written exponent
      {"1e-50", Kind::kValue, 0x00000000, 0},
      {"-1e-50", Kind::kValue, 0x80000000, 0},
      {".00000000000000000000000000000000000000000000000001", Kind::kValue, 0x00000000, 0},
      {"1.0e-45", Kind::kValue, 0x00000001, 0},
      {"-1.0e-45", Kind::kValue, 0x80000001, 0},
      {"7.006492321624085e-46", Kind::kValue, 0x00000000, 0},  // exactly 2^-150: zero
      {"8e-46", Kind::kValue, 0x00000001, 0},
      {"3.503246160812043e-45", Kind::kValue, 0x00000003, 0},   // 2.5 x 2^-149: away from zero
      {"1.1754942807573643e-38", Kind::kValue, 0x00800000, 0},  // rounds up to the smallest normal
      {"1.1754942e-38", Kind::kValue, 0x007FFFFF, 0},
      {"1.17549435e-38", Kind::kValue, 0x00800000, 0},
      {"1e-39", Kind::kValue, 0x000AE398, 0},
      {"1e99999999999999999999", Kind::kError, 0, 64},
      {"1e-99999999999999999999", Kind::kValue, 0x00000000, 0},
  };
  for (const RealCase& c : cases)
    checkReal(c);
}

// Tokens on which the fixed double-precision steps land on the other side of
// a rounding boundary than a correctly rounding conversion (strtof gives the
// neighbouring value given in the comment).
TEST(ListInputReal, FixedConversionDiffersFromCorrectRounding) {
  // Each expected pattern is exactly one step from strtof's, upward in some rows and downward in
  // others, so replacing the conversion by strtof would fail every row. The last two rows cover
  // subnormal results.
  const RealCase cases[] = {
      {"2.40273597717285156e+02", Kind::kValue, 0x4370460B, 0},             // strtof 0x4370460A
      {"1.0039250793457031e+03", Kind::kValue, 0x447AFB35, 0},              // strtof 0x447AFB34
      {"5.451362431049346924e-01", Kind::kValue, 0x3F0B8E0C, 0},            // strtof 0x3F0B8E0D
      {"3.419455795200000000000e+10", Kind::kValue, 0x50FEC4F1, 0},         // strtof 0x50FEC4F2
      {"8.8309699001886279033e-35", Kind::kValue, 0x06EAC478, 0},           // strtof 0x06EAC477
      {"1.9810359497070312500000000000e+03", Kind::kValue, 0x44F7A127, 0},  // strtof 0x44F7A126
      {"4.96820491372190403e-39", Kind::kValue, 0x00361955, 0},             // strtof 0x00361956
      {"3.980065288618616019624e-39", Kind::kValue, 0x002B56CE, 0},         // strtof 0x002B56CD
  };
  for (const RealCase& c : cases)
    checkReal(c);
}

TEST(ListInputReal, SyntaxAndConversionErrors) {
  // The two codes separate text that does not scan (59) from text that scans but cannot become a
  // number (64), such as a complete quoted string. The border is fine: "1e5e3" is 59 but "1+5e3"
  // is 64. NaN and Infinity are refused as input although list output writes both words.
  const RealCase cases[] = {
      {"abc", Kind::kError, 0, 59},      {"NaN", Kind::kError, 0, 59},
      {"Infinity", Kind::kError, 0, 59}, {"1.2.3", Kind::kError, 0, 59},
      {"1e5e3", Kind::kError, 0, 59},    {"--1", Kind::kError, 0, 59},
      {"+-5", Kind::kError, 0, 59},      {"1e+-5", Kind::kError, 0, 59},
      {"1-", Kind::kError, 0, 59},       {"2.5e+", Kind::kError, 0, 59},
      {"e5", Kind::kError, 0, 59},       {".e5", Kind::kError, 0, 59},
      {"1+e5", Kind::kError, 0, 59},     {".", Kind::kError, 0, 59},
      {"-", Kind::kError, 0, 59},        {"5(", Kind::kError, 0, 59},
      {")", Kind::kError, 0, 59},        {"12\r", Kind::kError, 0, 59},
      {"1\x80", Kind::kError, 0, 59},    {"1+2+3", Kind::kError, 0, 64},
      {"1e5.3", Kind::kError, 0, 64},    {"1e5-3", Kind::kError, 0, 64},
      {"1+5e3", Kind::kError, 0, 64},    {".+5", Kind::kError, 0, 64},
      {"'1.5'", Kind::kError, 0, 64},    {"\"1.5\"", Kind::kError, 0, 64},
  };
  for (const RealCase& c : cases)
    checkReal(c);
}

TEST(ListInputReal, LogicalValues) {
  // The first letter decides, after an optional point or parenthesis, so "Tom" is true and "Fred"
  // false. True is stored as -1.0 (0xBF800000), not 1.0.
  const RealCase cases[] = {
      {"T", Kind::kValue, 0xBF800000, 0},      {"true", Kind::kValue, 0xBF800000, 0},
      {".TRUE.", Kind::kValue, 0xBF800000, 0}, {"Tom", Kind::kValue, 0xBF800000, 0},
      {"F", Kind::kValue, 0x00000000, 0},      {".false.", Kind::kValue, 0x00000000, 0},
      {"Fred", Kind::kValue, 0x00000000, 0},   {"(T", Kind::kValue, 0xBF800000, 0},
  };
  for (const RealCase& c : cases)
    checkReal(c);
}

TEST(ListInputReal, ParenthesisedPairs) {
  // A real target keeps the first part, 1.5 = 0x3FC00000, and drops the second, but the second
  // part's form still decides between value and error 59. It is read more strictly than the first:
  // a blank before it, a signed "e+1" exponent or a missing leading digit fails.
  const RealCase cases[] = {
      {"(1.5,2.5)", Kind::kValue, 0x3FC00000, 0},
      {"(1.5,0.5)", Kind::kValue, 0x3FC00000, 0},
      {"( 1.5 ,-2.5e3)", Kind::kValue, 0x3FC00000, 0},
      {"(\n1.5\n,2)", Kind::kValue, 0x3FC00000, 0},  // a pair spans records
      {"(1.5, 2.5)", Kind::kError, 0, 59},
      {"(1.5)", Kind::kError, 0, 59},
      {"(1.5,2.5e+1)", Kind::kError, 0, 59},
      {"(1.5,.5)", Kind::kError, 0, 59},
      {"(1.5,2.5", Kind::kError, 0, 59},
      {"(1.5", Kind::kError, 0, 59},  // the input ends before the pair's tail
      {"((1.5,2.5)", Kind::kError, 0, 59},
      {"()", Kind::kError, 0, 59},
      {"(,", Kind::kNull, kUnchangedBits, 0},
      {"(/", Kind::kSlash, kUnchangedBits, 0},
      {"(\n\n", Kind::kEndOfFile, kUnchangedBits, 0},
  };
  for (const RealCase& c : cases)
    checkReal(c);
}

TEST(ListInputReal, QuotedStrings) {
  // The border of the string length: 2049 characters are read through and end as conversion error
  // 64, one more gives syntax error 59.
  const std::string longest(2049, 'x');
  const std::string tooLong(2050, 'x');
  // 1024 + 1 + 1025 = 2050 characters once the doubled quote counts as one.
  const std::string doubled = std::string(1024, 'x') + "''" + std::string(1025, 'x');
  // 1500 + 600 = 2100 characters, over the limit only if the count carries on from one record to
  // the next.
  const std::string acrossRecords = std::string(1500, 'x') + "\n" + std::string(600, 'x');
  // Input and expected error number, the number as text so that both fit one string array. The
  // last row shows that an overlong string is reported as such even when it is also unclosed.
  const std::string cases[][2] = {
      {"'" + longest + "'", "64"},
      {"'" + tooLong + "'", "59"},
      {"'" + doubled + "'", "59"},        // '' is one character: 2050 of them
      {"'" + acrossRecords + "'", "59"},  // nothing inserted at the break, still counted
      {"'abc\ndef'", "64"},
      {"'it''s'", "64"},
      {"\"a'b\"", "64"},
      {"'never closed", "64"},  // the input ends inside the string: its own report
      {"'never closed\n\n\n", "64"},
      {"'" + tooLong, "59"},
  };
  for (const auto& c : cases) {
    TextRecords records(c[0]);
    float target = kUnchanged;
    ListOutcome got = listStatement(records, target);
    EXPECT_EQ(got.kind, Kind::kError) << c[0].substr(0, 40);
    EXPECT_EQ(std::to_string(got.error), c[1]) << c[0].substr(0, 40);
  }
}

TEST(ListInputReal, ReadsNoRecordBeyondItsValue) {
  TextRecords records("\n  \n2.5\n7.5\n");
  float target = 0;
  ASSERT_EQ(listStatement(records, target).kind, Kind::kValue);
  // The empty record, the blank one and "2.5". A statement that read ahead would have taken a
  // fourth, and the next one would then miss 7.5.
  EXPECT_EQ(records.taken(), 3u);
  ASSERT_EQ(listStatement(records, target).kind, Kind::kValue);
  EXPECT_EQ(target, 7.5f);
}

// As RealCase, for a 32-bit integer target; `value` is not compared in kError rows.
struct IntegerCase {
  const char* input;
  Kind kind;
  std::int32_t value;  // the target after the statement
  std::uint16_t error;
};

TEST(ListInputInteger, CountAnswers) {
  constexpr std::int32_t kKept = 777;
  // Plain digits must fit 32 bits, or the answer is error 64. A token with a point or exponent
  // goes another way: it is cut toward zero and its low 32 bits are kept, so 1e10 becomes
  // 10000000000 - 2 x 4294967296 = 1410065408, and 4294967297.5 becomes 1. Hence "2147483648"
  // fails while "1e10" gives a number. True is -1 here too.
  const IntegerCase cases[] = {
      {"5000", Kind::kValue, 5000, 0},
      {"5000 out.dat", Kind::kValue, 5000, 0},
      {"\n\n  5000", Kind::kValue, 5000, 0},
      {"5000.9", Kind::kValue, 5000, 0},
      {"-3.7", Kind::kValue, -3, 0},
      {"5e3", Kind::kValue, 5000, 0},
      {"1e10", Kind::kValue, 1410065408, 0},
      {"-1e10", Kind::kValue, -1410065408, 0},
      {"1e19", Kind::kValue, 0, 0},
      {"9.2e18", Kind::kValue, -1650982912, 0},  // below 2^63: its low 32 bits
      {"9.3e18", Kind::kValue, 0, 0},            // 2^63 or more: the invalid result
      {"4294967297.5", Kind::kValue, 1, 0},
      {"1e308", Kind::kValue, 0, 0},
      {"1.7976931348623158e308", Kind::kValue, 0, 0},  // still rounds to the largest double
      {"1.797693134862315807937289714053034e308", Kind::kValue, 0, 0},  // below 2^1024 - 2^970
      {"1.797693134862315807937289714053035e308", Kind::kError, 0, 64},
      {"1e309", Kind::kError, 0, 64},
      {"0.999", Kind::kValue, 0, 0},
      {"-0", Kind::kValue, 0, 0},
      {"T", Kind::kValue, -1, 0},
      {".false.", Kind::kValue, 0, 0},
      {",", Kind::kNull, kKept, 0},
      {"/", Kind::kSlash, kKept, 0},
      {"2147483647", Kind::kValue, 2147483647, 0},
      {"-2147483648", Kind::kValue, -2147483647 - 1, 0},
      {"0000000000000000000000042", Kind::kValue, 42, 0},
      {"2147483648", Kind::kError, 0, 64},
      {"-2147483649", Kind::kError, 0, 64},
      {"99999999999999999999999", Kind::kError, 0, 64},
      {"1+5", Kind::kError, 0, 64},
      {"1e5.3", Kind::kError, 0, 64},
      {"'12'", Kind::kError, 0, 64},
      {"abc", Kind::kError, 0, 59},
      {"(7,x", Kind::kValue, 7, 0},  // an integer target looks at nothing after the value
      {"3*12", Kind::kValue, 12, 0},
      {"", Kind::kEndOfFile, kKept, 0},
  };
  for (const IntegerCase& c : cases) {
    TextRecords records(c.input);
    std::int32_t target = kKept;
    ListOutcome got = listStatement(records, target);
    EXPECT_EQ(got.kind, c.kind) << c.input;
    EXPECT_EQ(got.error, c.error) << c.input;
    if (c.kind != Kind::kError) {
      EXPECT_EQ(target, c.value) << c.input;
    }
  }
}

// ------------------------------------------------------------ as the program meets it

// Runs ListInput on unit 7 connected to a series file holding `content`,
// printing each status and value on standard output until end of file.
test::ChildResult readSeries(const test::TempDir& dir, const std::string& content) {
  dir.write("series.dat", content);
  const std::string path = dir.file("series.dat");
  // ListInput ends the process on a failure, so it runs in a child, and the caller compares the
  // child's output, error stream and exit status.
  return test::runInChild(
      [&] {
        connectUnit(kSeriesUnit, makeNameField(path), ConnectRule::OLD);
        for (;;) {
          // Set afresh for each statement, so a null value or end of file prints -99 instead of
          // the value read before.
          float value = -99.0f;
          // With true, end of file comes back as status -1; the count tests pass false, and there
          // it ends the run with report 24.
          IoStatus status = ListInput(kSeriesUnit, value, true);
          std::printf("%d %g\n", status, static_cast<double>(value));
          // Must come before the next statement, which may end the process and lose what is still
          // buffered.
          std::fflush(stdout);
          if (status != 0) break;
        }
      },
      test::withoutTraceback());
}

TEST(ListInputReport, SeriesFailuresEndTheRunWithTheUnitAndFile) {
  test::TempDir dir;
  const std::string name = dir.file("series.dat");
  struct Case {
    const char* content;
    const char* out;  // the values read before the failure
    int status;
    const char* message;
  };
  // Values before the bad line are still delivered. In "12\r\r\n" one carriage return belongs to
  // the line end and the other is data, hence the syntax error.
  const Case cases[] = {
      {"1.5\n1.25abc\n", "0 1.5\n", 59, "list-directed I/O syntax error"},
      {"12\r\r\n", "", 59, "list-directed I/O syntax error"},
      {"2.5*3\n", "", 64, "input conversion error"},
      {"1+2+3\n", "", 64, "input conversion error"},
      {"3.5e38\n", "", 64, "input conversion error"},
      {"'1.5'\n", "", 64, "input conversion error"},
      {"(1.5, 2.5)\n", "", 59, "list-directed I/O syntax error"},
      {"1\n'unclosed\n\n", "0 1\n", 64, "input conversion error"},
  };
  for (const Case& c : cases) {
    test::ChildResult r = readSeries(dir, c.content);
    EXPECT_EQ(r.out, c.out) << c.content;
    // The report names the unit and the full path, and its number is also the exit status.
    EXPECT_EQ(r.err, std::string("lagsys: severe (") + std::to_string(c.status) +
                         "): " + c.message + ", unit 7, file " + name + "\r\r\n")
        << c.content;
    EXPECT_EQ(r.status, c.status) << c.content;
  }
}

TEST(ListInputReport, SeriesEndsWithStatusMinusOne) {
  test::TempDir dir;
  // Blank lines are skipped, and a line of byte 26 ends the file even with lines after it, so the
  // 2 is not read. A null value or a slash returns status 0 just as a number does; only the
  // untouched -99 tells them apart.
  const struct {
    const char* content;
    const char* out;
  } cases[] = {
      {"1.25\n\n  \n7.5\n\n\n", "0 1.25\n0 7.5\n-1 -99\n"},
      {"1\r\n\x1a", "0 1\n-1 -99\n"},  // a last line of byte 26 without line feed
      {"1\n\x1a\n2\n", "0 1\n-1 -99\n"},
      {",\n/\n3\n", "0 -99\n0 -99\n0 3\n-1 -99\n"},
      {"4.5", "0 4.5\n-1 -99\n"},
  };
  for (const auto& c : cases) {
    test::ChildResult r = readSeries(dir, c.content);
    EXPECT_EQ(r.err, "") << test::visible(c.content);
    EXPECT_EQ(r.status, 0) << test::visible(c.content);
    EXPECT_EQ(r.out, c.out) << test::visible(c.content);
  }
}

// Reads the count from piped standard input, then whatever is left of it.
TEST(ListInputReport, CountAnswerConsumesOnlyItsLines) {
  // "out.dat" goes with the line of the count, while the lines after it must stay in the pipe for
  // later readers.
  test::ChildOptions options =
      test::withoutTraceback("\n  \n5000 out.dat\ntable.dat\nrest\n", true);
  test::ChildResult r = test::runInChild(
      [] {
        std::int32_t count = 0;
        IoStatus status = ListInput(kConsoleInputUnit, count, false);
        std::printf("%d %d|", status, count);
        std::fflush(stdout);
        char rest[64];
        // Reads the descriptor directly, so it sees just what ListInput left there. Had ListInput
        // taken a larger block, "table.dat" would be missing. The 15 bytes left fit the buffer.
        long n = ::read(0, rest, sizeof rest);
        if (n > 0) std::fwrite(rest, 1, static_cast<std::size_t>(n), stdout);
        std::fflush(stdout);  // the child ends with _exit
      },
      options);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "0 5000|table.dat\nrest\n");
}

TEST(ListInputReport, CountFailuresNameTheConsoleInput) {
  // Blank lines alone do not answer the question, so they lead to end of file, and so does a line
  // of byte 26 although "5" follows it.
  const struct {
    const char* input;
    int status;
    const char* message;
  } cases[] = {
      {"", 24, "end-of-file during read"},
      {"\n \n", 24, "end-of-file during read"},
      {"\x1a\n5\n", 24, "end-of-file during read"},
      {"abc\n", 59, "list-directed I/O syntax error"},
      {"2147483648\n", 64, "input conversion error"},
      {"'12'\n", 64, "input conversion error"},
  };
  for (const auto& c : cases) {
    test::ChildResult r = test::runInChild(
        [] {
          std::int32_t count = 0;
          ListInput(kConsoleInputUnit, count, false);
          std::printf("returned %d\n", count);
        },
        test::withoutTraceback(c.input, true));
    EXPECT_EQ(r.out, "") << c.input;
    EXPECT_EQ(r.err, std::string("lagsys: severe (") + std::to_string(c.status) +
                         "): " + c.message + ", unit -4, file CONIN$\r\r\n")
        << c.input;
    EXPECT_EQ(r.status, c.status) << c.input;
  }
}

}  // namespace
}  // namespace lagsf
