// The reason line before a report, as the real program writes it: the
// system's text, ended like the report line by CR CR LF (the program ends
// both with CR LF, and the error stream writes every LF as CR LF), while the
// traceback block's lines end in CR LF; and the README and lagsf(1) say
// exactly that.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"

namespace lagsf {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::TempDir;

ChildOptions answers(const TempDir& dir, std::string text, bool traceback = false) {
  ChildOptions o = traceback ? ChildOptions{} : test::withoutTraceback();
  o.input = std::move(text);
  o.cwd = dir.path();
  return o;
}

// lagsf after `prepare` (in the child, before exec): its standard output
// moved to a pipe whose reader is gone or to /dev/full, a file size limit.
ChildResult prepared(const TempDir& dir, const std::string& text,
                     const std::function<bool()>& prepare) {
  return test::runInChild(
      [&] {
        if (!prepare()) ::_exit(126);
        test::execProgram(test::programPath());
      },
      answers(dir, text));
}

bool outputTo(int fd) {
  return fd >= 0 && ::dup2(fd, 1) == 1;
}

TEST(ReasonLine, EachEndsInCrCrLfAsTheReportLineDoes) {
  TempDir dir;
  dir.write("s.dat", [] {
    std::string s;
    for (int i = 0; i < 1500; ++i)
      s += std::to_string(i * i % 1009) + ".5\n";
    return s;
  }());
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0755), 0);
  struct Case {
    std::string reason, report;
    std::function<ChildResult()> run;
  };
  const std::string table = dir.file("t.tab");
  const std::vector<Case> cases = {
      {"Is a directory", "severe (30): open failure, unit 7, file " + dir.file("folder"),
       [&] {
         return test::runProgram(test::programPath(), answers(dir, "folder\n1500\nt.tab\n"));
       }},
      {"Text file busy", "severe (30): open failure, unit 7, file " + test::programPath(),
       [&] {
         return test::runProgram(test::programPath(),
                                 answers(dir, test::programPath() + "\n1500\nt.tab\n"));
       }},
      {"Input/output error", "severe (39): error during read, unit 7, file /proc/self/mem",
       [&] {
         return test::runProgram(test::programPath(),
                                 answers(dir, "/proc/self/mem\n1500\nt.tab\n"));
       }},
      // The limit holds for the captured console and error stream too, and
      // stays above their few hundred bytes; the table's first block of
      // lines passes it.
      {"File too large", "severe (38): error during write, unit 8, file " + table,
       [&] {
         return prepared(dir, "s.dat\n1500\nt.tab\n", [] {
           const struct rlimit size = {500, 500};
           return ::setrlimit(RLIMIT_FSIZE, &size) == 0;
         });
       }},
      {"No space left on device", "severe (38): error during write, unit -1, file CONOUT$",
       [&] {
         return prepared(dir, "s.dat\n1500\nt.tab\n",
                         [] { return outputTo(::open("/dev/full", O_WRONLY)); });
       }},
      {"Broken pipe", "severe (38): error during write, unit -1, file CONOUT$",
       [&] {
         return prepared(dir, "s.dat\n1500\nt.tab\n", [] {
           int ends[2];
           if (::pipe(ends) != 0) return false;
           ::close(ends[0]);  // no reader: the first write fails
           return outputTo(ends[1]);
         });
       }},
  };
  for (const Case& c : cases) {
    ::unlink(table.c_str());
    const ChildResult r = c.run();
    EXPECT_EQ(test::visible(r.err),
              test::visible("lagsys: " + c.reason + "\r\r\nlagsys: " + c.report + "\r\r\n"))
        << c.reason;
  }

  // With the traceback: its lines end in CR LF only.
  const ChildResult traced = test::runProgram(
      test::programPath(), answers(dir, "folder\n1500\nt.tab\n", /*traceback=*/true));
  const std::string head =
      "lagsys: Is a directory\r\r\nlagsys: severe (30): open failure, unit "
      "7, file " +
      dir.file("folder") + "\r\r\n";
  ASSERT_EQ(traced.err.substr(0, head.size()), head);
  const std::string block = traced.err.substr(head.size());
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block.find("\r\r\n"), std::string::npos) << test::visible(block);
  EXPECT_EQ(block.substr(block.size() - 2), "\r\n");
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The two documents say what the bytes above are (words compared with the
// line breaks of each as blanks).
TEST(ReasonLine, TheReadmeAndTheManualPageSayHowItEnds) {
  const std::string said =
      "The program ends the reason line, the report line and the lines of the math error report "
      "with CR LF, and the error stream writes every LF as CR LF: on the error stream these lines "
      "end in CR CR LF, and the lines of the traceback block in CR LF.";
  for (const char* document : {"/README.md", "/man/lagsf.1.in"}) {
    const std::string text = std::regex_replace(readText(std::string(LAGSF_SOURCE_DIR) + document),
                                                std::regex("\n"), " ");
    EXPECT_NE(text.find(said), std::string::npos) << document;
  }
}

}  // namespace
}  // namespace lagsf
