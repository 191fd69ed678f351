// Signals as a user's surroundings send them: a signal the program was started
// with ignored (nohup, a shell's background job) stays ignored; a console
// signal in the first moments after exec, before the interrupt thread exists,
// still gets its report; and SIGTERM (kill, timeout, a shut-down) leaves the
// table with every line already made, whole.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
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
using test::kCounted1500;
using test::kPrompt1;
using test::kPrompt2;
using test::kPrompt3;
using test::kStart;
using test::LiveChild;
using test::seriesOf;
using test::TempDir;

const std::string kDialogue = kPrompt1 + kPrompt2 + kPrompt3 + kCounted1500 + kStart;

ChildOptions options(const TempDir& dir, std::string answers = {}) {
  ChildOptions o = test::withoutTraceback(std::move(answers));
  o.cwd = dir.path();
  return o;
}

std::string report200(const char* event) {
  return std::string("lagsys: error (200): program aborting due to ") + event + " event\r\r\n";
}

// ---------------------------------------------------------------- started ignored

TEST(StartedIgnored, ASignalIgnoredAtStartStaysIgnoredAndTheRunFinishes) {
  // As under `nohup` (SIGHUP) or in a background job (SIGINT, SIGQUIT): the
  // signal comes while the program waits for its first answer, and the run
  // goes on to its normal end.
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    SCOPED_TRACE(::strsignal(signal));
    TempDir dir;
    dir.write("s.dat", seriesOf(1500));
    ChildOptions o = options(dir);
    o.ignoredSignals = {signal};
    LiveChild child(test::programPath(), o);
    ASSERT_TRUE(child.waitForOutput(kPrompt1));
    ASSERT_TRUE(test::waitUntilWaitingIn(child.pid(), test::kSyscallRead));
    child.signal(signal);  // dropped at once: an ignored, unblocked signal is never pending
    child.send("s.dat\n1500\nt.tab\n");
    ASSERT_TRUE(test::endsWithin(child));
    ChildResult r = child.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "") << test::visible(r.err);
    EXPECT_EQ(r.out, kDialogue) << test::visible(r.out);
    EXPECT_EQ(dir.read("t.tab").size(), 1000u * 32u);
  }
}

TEST(StartedIgnored, TheOtherConsoleSignalsAreStillTaken) {
  // nohup ignores SIGHUP only: Ctrl-C still gets its report.
  TempDir dir;
  ChildOptions o = options(dir);
  o.ignoredSignals = {SIGHUP};
  LiveChild child(test::programPath(), o);
  ASSERT_TRUE(child.waitForOutput(kPrompt1));
  ASSERT_TRUE(test::waitUntilWaitingIn(child.pid(), test::kSyscallRead));
  child.signal(SIGHUP);
  child.signal(SIGINT);
  ASSERT_TRUE(test::endsWithin(child));
  ChildResult r = child.finish();
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.err, report200("control-C"));
}

// ---------------------------------------------------------------- before main

TEST(BeforeMain, AConsoleSignalBeforeTheInterruptThreadExistsGetsItsReport) {
  // The test hook holds the start, before main, after the signals are held
  // back, until a signal is pending; the signal is sent there. Without the
  // holding back at the very start the signal's default action would end the
  // process there, with no report.
  struct Case {
    int signal;
    std::string err;
    int status;
    int endedBy;  // the signal that ends the process, or 0
  };
  const Case cases[] = {
      {SIGINT, report200("control-C"), 130, 0},
      {SIGQUIT, report200("control-BREAK"), 1, 0},
      {SIGHUP, report200("window-CLOSE"), 2, 0},
      {SIGTERM, "", -1, SIGTERM},  // a shut-down: no report, ended as SIGTERM ends a process
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::strsignal(c.signal));
    TempDir dir;
    ChildOptions o = options(dir);
    o.env.emplace_back("LAGSF_TEST_START_PAUSE_MS", "20000");
    LiveChild child(test::programPath(), o);
    ASSERT_TRUE(test::waitUntilWaitingIn(child.pid(), test::kSyscallClockNanosleep));
    child.signal(c.signal);
    ASSERT_TRUE(test::endsWithin(child));
    ChildResult r = child.finish(true);
    EXPECT_EQ(r.signal, c.endedBy);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err) << test::visible(r.err);
    // The first prompt may or may not be out before the interrupt thread
    // ends the run; nothing else is.
    EXPECT_TRUE(r.out.empty() || r.out == kPrompt1) << test::visible(r.out);
  }
}

// ---------------------------------------------------------------- SIGTERM

std::string stracePath() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace", "/usr/local/bin/strace"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return {};
}

TEST(Shutdown, SigtermKeepsEveryTableLineAlreadyMadeWholeAndMakesNoReport) {
  // strace holds the first write of the table file (its first block of 120
  // lines) for two seconds after the write is made; SIGTERM comes then. The
  // main thread goes on holding lines when the write returns; the run must
  // end with those lines in the file, whole, and no report. Before, SIGTERM
  // ended the process at once and the table stopped at the 120 lines.
  const std::string strace = stracePath();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  dir.write("s.dat", seriesOf(1500));
  ChildResult whole = test::runProgram(test::programPath(), options(dir, "s.dat\n1500\nall.tab\n"));
  ASSERT_EQ(whole.status, 0);
  const std::string full = dir.read("all.tab");
  ASSERT_EQ(full.size(), 1000u * 32u);

  const std::string table = dir.file("t.tab");
  LiveChild traced(strace, options(dir, "s.dat\n1500\nt.tab\n"),
                   {"-f", "-qq", "-o", "/dev/null", "-P", table, "-e", "trace=write", "-e",
                    "inject=write:delay_exit=2000000:when=1", test::programPath()});
  // The first block is in the file: the write is being held.
  bool blockWritten = false;
  for (int i = 0; i < 4000 && !blockWritten; ++i) {
    struct stat st {};
    blockWritten = ::stat(table.c_str(), &st) == 0 && st.st_size >= 3840;
    if (!blockWritten) ::usleep(5000);
  }
  ASSERT_TRUE(blockWritten);
  // The program is strace's one child.
  std::string children = test::readFile("/proc/" + std::to_string(traced.pid()) + "/task/" +
                                        std::to_string(traced.pid()) + "/children");
  const pid_t program = static_cast<pid_t>(std::stol(children));
  ASSERT_EQ(::kill(program, SIGTERM), 0);
  ASSERT_TRUE(test::endsWithin(traced));
  ChildResult r = traced.finish();
  const std::string got = dir.read("t.tab");
  EXPECT_EQ(r.err, "") << test::visible(r.err);
  EXPECT_EQ(got.size() % 32, 0u);
  EXPECT_EQ(got, full.substr(0, got.size()));
  if (r.signal == SIGTERM) {
    // Ended by the signal: the lines held when it came are in the file too.
    EXPECT_GT(got.size(), 3840u) << "the held table lines were lost";
  } else {
    // The main thread finished the table before the signal was taken.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(got, full);
  }
}

}  // namespace
}  // namespace lagsf
