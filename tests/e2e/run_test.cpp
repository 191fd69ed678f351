// The whole program as a user runs it: answers typed on standard input, files
// in a temporary folder, and the exact bytes of standard output, the error
// stream, the table file and the exit status.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/dialogue.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traceback.h"
#include "textio/list_output.h"

namespace lagsf {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::kPrompt1;
using test::kPrompt2;
using test::kPrompt3;
using test::kStart;
using test::TempDir;

// ---------------------------------------------------------------- what the user sees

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

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space for
// their shadow memory, so a program built with either cannot start under an
// address-space limit (ulimit -v).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimitsWork = false;
#else
constexpr bool kAddressSpaceLimitsWork = true;
#endif

std::size_t lines(const std::string& text) {
  std::size_t n = 0;
  for (char c : text)
    n += c == '\n';
  return n;
}

// ---------------------------------------------------------------- the cases

// A run in the folder `dir` with `input` on standard input, its reports
// compared whole (no traceback block).
ChildOptions inFolder(const TempDir& dir, std::string input = {}) {
  ChildOptions o = test::withoutTraceback(std::move(input));
  o.cwd = dir.path();
  return o;
}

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
  ChildOptions o = inFolder(dir, c.answers);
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

// The function addr2line names for `offset` in `module`, or "" when it
// cannot be run.
std::string functionAt(const std::string& module, const std::string& offset) {
  const std::string command = "addr2line -f -C -e '" + module + "' 0x" + offset + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[4096] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  std::string name = got ? line : "";
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

TEST(Run, TracebackRowsOfTheProgramResolveWithAddr2line) {
  // Every row of the program names its file and an offset that addr2line
  // turns back into one of its functions, innermost first: the report
  // routine, the run driver, main. (An unoptimised build shows the report's
  // own helpers above the report routine.)
  if (std::system("addr2line --version >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "addr2line is not installed";
  }
  TempDir dir;
  ChildOptions o;
  o.cwd = dir.path();
  o.input = "missing.dat\n100\n";
  ChildResult r = test::runProgram(test::programPath(), o);
  ASSERT_EQ(r.status, 29);
  const std::string block(test::tracebackOf(r.err));
  ASSERT_EQ(test::tracebackLayoutError(block), "") << test::visible(r.err);
  std::vector<std::string> functions;
  for (std::size_t at = block.find("\r\n") + 2; at < block.size();) {
    const std::size_t end = block.find("\r\n", at);
    const std::string row = block.substr(at, end - at);
    at = end + 2;
    if (row.rfind("lagsf ", 0) != 0) continue;  // a row of a shared library, or the closing lines
    functions.push_back(functionAt(test::programPath(), row.substr(19, 8)));
  }
  std::string seen;
  for (const std::string& f : functions)
    seen += f + "\n";
  auto position = [&](const std::string& name) {
    for (std::size_t i = 0; i < functions.size(); ++i)
      if (functions[i].find(name) != std::string::npos) return static_cast<int>(i);
    return -1;
  };
  for (const std::string& f : functions)
    EXPECT_TRUE(!f.empty() && f.find("??") == std::string::npos) << seen;
  const int report = position("lagsf::reportUnitFailure");
  const int driver = position("lagsf::runAnalysis");
  const int entry = position("main");
  EXPECT_GE(report, 0) << seen;
  EXPECT_LE(report, 2) << seen;
  EXPECT_GT(driver, report) << seen;
  EXPECT_GT(entry, driver) << seen;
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

TEST(Run, ADeviceWordWithoutItsDeviceIsReport42) {
  const std::vector<float> walk = randomWalk(1100, 10);
  struct Case {
    const char* word;
    const char* device;
  };
  const Case cases[] = {
      {"PRN", "/dev/lp0"},  {"prn.txt", "/dev/lp0"}, {"LPT1", "/dev/lp0"},
      {"LPT4", "/dev/lp3"}, {"COM4", "/dev/ttyS3"},
  };
  int tried = 0;
  for (const Case& c : cases) {
    struct stat st;
    if (::stat(c.device, &st) == 0) continue;  // this machine has the device
    SCOPED_TRACE(c.word);
    ++tried;
    TempDir dir;
    dir.write("series.dat", seriesText(walk));
    ChildOptions o = inFolder(dir, answers("1100", c.word));
    ChildResult r = test::runProgram(test::programPath(), o);
    EXPECT_EQ(r.status, 42);
    EXPECT_EQ(r.out, fullDialogue(1100));
    EXPECT_EQ(r.err, std::string("lagsys: severe (42): no such device, unit 8, file ") + c.word +
                         "\r\r\n");
  }
  if (tried == 0) GTEST_SKIP() << "every device exists here";
}

TEST(Run, NonBlockingStandardInputIsWaitedOn) {
  // Standard input in non-blocking mode (left so by another program sharing
  // it) with the answers coming late and in pieces: the program waits for
  // them as it would on a blocking pipe.
  const std::vector<float> walk = randomWalk(1200, 9);
  TempDir dir;
  dir.write("series.dat", seriesText(walk));
  ChildOptions o = inFolder(dir);
  ChildResult r = test::runInChild(
      [] {
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(120);
        ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
        if (::fork() == 0) {
          ::close(ends[0]);
          for (const char* piece : {"series.dat\n", "1200\n", "table.dat\n"}) {
            ::usleep(50000);
            (void)!::write(ends[1], piece, std::strlen(piece));
          }
          ::_exit(0);
        }
        ::dup2(ends[0], 0);
        ::close(ends[0]);
        ::close(ends[1]);
        test::execProgram(test::programPath());
      },
      o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "") << test::visible(r.err);
  EXPECT_EQ(r.out, fullDialogue(1200));
  EXPECT_EQ(dir.read("table.dat"), expectedTable(walk, 1200));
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

TEST(Run, AFileSizeLimitInsideABlockLeavesOnlyWholeTableLines) {
  // The table is written in blocks of whole lines. A file-size limit that
  // falls inside a block (or a line) ends the run with report 38, and the
  // file keeps the whole lines below the limit: the start of the line the
  // limit cut is taken back.
  const std::vector<float> walk = randomWalk(5000, 7);
  const std::string table = expectedTable(walk, 5000);
  ASSERT_EQ(table.size(), 32000u);
  // The limit holds for the captured console and error stream too, so it
  // stays above their few hundred bytes.
  const rlim_t limits[] = {500, 3840, 3841, 5000, 31999};
  for (rlim_t limit : limits) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    TempDir dir;
    dir.write("series.dat", seriesText(walk));
    ChildOptions o = inFolder(dir, answers("5000"));
    const std::string program = test::programPath();
    ChildResult r = test::runInChild(
        [&program, limit] {
          const struct rlimit size = {limit, limit};
          if (::setrlimit(RLIMIT_FSIZE, &size) != 0) ::_exit(120);
          test::execProgram(program);
        },
        o);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 38);
    EXPECT_EQ(r.out, fullDialogue(5000));
    EXPECT_EQ(r.err,
              "lagsys: File too large\r\r\nlagsys: severe (38): error during write, unit 8, file " +
                  dir.file("table.dat") + "\r\r\n");
    EXPECT_EQ(dir.read("table.dat"), table.substr(0, limit / 32 * 32));
  }
}

TEST(Run, AKillAtAnyMomentLeavesNoTableOrOnlyWholeLinesOfIt) {
  // A run killed outright (SIGKILL: no report, no clean-up) at moments spread
  // over a whole run, start-up to exit: the table file is either absent (it
  // is created only once the sums are formed) or holds the first lines of the
  // right table, every line whole. No timing is asserted: the delays only
  // spread the kills over the run.
  const std::vector<float> walk = randomWalk(20000, 13);
  const std::string table = expectedTable(walk, 20000);
  TempDir dir;
  dir.write("series.dat", seriesText(walk));
  dir.write("answers", answers("20000"));
  const std::string program = test::programPath();
  ChildOptions o = inFolder(dir);
  // Starts the program on the answers, read from their file.
  const auto start = [&] {
    return std::make_unique<test::LiveChild>(
        [&] {
          const int in = ::open("answers", O_RDONLY);
          if (in < 0) ::_exit(120);
          ::dup2(in, 0);
          test::execProgram(program);
        },
        o);
  };
  // One whole run first, to know how long a run takes here.
  const auto before = std::chrono::steady_clock::now();
  const ChildResult whole = start()->finish();
  const auto runTime = std::chrono::steady_clock::now() - before;
  ASSERT_EQ(whole.status, 0);
  ASSERT_EQ(dir.read("table.dat"), table);
  constexpr int kKills = 60;
  int killedWithTable = 0;
  for (int i = 0; i < kKills; ++i) {
    std::remove(dir.file("table.dat").c_str());
    const auto child = start();
    std::this_thread::sleep_for(runTime * i / kKills);
    child->signal(SIGKILL);
    const ChildResult r = child->finish();
    if (!dir.exists("table.dat")) continue;
    const std::string got = dir.read("table.dat");
    SCOPED_TRACE("kill " + std::to_string(i) + ": " + std::to_string(got.size()) + " bytes");
    EXPECT_EQ(got.size() % 32, 0u);
    EXPECT_EQ(got, table.substr(0, got.size()));
    killedWithTable += r.signal == SIGKILL ? 1 : 0;
  }
  // Not asserted (it depends on the machine): how many kills met a table.
  std::printf("kills that found a table file: %d of %d\n", killedWithTable, kKills);
}

TEST(Run, ClosedStandardDescriptorsNeverLetTheRunWriteIntoAUsersFile) {
  // A series with a bad value at line 101 of 20,000 lines and a table name:
  // the run ends with a report while the series is open. With a standard
  // descriptor closed at the start, the series would otherwise be given that
  // descriptor and the report or the prompts would be written into it.
  const std::vector<float> walk = randomWalk(20000, 5);
  std::string series = seriesText(std::vector<float>(walk.begin(), walk.begin() + 100));
  series += "abc\n";
  series += seriesText(std::vector<float>(walk.begin() + 101, walk.end()));
  ASSERT_EQ(lines(series), 20000u);
  struct Case {
    int closed;
    int status;
    std::string out;
    std::string err;  // "@DIR@" stands for the folder
  };
  const std::string report59 =
      "lagsys: severe (59): list-directed I/O syntax error, unit 7, file @DIR@/s.dat\r\r\n";
  const Case cases[] = {
      // No answers can be read from a closed standard input: end of the answers.
      {0, 24, kPrompt1, "lagsys: severe (24): end-of-file during read, unit -4, file CONIN$\r\r\n"},
      {1, 59, "", report59},
      {2, 59, kPrompt1 + kPrompt2 + kPrompt3, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("descriptor " + std::to_string(c.closed) + " closed");
    TempDir dir;
    dir.write("s.dat", series);
    dir.write("old.table", "precious\r\n");
    ChildOptions o;
    o.input = "s.dat\n20000\nt.table\n";
    o.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
    const std::string script = "cd '" + dir.path() + "' && exec " + test::programPath() + " " +
                               std::to_string(c.closed) + ">&-";
    ChildResult r = test::runProgram("/bin/sh", o, {"-c", script});
    std::string err = c.err;
    for (std::size_t at; (at = err.find("@DIR@")) != std::string::npos;)
      err.replace(at, 5, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out) << test::visible(r.out);
    EXPECT_EQ(r.err, err) << test::visible(r.err);
    EXPECT_EQ(dir.read("s.dat"), series);
    EXPECT_EQ(dir.read("old.table"), "precious\r\n");
    EXPECT_FALSE(dir.exists("t.table"));
  }
}

TEST(Run, ClosedStandardDescriptorsStillGiveTheWholeTable) {
  // Runs that reach the table with the error stream or the console closed:
  // the series is untouched and the table holds its records and nothing
  // else, also when the run ends at a zero sum with the math error report
  // (which would otherwise be appended to a table given descriptor 2).
  const std::vector<float> walk = randomWalk(1500, 6);
  const std::string series = seriesText(walk);
  struct Case {
    int closed;
    const char* count;
    int status;
  };
  const Case cases[] = {{1, "1500", 0}, {2, "1500", 0}, {1, "1000", 3}, {2, "1000", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("descriptor " + std::to_string(c.closed) + " closed, count " + c.count);
    TempDir dir;
    dir.write("s.dat", series);
    ChildOptions o;
    o.input = std::string("s.dat\n") + c.count + "\nt.table\n";
    o.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
    const std::string script = "cd '" + dir.path() + "' && exec " + test::programPath() + " " +
                               std::to_string(c.closed) + ">&-";
    ChildResult r = test::runProgram("/bin/sh", o, {"-c", script});
    const std::int32_t count = std::stoi(c.count);
    EXPECT_EQ(r.status, c.status) << test::visible(r.err);
    EXPECT_EQ(r.out, c.closed == 1 ? "" : fullDialogue(count));
    EXPECT_EQ(r.err, c.closed == 2 || c.status == 0 ? "" : kSing);
    EXPECT_EQ(dir.read("s.dat"), series);
    EXPECT_EQ(dir.read("t.table"), expectedTable(walk, count));
  }
}

TEST(Run, TheFileSizeLimitEndsTheTableOnAWholeLineWithReport38) {
  // 1,000 bytes hold 31 table lines of 32 bytes and 8 bytes of the 32nd.
  const std::vector<float> walk = randomWalk(5000, 7);
  TempDir dir;
  dir.write("series.dat", seriesText(walk));
  ChildOptions o = inFolder(dir, answers("5000", "T"));
  ChildResult r = test::runProgram("/usr/bin/prlimit", o, {"--fsize=1000", test::programPath()});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 38);
  EXPECT_EQ(r.out, fullDialogue(5000));
  EXPECT_EQ(r.err,
            "lagsys: File too large\r\r\nlagsys: severe (38): error during write, unit 8, file " +
                dir.file("T") + "\r\r\n")
      << test::visible(r.err);
  const std::string full = expectedTable(walk, 5000);
  EXPECT_EQ(dir.read("T"), full.substr(0, 31 * 32));
}

TEST(Run, ARecordPastTheBoundEndsWithReport22) {
  // The record buffer stops at its bound (256 MiB) with report 22 instead of
  // growing until memory runs out: /dev/zero never gives a line feed, and a
  // 300 MiB line of NULs (a sparse file, so it takes no disk) ends past it.
  // The address-space limit keeps a run that ignored the bound from taking
  // the machine's memory.
  struct Case {
    const char* what;
    std::string series;  // the name typed
    std::string file;    // the resolved name in the report
  };
  TempDir dir;
  {
    const std::string path = dir.file("long.dat");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, 300L << 20, SEEK_SET), 0);
    std::fputs("\n5\n", f);
    std::fclose(f);
  }
  const Case cases[] = {
      {"/dev/zero", "/dev/zero", "/dev/zero"},
      {"a 300 MiB line", "long.dat", dir.file("long.dat")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildOptions o = inFolder(dir, c.series + "\n100\ntable.dat\n");
    ChildResult r =
        kAddressSpaceLimitsWork
            ? test::runProgram("/usr/bin/prlimit", o, {"--as=1200000000", test::programPath()})
            : test::runProgram(test::programPath(), o);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 22);
    EXPECT_EQ(r.out, kPrompt1 + kPrompt2 + kPrompt3);
    EXPECT_EQ(r.err,
              "lagsys: severe (22): input record too long, unit 7, file " + c.file + "\r\r\n");
    EXPECT_FALSE(dir.exists("table.dat"));
  }
}

TEST(Run, ShortOfMemoryTheRunGivesTheSameTableOrReport41) {
  // Under an address-space limit the run either forms the same table (the
  // lag sums go on without their extra thread) or ends with report 41; it
  // never aborts. 4,096,000 bytes leave no room for the series buffer,
  // 9,000,000 none for a thread's stack.
  if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "no address-space limit under AddressSanitizer";
  const std::vector<float> walk = randomWalk(5000, 8);
  for (const char* limit : {"--as=4096000", "--as=9000000"}) {
    SCOPED_TRACE(limit);
    TempDir dir;
    dir.write("series.dat", seriesText(walk));
    ChildOptions o = inFolder(dir, answers("5000"));
    ChildResult r = test::runProgram("/usr/bin/prlimit", o, {limit, test::programPath()});
    EXPECT_EQ(r.signal, 0);
    if (r.status == 41) {
      EXPECT_EQ(r.err, "lagsys: severe (41): insufficient virtual memory\r\r\n");
      EXPECT_FALSE(dir.exists("table.dat"));
    } else {
      EXPECT_EQ(r.status, 0) << test::visible(r.err);
      EXPECT_EQ(r.out, fullDialogue(5000));
      EXPECT_EQ(dir.read("table.dat"), expectedTable(walk, 5000));
    }
  }
}

}  // namespace
}  // namespace lagsf
