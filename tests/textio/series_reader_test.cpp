// The non-fatal series reader against the program itself: for each file the
// reader's values must be what lagsf loads (its count report and its table
// from the same file), and its failures must carry the line, the report
// number and the report line that lagsf prints for that file.
#include "textio/series_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "textio/list_output.h"

namespace lagsf {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::TempDir;

std::uint32_t bitsOf(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

float fromBits(std::uint32_t b) {
  float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

std::string field(const auto& f) {
  return std::string(f.data(), f.size());
}

// What lagsf prints on standard output for a run that loaded `readCount` points.
std::string dialogue(std::int32_t readCount) {
  return " ENDER INPUT FILENAME  \r\n ENTER THE NUMBER OF POINTS IN THE INPUT FILE \r\n"
         " ENDER OUTPUT FILENAME\r\n NUMBER OF POINTS IN THE INPUT-FILENAME  =" +
         field(formatListInteger(readCount)) + "\r\n *** START CALCULATIONS ***\r\n";
}

const std::string kSing = "\r\r\nrun-time error M6202: MATH\r\r\n- log: SING error\r\r\n";

// The table lagsf writes for `values` over an entered count (positions the
// file did not fill are 0.0), up to the first zero sum; `zero` tells whether
// one came.
std::string tableOf(std::vector<float> values, std::int32_t count, bool& zero) {
  values.resize(static_cast<std::size_t>(count), 0.0f);
  std::string table;
  zero = false;
  for (std::int32_t k = 1; k <= 1000; ++k) {
    float sum = 0.0f;
    for (std::int32_t j = 0; j + k < count; ++j) {
      const auto later = static_cast<std::size_t>(j) + static_cast<std::size_t>(k);
      const double d = static_cast<double>(values[later]) -
                       static_cast<double>(values[static_cast<std::size_t>(j)]);
      sum = static_cast<float>(d * d + static_cast<double>(sum));
    }
    if (sum == 0.0f) {
      zero = true;
      break;
    }
    table += field(formatListReal(static_cast<float>(std::log(static_cast<double>(k))))) +
             field(formatListReal(static_cast<float>(std::log(static_cast<double>(sum))))) + "\r\n";
  }
  return table;
}

// Runs lagsf on `file` (in `dir`) with an entered count and checks that it
// loads what the reader read, or fails as the reader failed.
void expectProgramAgrees(const TempDir& dir, const std::string& file, std::int32_t count,
                         const SeriesRead& read) {
  ChildOptions o;
  o.cwd = dir.path();
  o.input = file + "\n" + std::to_string(count) + "\ntable.dat\n";
  o.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
  const ChildResult r = test::runProgram(test::programPath(), o);
  if (read.error) {
    // lagsf ends with the report (after a reason line, when it gives one);
    // its exit status is the report number.
    const std::string line = read.error->reportLine + "\r\r\n";
    ASSERT_GE(r.err.size(), line.size()) << test::visible(r.err);
    EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line) << test::visible(r.err);
    EXPECT_EQ(r.status, read.error->report);
    EXPECT_FALSE(dir.exists("table.dat"));
    return;
  }
  const std::int32_t taken =
      std::min<std::int32_t>(count, static_cast<std::int32_t>(read.values.size()));
  bool zero = false;
  const std::string table = tableOf(read.values, count, zero);
  EXPECT_EQ(r.out, dialogue(taken)) << test::visible(r.out);
  EXPECT_EQ(r.err, zero ? kSing : "") << test::visible(r.err);
  EXPECT_EQ(r.status, zero ? 3 : 0);
  EXPECT_EQ(dir.read("table.dat"), table);
}

constexpr std::uint32_t kMinusZero = 0x80000000u;
constexpr std::uint32_t kLargest = 0x7F7FFFFFu;
constexpr std::uint32_t kSmallestSubnormal = 0x00000001u;

struct ReaderCase {
  const char* what;
  std::string text;
  std::vector<float> values;  // expected, bit for bit
  std::uint64_t line = 0;     // of the failure; 0 with report 0: none
  std::uint16_t report = 0;
  std::size_t limit = kNoValueLimit;
};

std::string manyLines(int n, const std::string& last) {
  std::string text;
  for (int i = 1; i <= n; ++i)
    text += std::to_string(i % 97) + ".125\n";
  return text + last;
}

std::vector<float> manyValues(int n) {
  std::vector<float> v;
  for (int i = 1; i <= n; ++i)
    v.push_back(static_cast<float>(i % 97) + 0.125f);
  return v;
}

const std::vector<ReaderCase>& readerCases() {
  static const std::vector<ReaderCase> cases = {
      {"one value per line, with and without a last line feed",
       "1.25\n-2\n7.5",
       {1.25f, -2.0f, 7.5f}},
      {"CR LF lines; one CR only is dropped", "1.25\r\n7.5\r\n", {1.25f, 7.5f}},
      {"the rest of a line after its value is dropped",
       "   1.25   7.5\n1.25,7.5\n1.25/\n1.25 abc\n3*2.5\n(1.5,2.5)\n",
       {1.25f, 1.25f, 1.25f, 1.25f, 2.5f, 1.5f}},
      {"blank and empty lines give no point", "\n  \t\n1\n\n\t \n2\n\n\n", {1.0f, 2.0f}},
      {"null values and slashes are points of 0.0",
       "5\n,\n/\n3*\n3* 2.5\n3*,2.5\n6\n",
       {5.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 6.0f}},
      {"number forms",
       "2500\n25e2\n2.5d3\n2.5Q3\n2.5+3\n+.5\n5.\n2.5e\n-0\n",
       {2500.0f, 2500.0f, 2500.0f, 2500.0f, 2500.0f, 0.5f, 5.0f, 2.5f, fromBits(kMinusZero)}},
      {"range ends",
       "3.4028235e38\n1e-50\n1.0e-45\n",
       {fromBits(kLargest), 0.0f, fromBits(kSmallestSubnormal)}},
      {"logical values", "T\n.false.\nTom\n", {-1.0f, 0.0f, -1.0f}},
      {"a line of byte 26 ends the series before later lines",
       "1\n2\n\x1a\n3\nabc\n",
       {1.0f, 2.0f}},
      {"a line of byte 26 with CR LF", "1\r\n\x1a\r\n3\r\n", {1.0f}},
      {"an empty file", "", {}},
      {"blank lines only", "\n \n\t\n", {}},
      {"a word: 59 on its line", "1\n2\n\nabc\n4\n", {1.0f, 2.0f}, 4, 59},
      {"letters after digits: 59", "1.25abc\n", {}, 1, 59},
      {"a line ending in two CRs: 59", "1\n12\r\r\n", {1.0f}, 2, 59},
      {"broken syntax: 59", "5(\n", {}, 1, 59},
      {"a closing parenthesis: 59", "7\n)\n", {7.0f}, 2, 59},
      {"a bad pair tail: 59", "(1.5, 2.5)\n", {}, 1, 59},
      {"overflow: 64", "1\n3.5e38\n", {1.0f}, 2, 64},
      {"a sign after an exponent: 64", "1+2+3\n", {}, 1, 64},
      {"a quoted number: 64", "'1.5'\n", {}, 1, 64},
      {"a repeat count that is no integer: 64", "2.5*3\n", {}, 1, 64},
      {"a quoted string over two lines fails on its last line", "1\n'ab\ncd'\n", {1.0f}, 3, 64},
      {"a pair split over lines fails where its tail breaks", "(1.5\n\n,2.5\n", {}, 3, 59},
      {"line numbers past the first buffer of the file", manyLines(20000, "1e5.3\n"),
       manyValues(20000), 20001, 64},
      {"a limit stops before a bad line", "1\n2\nabc\n", {1.0f, 2.0f}, 0, 0, 2},
      {"a limit counts null values", "1\n,\n2\nabc\n", {1.0f, 0.0f}, 0, 0, 2},
  };
  return cases;
}

TEST(SeriesReader, ReadsWhatTheProgramLoadsAndFailsWhereItFails) {
  TempDir dir;
  for (const ReaderCase& c : readerCases()) {
    SCOPED_TRACE(c.what);
    dir.write("series.dat", c.text);
    const SeriesRead got = readSeriesFile(dir.file("series.dat"), c.limit);
    ASSERT_EQ(got.values.size(), c.values.size());
    for (std::size_t i = 0; i < c.values.size(); ++i) {
      EXPECT_EQ(bitsOf(got.values[i]), bitsOf(c.values[i])) << "value " << i + 1;
    }
    if (c.report == 0) {
      EXPECT_TRUE(got.ok()) << got.error->reportLine;
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error->line, c.line);
      EXPECT_EQ(got.error->report, c.report);
      EXPECT_EQ(got.error->platformError, 0);
    }
    // Enough points for the program to reach the end of the file or the bad
    // line; the positions it does not fill are 0.0 in both.
    const std::size_t enough = std::max<std::size_t>(2000, c.values.size() + 10);
    const auto count = static_cast<std::int32_t>(c.limit == kNoValueLimit ? enough : c.limit);
    expectProgramAgrees(dir, "series.dat", count, got);
    std::remove(dir.file("table.dat").c_str());
  }
}

TEST(SeriesReader, ReportTextsAreTheProgramsOwn) {
  TempDir dir;
  dir.write("run.dat", "1\n2\nx\n");
  const SeriesRead got = readSeriesFile(dir.file("run.dat"));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error->message, "list-directed I/O syntax error");
  EXPECT_EQ(
      got.error->reportLine,
      "lagsys: severe (59): list-directed I/O syntax error, unit 7, file " + dir.file("run.dat"));
  EXPECT_EQ(describeSeriesReadError(*got.error),
            "line 3: list-directed I/O syntax error (lagsf report 59)");
  dir.write("run.dat", "1e39\n");
  EXPECT_EQ(readSeriesFile(dir.file("run.dat")).error->message, "input conversion error");
}

TEST(SeriesReader, OpenFailuresCarryTheProgramsReportAndLineZero) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  struct OpenCase {
    const char* name;
    std::uint16_t report;
    int error;
  } cases[] = {
      {"missing.dat", 29, ENOENT}, {"missing/inside.dat", 29, ENOENT}, {"folder", 30, EISDIR}};
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A relative name is shown absolute, as lagsf shows it.
    ChildResult r = test::runInChild([&] {
      if (::chdir(dir.path().c_str()) != 0) std::_Exit(90);
      const SeriesRead got = readSeriesFile(c.name);
      if (got.ok() || got.error->line != 0 || got.error->report != c.report ||
          got.error->platformError != c.error || !got.values.empty()) {
        std::_Exit(91);
      }
      std::fputs(got.error->reportLine.c_str(), stdout);
      std::fflush(stdout);
    });
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "lagsys: severe (" + std::to_string(c.report) +
                         "): " + (c.report == 29 ? "file not found" : "open failure") +
                         ", unit 7, file " + dir.path() + "/" + c.name);
    SeriesRead got;
    got.error = SeriesReadError{0, c.report, "", r.out, c.error};
    expectProgramAgrees(dir, c.name, 10, got);
  }
}

// A read that fails on the platform's side (an I/O error on a disk) gives
// report 39 for the line that was being read, keeps the values before it,
// and releases the file.
TEST(SeriesReader, AFailedReadIsReport39OnTheLineBeingRead) {
  TempDir dir;
  dir.write("run.dat", "1\n2\n3\n");
  static int calls;
  calls = 0;
  platform::SystemCalls saved = platform::systemCalls();
  platform::systemCalls().read = [](int handle, void* buffer, std::size_t size) -> long {
    // The first read delivers two lines, the second fails.
    if (++calls == 1) {
      std::memcpy(buffer, "1\n2\n", 4);
      return 4;
    }
    (void)handle;
    (void)size;
    return -EIO;
  };
  const SeriesRead got = readSeriesFile(dir.file("run.dat"));
  platform::systemCalls() = saved;
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.values, (std::vector<float>{1.0f, 2.0f}));
  EXPECT_EQ(got.error->line, 3u);
  EXPECT_EQ(got.error->report, 39);
  EXPECT_EQ(got.error->platformError, EIO);
  EXPECT_EQ(got.error->reportLine,
            "lagsys: severe (39): error during read, unit 7, file " + dir.file("run.dat"));
  EXPECT_EQ(describeSeriesReadError(*got.error),
            "line 3: error during read (lagsf report 39: Input/output error)");
}

}  // namespace
}  // namespace lagsf
