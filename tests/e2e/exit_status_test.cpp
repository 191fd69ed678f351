// The exit statuses the manual page and the README promise are the ones the
// program gives: every status in lagsf(1)'s EXIT STATUS section and in the
// README's "When something goes wrong" table comes out of a real run of the
// failure it describes, and the two documents list the same statuses.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/dialogue.h"
#include "tests/support/temp_dir.h"

namespace lagsf {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::TempDir;

// Sanitizer runtimes reserve terabytes of address space, so a program built
// with one cannot start under an address-space limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimitsWork = false;
#else
constexpr bool kAddressSpaceLimitsWork = true;
#endif

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The numbered items (".TP" then ".B N") of the page's EXIT STATUS section.
std::set<int> manPageStatuses() {
  const std::string page = readText(std::string(LAGSF_SOURCE_DIR) + "/man/lagsf.1.in");
  const std::size_t start = page.find(".SH EXIT STATUS");
  const std::size_t end = page.find("\n.SH ", start + 1);
  const std::string section = page.substr(start, end - start);
  std::set<int> statuses;
  const std::regex item("\\.TP\n\\.B ([0-9]+)\n");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), item);
       it != std::sregex_iterator(); ++it)
    statuses.insert(std::stoi((*it)[1]));
  return statuses;
}

// The numbers of the Exit column of the README's table of failures.
std::set<int> readmeStatuses() {
  const std::string readme = readText(std::string(LAGSF_SOURCE_DIR) + "/README.md");
  const std::size_t start = readme.find("\n| Report | Exit |");
  const std::size_t end = readme.find("\n\n", start + 1);
  const std::string table = readme.substr(start, end - start);
  std::set<int> statuses;
  const std::regex row("\n\\|[^|\n]*\\| ([0-9]+) \\|");
  for (auto it = std::sregex_iterator(table.begin(), table.end(), row);
       it != std::sregex_iterator(); ++it)
    statuses.insert(std::stoi((*it)[1]));
  return statuses;
}

std::string stracePath() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

// One way to end a run, and the status it must end with.
struct Failure {
  int status;
  std::string what;
  std::function<ChildResult(const TempDir&)> run;
};

ChildOptions typed(const TempDir& dir, std::string answers) {
  ChildOptions o;
  o.input = std::move(answers);
  o.cwd = dir.path();
  return o;
}

ChildResult answered(const TempDir& dir, std::string answers) {
  return test::runProgram(test::programPath(), typed(dir, std::move(answers)));
}

// A run under `wrapper` (prlimit, strace) with its arguments before lagsf.
ChildResult wrapped(const TempDir& dir, std::string answers, const std::string& wrapper,
                    std::vector<std::string> args) {
  args.push_back(test::programPath());
  return test::runProgram(wrapper, typed(dir, std::move(answers)), args);
}

// Waits at the first question, then sends `signal`.
ChildResult interrupted(const TempDir& dir, int signal) {
  test::LiveChild child(test::programPath(), typed(dir, {}));
  EXPECT_TRUE(child.waitForOutput(test::kPrompt1));
  child.signal(signal);
  return child.finish(true);
}

// The printer device name whose device this machine lacks (LPT1..LPT4 are
// /dev/lp0../dev/lp3), or "" when it has all four.
std::string missingPrinter() {
  for (int i = 0; i < 4; ++i) {
    struct stat st {};
    if (::stat(("/dev/lp" + std::to_string(i)).c_str(), &st) != 0)
      return "LPT" + std::to_string(i + 1);
  }
  return {};
}

TEST(ExitStatus, EveryDocumentedStatusIsWhatTheProgramEndsWith) {
  const std::string strace = stracePath();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (it makes the close fail)";
  const std::set<int> listed = manPageStatuses();
  std::set<int> failing = listed;  // the README's table lists the failures
  failing.erase(0);
  EXPECT_EQ(readmeStatuses(), failing) << "the README's table and lagsf(1) disagree";

  const std::string series = test::seriesOf(1500);
  const std::string printer = missingPrinter();
  const std::vector<Failure> failures = {
      {0, "a whole table", [&](const TempDir& d) { return answered(d, "s.dat\n1500\nt.tab\n"); }},
      {3, "a zero lag sum (a constant series)",
       [&](const TempDir& d) { return answered(d, "flat.dat\n1500\nt.tab\n"); }},
      {9, "a table where nobody may create files",
       [&](const TempDir& d) { return answered(d, "s.dat\n1500\n/sys/lagsf-status.tab\n"); }},
      {10, "a table that exists",
       [&](const TempDir& d) { return answered(d, "s.dat\n1500\nold.tab\n"); }},
      {22, "a series without line ends",
       [&](const TempDir& d) { return answered(d, "/dev/zero\n1500\nt.tab\n"); }},
      {24, "answers that end early", [&](const TempDir& d) { return answered(d, "s.dat\n"); }},
      {28, "a table whose close fails",
       [&](const TempDir& d) {
         return wrapped(d, "s.dat\n1500\nt.tab\n", strace,
                        {"-f", "-qq", "-o", "/dev/null", "-P", d.file("t.tab"), "-e", "trace=close",
                         "-e", "inject=close:error=EIO"});
       }},
      {29, "a series that does not exist",
       [&](const TempDir& d) { return answered(d, "gone.dat\n1500\nt.tab\n"); }},
      {30, "a folder typed as the series",
       [&](const TempDir& d) { return answered(d, "folder\n1500\nt.tab\n"); }},
      {38, "a table past the file size limit",
       [&](const TempDir& d) {
         return wrapped(d, "s.dat\n1500\nt.tab\n", "/usr/bin/prlimit", {"--fsize=100"});
       }},
      {39, "a series whose read fails",
       [&](const TempDir& d) { return answered(d, "/proc/self/mem\n1500\nt.tab\n"); }},
      {41, "too little memory",
       [&](const TempDir& d) {
         // The smallest address space that the program starts in but cannot
         // run in depends on the build: go up until a run ends with 41 or
         // succeeds.
         ChildResult last;
         for (long limit = 1500000; limit <= 8000000; limit += 100000) {
           last = wrapped(d, "s.dat\n1500\nm.tab\n", "/usr/bin/prlimit",
                          {"--as=" + std::to_string(limit)});
           if (last.status == 41 || last.status == 0) break;
         }
         return last;
       }},
      {42, "a printer that is not there",
       [&](const TempDir& d) { return answered(d, "s.dat\n1500\n" + printer + "\n"); }},
      {43, "a typed name with a NUL byte",
       [&](const TempDir& d) {
         return answered(d, std::string("s.dat\n1500\nta\0ble.tab\n", 21));
       }},
      {59, "a value that is not a number",
       [&](const TempDir& d) { return answered(d, "bad.dat\n1500\nt.tab\n"); }},
      {64, "a value past single precision",
       [&](const TempDir& d) { return answered(d, "huge.dat\n1500\nt.tab\n"); }},
      {161, "a count above 50,000",
       [&](const TempDir& d) { return answered(d, "s.dat\n50001\n"); }},
      {130, "Ctrl-C", [&](const TempDir& d) { return interrupted(d, SIGINT); }},
      {1, "Ctrl-\\", [&](const TempDir& d) { return interrupted(d, SIGQUIT); }},
      {2, "a hang-up", [&](const TempDir& d) { return interrupted(d, SIGHUP); }},
  };

  std::set<int> seen;
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    if (f.status == 41 && !kAddressSpaceLimitsWork) continue;
    if (f.status == 42 && printer.empty()) continue;
    TempDir dir;
    dir.write("s.dat", series);
    dir.write("flat.dat", [] {
      std::string flat;
      for (int i = 0; i < 1500; ++i)
        flat += "1.5\n";
      return flat;
    }());
    dir.write("bad.dat", "1\n2\nabc\n" + series);
    dir.write("huge.dat", "1\n2\n4e38\n" + series);
    dir.write("old.tab", "kept\n");
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
    const ChildResult r = f.run(dir);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, f.status) << r.err;
    EXPECT_EQ(listed.count(f.status), 1u) << "status " << f.status << " is not in lagsf(1)";
    seen.insert(r.status);
  }
  // Every listed status was met (the ones this machine cannot make aside).
  std::set<int> expected = listed;
  if (!kAddressSpaceLimitsWork) expected.erase(41);
  if (printer.empty()) expected.erase(42);
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace lagsf
