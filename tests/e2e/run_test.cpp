// The whole program as a user runs it: answers typed on standard input, files
// in a temporary folder, and the exact bytes of standard output, the error
// stream, the table file and the exit status.
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traceback.h"
#include "textio/list_output.h"

namespace lagsf {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::TempDir;

// ---------------------------------------------------------------- what the user sees

const std::string kPrompt1 = " ENDER INPUT FILENAME  \r\n";
const std::string kPrompt2 = " ENTER THE NUMBER OF POINTS IN THE INPUT FILE \r\n";
const std::string kPrompt3 = " ENDER OUTPUT FILENAME\r\n";
const std::string kStart = " *** START CALCULATIONS ***\r\n";
const std::string kSing = "\r\r\nrun-time error M6202: MATH\r\r\n- log: SING error\r\r\n";

std::string countReport(std::int32_t n) {
  auto field = formatListInteger(n);
  return " NUMBER OF POINTS IN THE INPUT-FILENAME  =" + std::string(field.data(), field.size()) +
         "\r\n";
}

std::string fullDialogue(std::int32_t readCount) {
  return kPrompt1 + kPrompt2 + kPrompt3 + countReport(readCount) + kStart;
}

// ---------------------------------------------------------------- series and expected tables

// Values with at most three decimals of eighths: exact in binary and in
// decimal, so the file's text stands for exactly the float the program keeps.
std::vector<float> randomWalk(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> step(-40, 40);
  std::vector<float> values;
  int level = 0;
  for (std::size_t i = 0; i < n; ++i) {
    level += step(rng);
    values.push_back(static_cast<float>(level) / 8.0f);
  }
  return values;
}

std::string seriesText(const std::vector<float>& values, const char* lineEnd = "\n") {
  std::string text;
  char buffer[64];
  for (float v : values) {
    std::snprintf(buffer, sizeof buffer, "%.3f%s", static_cast<double>(v), lineEnd);
    text += buffer;
  }
  return text;
}

// The table the program must write for the first `count` points (positions
// the file did not fill are 0.0): sums by the plain rule, one record per lag
// up to the first zero sum.
std::string expectedTable(std::vector<float> values, std::int32_t count) {
  if (count > 0) values.resize(static_cast<std::size_t>(count), 0.0f);
  std::string table;
  for (std::int32_t k = 1; k <= 1000; ++k) {
    float sum = 0.0f;
    for (std::int32_t j = 1; j <= count - k; ++j) {
      double d = static_cast<double>(values[static_cast<std::size_t>(j + k - 1)]) -
                 static_cast<double>(values[static_cast<std::size_t>(j - 1)]);
      double p = d * d;
      sum = static_cast<float>(p + static_cast<double>(sum));
    }
    if (sum == 0.0f) break;
    auto a = formatListReal(static_cast<float>(std::log(static_cast<double>(k))));
    auto b = formatListReal(static_cast<float>(std::log(static_cast<double>(sum))));
    table += std::string(a.data(), a.size()) + std::string(b.data(), b.size()) + "\r\n";
  }
  return table;
}

std::size_t lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

// ---------------------------------------------------------------- the cases

struct RunCase {
  std::string what;
  std::string series;  // content of series.dat ("" with noSeriesFile: none)
  bool noSeriesFile = false;
  std::string answers;                  // typed on standard input
  std::optional<std::string> oldTable;  // an existing table.dat
  std::string out;
  std::string err;
  int status = 0;
  std::optional<std::string> table;  // expected table.dat, or nothing: must not exist
};

std::string answers(const std::string& count, const char* table = "table.dat") {
  return "series.dat\n" + count + "\n" + table + "\n";
}

void runCase(const RunCase& c) {
  SCOPED_TRACE(c.what);
  TempDir dir;
  if (!c.noSeriesFile) dir.write("series.dat", c.series);
  if (c.oldTable) dir.write("table.dat", *c.oldTable);
  ChildOptions o;
  o.cwd = dir.path();
  o.input = c.answers;
  o.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
  ChildResult r = test::runProgram(test::programPath(), o);
  // Reports name the absolute file name, which holds the temporary folder.
  std::string err = c.err;
  for (std::size_t at; (at = err.find("@DIR@")) != std::string::npos;) {
    err.replace(at, 5, dir.path());
  }
  EXPECT_EQ(r.out, c.out) << test::visible(r.out);
  EXPECT_EQ(r.err, err) << test::visible(r.err);
  EXPECT_EQ(r.status, c.status);
  if (c.table) {
    ASSERT_TRUE(dir.exists("table.dat"));
    std::string table = dir.read("table.dat");
    EXPECT_EQ(lines(table), lines(*c.table));
    EXPECT_EQ(table, *c.table);
  } else {
    EXPECT_FALSE(dir.exists("table.dat"));
  }
  if (!c.noSeriesFile) {
    EXPECT_EQ(dir.read("series.dat"), c.series);  // never touched
  }
}

TEST(Run, DialogueTableAndStatus) {
  const std::vector<float> walk = randomWalk(5000, 1);
  const std::string walkText = seriesText(walk);
  const std::vector<float> walk1200 = randomWalk(1200, 2);
  std::vector<float> period7;
  period7.reserve(1500);
  for (int i = 0; i < 1500; ++i)
    period7.push_back(static_cast<float>((i * 3) % 7) - 2.5f);
  const std::string bad = "1.5\n2.5\n3.5\n";

  std::vector<RunCase> cases = {
      {"a 5,000-point run",
       walkText,
       false,
       answers("5000"),
       {},
       fullDialogue(5000),
       "",
       0,
       expectedTable(walk, 5000)},
      {"a missing series file",
       "",
       true,
       answers("5000"),
       {},
       kPrompt1 + kPrompt2,
       "lagsys: severe (29): file not found, unit 7, file @DIR@/series.dat\r\r\n",
       29,
       {}},
      {"an existing table file", walkText, false, answers("5000"), "precious\r\n",
       fullDialogue(5000),
       "lagsys: severe (10): cannot overwrite existing file, unit 8, file @DIR@/table.dat\r\r\n",
       10, "precious\r\n"},
      {"count 0", walkText, false, answers("0"), {}, fullDialogue(0), kSing, 3, ""},
      {"count -3", walkText, false, answers("-3"), {}, fullDialogue(-3), kSing, 3, ""},
      {"count 1", walkText, false, answers("1"), {}, fullDialogue(1), kSing, 3, ""},
      {"count 501",
       walkText,
       false,
       answers("501"),
       {},
       fullDialogue(501),
       kSing,
       3,
       expectedTable(walk, 501)},
      {"count 1000",
       walkText,
       false,
       answers("1000"),
       {},
       fullDialogue(1000),
       kSing,
       3,
       expectedTable(walk, 1000)},
      {"count 1001",
       walkText,
       false,
       answers("1001"),
       {},
       fullDialogue(1001),
       "",
       0,
       expectedTable(walk, 1001)},
      {"a count above 50,000",
       walkText,
       false,
       answers("50001"),
       {},
       kPrompt1 + kPrompt2,
       "lagsys: severe (161): Program Exception - array bounds exceeded\r\r\n",
       161,
       {}},
      {"a count above 50,000 for a missing file",
       "",
       true,
       answers("2147483647"),
       {},
       kPrompt1 + kPrompt2,
       "lagsys: severe (161): Program Exception - array bounds exceeded\r\r\n",
       161,
       {}},
      {"a file shorter than the count",
       seriesText(walk1200),
       false,
       answers("1500"),
       {},
       fullDialogue(1200),
       "",
       0,
       expectedTable(walk1200, 1500)},
      {"a file longer than the count",
       walkText,
       false,
       answers("1200"),
       {},
       fullDialogue(1200),
       "",
       0,
       expectedTable(walk, 1200)},
      {"a word in the middle of the series",
       bad + "abc\n4.5\n",
       false,
       answers("10"),
       {},
       kPrompt1 + kPrompt2 + kPrompt3,
       "lagsys: severe (59): list-directed I/O syntax error, unit 7, file @DIR@/series.dat\r\r\n",
       59,
       {}},
      {"an overflowing value in the middle",
       bad + "4e38\n4.5\n",
       false,
       answers("10"),
       {},
       kPrompt1 + kPrompt2 + kPrompt3,
       "lagsys: severe (64): input conversion error, unit 7, file @DIR@/series.dat\r\r\n",
       64,
       {}},
      {"answers in a CR LF file",
       walkText,
       false,
       "series.dat\r\n5000\r\ntable.dat\r\n",
       {},
       fullDialogue(5000),
       "",
       0,
       expectedTable(walk, 5000)},
      {"a series file with CR LF lines",
       seriesText(walk1200, "\r\n"),
       false,
       answers("1200"),
       {},
       fullDialogue(1200),
       "",
       0,
       expectedTable(walk1200, 1200)},
      {"a series of exact period 7",
       seriesText(period7),
       false,
       answers("1500"),
       {},
       fullDialogue(1500),
       kSing,
       3,
       expectedTable(period7, 1500)},
      {"NUL as the table name",
       walkText,
       false,
       answers("5000", "NUL"),
       {},
       fullDialogue(5000),
       "",
       0,
       {}},
      {"CON as the table name",
       walkText,
       false,
       answers("5000", "CON"),
       {},
       fullDialogue(5000) + expectedTable(walk, 5000),
       "",
       0,
       {}},
      {"con.txt as the table name",
       walkText,
       false,
       answers("5000", "con.txt"),
       {},
       fullDialogue(5000) + expectedTable(walk, 5000),
       "",
       0,
       {}},
  };
  for (const RunCase& c : cases)
    runCase(c);
}

TEST(Run, MissingSeriesFileReportCarriesTheTraceback) {
  TempDir dir;
  ChildOptions o;
  o.cwd = dir.path();
  o.input = "missing.dat\n100\n";
  ChildResult r = test::runProgram(test::programPath(), o);
  EXPECT_EQ(r.status, 29);
  EXPECT_EQ(r.out, kPrompt1 + kPrompt2);
  EXPECT_EQ(test::beforeTraceback(r.err), "lagsys: severe (29): file not found, unit 7, file " +
                                              dir.file("missing.dat") + "\r\r\n");
  EXPECT_EQ(test::tracebackLayoutError(test::tracebackOf(r.err)), "") << test::visible(r.err);
  EXPECT_NE(r.err.find("\r\nlagsf            "), std::string::npos) << test::visible(r.err);
}

TEST(Run, SumsThatOverflowShowInfinity) {
  // Lag 1 of 1E+20, -1E+20 squares to about 4E+40, which stores as +Infinity.
  TempDir dir;
  dir.write("series.dat", "1E+20\n-1E+20\n");
  ChildOptions o;
  o.cwd = dir.path();
  o.input = answers("2");
  o.env = {{"LAG_DISABLE_STACK_TRACE", "1"}};
  ChildResult r = test::runProgram(test::programPath(), o);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, kSing);
  EXPECT_EQ(dir.read("table.dat"), "  0.0000000E+00 Infinity      \r\n");
}

TEST(Run, EndOfAnswersIsReport24OnTheConsoleInputUnit) {
  struct Case {
    const char* input;
    std::string out;
  };
  const Case cases[] = {
      {"", kPrompt1},
      {"series.dat\n", kPrompt1 + kPrompt2},
      {"series.dat\n\n\n", kPrompt1 + kPrompt2},
      {"series.dat\n10\n", kPrompt1 + kPrompt2 + kPrompt3},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("series.dat", "1\n2\n");
    ChildOptions o;
    o.cwd = dir.path();
    o.input = c.input;
    o.inputIsPipe = true;
    o.env = {{"LAG_DISABLE_STACK_TRACE", "1"}};
    ChildResult r = test::runProgram(test::programPath(), o);
    EXPECT_EQ(r.status, 24) << c.input;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "lagsys: severe (24): end-of-file during read, unit -4, file CONIN$\r\r\n");
  }
}

TEST(Run, BadCountAnswersAreReportedOnTheConsoleInputUnit) {
  struct Case {
    const char* count;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"abc", 59, "list-directed I/O syntax error"},
      {"2147483648", 64, "input conversion error"},
      {"'12'", 64, "input conversion error"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("series.dat", "1\n2\n");
    ChildOptions o;
    o.cwd = dir.path();
    o.input = answers(c.count);
    o.env = {{"LAG_DISABLE_STACK_TRACE", "1"}};
    ChildResult r = test::runProgram(test::programPath(), o);
    EXPECT_EQ(r.status, c.status) << c.count;
    EXPECT_EQ(r.out, kPrompt1 + kPrompt2);
    EXPECT_EQ(r.err, std::string("lagsys: severe (") + std::to_string(c.status) +
                         "): " + c.message + ", unit -4, file CONIN$\r\r\n");
  }
}

TEST(Run, CountLineWithMoreTextAndRealCounts) {
  // "5000 out.dat" gives 5000 and the table name comes from the next line;
  // 1200.9 gives 1200; an empty answer line is no answer.
  const std::vector<float> walk = randomWalk(1300, 3);
  struct Case {
    std::string input;
    std::int32_t count;
  };
  const Case cases[] = {
      {"series.dat\n1200 out.dat\ntable.dat\n", 1200},
      {"series.dat\n1200.9\ntable.dat\n", 1200},
      {"series.dat\n\n   \n1200\ntable.dat\n", 1200},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("series.dat", seriesText(walk));
    ChildOptions o;
    o.cwd = dir.path();
    o.input = c.input;
    ChildResult r = test::runProgram(test::programPath(), o);
    EXPECT_EQ(r.status, 0) << test::visible(r.err);
    EXPECT_EQ(r.out, fullDialogue(c.count));
    EXPECT_FALSE(dir.exists("out.dat"));
    EXPECT_EQ(dir.read("table.dat"), expectedTable(walk, c.count));
  }
}

TEST(Run, PipedAnswersLeaveTheRestOfStandardInputUnread) {
  // The program takes only the lines it needs: a script can feed further
  // input to the next command through the same stream.
  TempDir dir;
  dir.write("series.dat", seriesText(randomWalk(1100, 4)));
  std::string script =
      "cd '" + dir.path() + "' && " + test::programPath() + " >/dev/null 2>&1; cat > rest.txt";
  ChildOptions o;
  o.input = "series.dat\n1100\ntable.dat\nleft for the next command\n";
  o.inputIsPipe = true;
  ChildResult r = test::runProgram("/bin/sh", o, {"-c", script});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read("rest.txt"), "left for the next command\n");
}

}  // namespace
}  // namespace lagsf
