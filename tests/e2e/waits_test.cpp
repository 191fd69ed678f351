// Runs that wait for another process: a series that is a FIFO or a pipe ends
// when its writer does, and Ctrl-C ends a run at once (status 130, one report)
// while it waits for a FIFO to be opened or for a pipe nobody reads.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/dialogue.h"
#include "tests/support/temp_dir.h"

namespace lagsf {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::kPrompt1;
using test::kPrompt2;
using test::LiveChild;
using test::seriesOf;
using test::TempDir;

const std::string kInterrupt = "lagsys: error (200): program aborting due to control-C event\r\r\n";

using test::endsWithin;
using test::waitUntilWaitingIn;

ChildOptions options(const TempDir& dir, std::string answers = {}) {
  ChildOptions o;
  o.cwd = dir.path();
  o.input = std::move(answers);
  o.env = {{"LAG_DISABLE_STACK_TRACE", "yes"}};
  return o;
}

void execProgramWithStdoutOn(int fd) {
  ::dup2(fd, 1);
  test::execProgram(test::programPath());
}

// ---------------------------------------------------------------- series that end with their
// writer

TEST(SeriesStream, AFifoEndsWhenItsWriterCloses) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("s.fifo").c_str(), 0600), 0);
  LiveChild child(test::programPath(), options(dir, "s.fifo\n1500\nt.table\n"));
  {
    // Fewer values than the count: only the end of file ends the loading.
    std::ofstream writer(dir.file("s.fifo"));
    writer << seriesOf(1200);
  }
  ASSERT_TRUE(endsWithin(child)) << "the run waited for ever on its own FIFO";
  ChildResult r = child.finish();
  EXPECT_EQ(r.status, 0) << test::visible(r.err);
  EXPECT_NE(r.out.find("NUMBER OF POINTS IN THE INPUT-FILENAME  =        1200\r\n"),
            std::string::npos)
      << test::visible(r.out);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5);
  EXPECT_TRUE(dir.exists("t.table"));
}

TEST(SeriesStream, APipeNamedByDevFdEndsWhenItsWriterCloses) {
  TempDir dir;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  LiveChild child(
      [&] {
        ::close(ends[1]);
        ::dup2(ends[0], 5);
        execProgramWithStdoutOn(1);
      },
      options(dir, "/dev/fd/5\n1500\nt.table\n"));
  ::close(ends[0]);
  const std::string series = seriesOf(1200);
  ASSERT_EQ(::write(ends[1], series.data(), series.size()), static_cast<ssize_t>(series.size()));
  ::close(ends[1]);
  ASSERT_TRUE(endsWithin(child)) << "the run waited for ever on its own pipe";
  ChildResult r = child.finish();
  EXPECT_EQ(r.status, 0) << test::visible(r.err);
  EXPECT_NE(r.out.find("=        1200\r\n"), std::string::npos) << test::visible(r.out);
}

// ---------------------------------------------------------------- Ctrl-C while the run waits

TEST(InterruptWhileWaiting, ASeriesFifoThatNobodyWritesTo) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("s.fifo").c_str(), 0600), 0);
  LiveChild child(test::programPath(), options(dir, "s.fifo\n1500\n"));
  ASSERT_TRUE(waitUntilWaitingIn(child.pid(), test::kSyscallOpenAt));
  child.signal(SIGINT);
  ASSERT_TRUE(endsWithin(child));
  ChildResult r = child.finish();
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.out, kPrompt1 + kPrompt2);
  EXPECT_EQ(r.err, kInterrupt);
}

TEST(InterruptWhileWaiting, ConsoleUnitsRedirectedToFifosThatNobodyOpens) {
  struct Case {
    const char* variable;
    std::string out;
  };
  const Case cases[] = {
      {"LAG_PRINT", ""},       // waits at the first prompt
      {"LAG_READ", kPrompt1},  // waits at the first answer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("console.fifo").c_str(), 0600), 0);
    ChildOptions o = options(dir);
    o.env.emplace_back(c.variable, dir.file("console.fifo"));
    LiveChild child(test::programPath(), o);
    ASSERT_TRUE(waitUntilWaitingIn(child.pid(), test::kSyscallOpenAt));
    child.signal(SIGINT);
    ASSERT_TRUE(endsWithin(child));
    ChildResult r = child.finish();
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, kInterrupt);
  }
}

TEST(InterruptWhileWaiting, TheTableOnTheConsoleIntoAPipeNobodyReads) {
  TempDir dir;
  dir.write("s.dat", seriesOf(1500));
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_GE(::fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);  // full after about 120 table lines
  LiveChild child(
      [&] {
        ::close(ends[0]);
        execProgramWithStdoutOn(ends[1]);
      },
      options(dir, "s.dat\n1500\nCON\n"));
  ::close(ends[1]);
  ASSERT_TRUE(waitUntilWaitingIn(child.pid(), test::kSyscallWrite));
  int held = 0;
  ::ioctl(ends[0], FIONREAD, &held);
  // The pipe holds the dialogue and the first block of table lines; the next
  // block (written whole or not at all) waits for a reader.
  EXPECT_GT(held, 2048);
  child.signal(SIGINT);
  ASSERT_TRUE(endsWithin(child));
  ChildResult r = child.finish();
  ::close(ends[0]);
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.err, kInterrupt);
}

TEST(InterruptWhileWaiting, ShortOfMemoryCtrlCStillGivesItsReport) {
  // 9,000,000 bytes of address space leave no room for a default 8 MiB
  // thread stack; the interrupt thread must still be had.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory cannot start under an address-space limit";
#endif
  TempDir dir;
  LiveChild child(
      [] {
        const rlimit tight{9000000, 9000000};
        ::setrlimit(RLIMIT_AS, &tight);
        execProgramWithStdoutOn(1);
      },
      options(dir));
  ASSERT_TRUE(child.waitForOutput(kPrompt1));
  ASSERT_TRUE(waitUntilWaitingIn(child.pid(), test::kSyscallRead));
  child.signal(SIGINT);
  ASSERT_TRUE(endsWithin(child));
  ChildResult r = child.finish();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.out, kPrompt1);
  EXPECT_EQ(r.err, kInterrupt);
}

TEST(InterruptWhileWaiting, AnInterruptAndTheEndOfTheAnswersAtOnceGiveOneReport) {
  // The interrupt comes and the answers end at the same moment: the
  // interrupt report wins, alone (no report 24 before or after it).
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    TempDir dir;
    LiveChild child(test::programPath(), options(dir));
    ASSERT_TRUE(child.waitForOutput(kPrompt1));
    ASSERT_TRUE(waitUntilWaitingIn(child.pid(), test::kSyscallRead));
    child.signal(SIGINT);
    child.closeInput();
    ASSERT_TRUE(endsWithin(child));
    ChildResult r = child.finish();
    EXPECT_EQ(r.status, 130);
    EXPECT_EQ(r.out, kPrompt1);
    EXPECT_EQ(r.err, kInterrupt);
  }
}

// ---------------------------------------------------------------- reports never wait for a reader

TEST(ReportTargets, FifosThatNobodyReadsArePassedOver) {
  // The report goes to the error stream as usual and the run ends with it.
  for (const char* variable : {"LAG_DIAGNOSTIC_LOG_FILE", "LAGT0"}) {
    SCOPED_TRACE(variable);
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("log.fifo").c_str(), 0600), 0);
    ChildOptions o = options(dir, "missing.dat\n100\n");
    o.env.emplace_back(variable, dir.file("log.fifo"));
    LiveChild child(test::programPath(), o);
    ASSERT_TRUE(endsWithin(child)) << "the report waited for a reader";
    ChildResult r = child.finish();
    EXPECT_EQ(r.status, 29);
    EXPECT_EQ(r.out, kPrompt1 + kPrompt2);
    EXPECT_EQ(r.err, "lagsys: severe (29): file not found, unit 7, file " +
                         dir.file("missing.dat") + "\r\r\n");
  }
}

// A pipe of one page, filled to the brim, whose reading end the test keeps
// open and never reads: a blocking write to it waits for ever.
struct FullPipe {
  int read = -1;
  int write = -1;
  FullPipe() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK) != 0) return;
    read = ends[0];
    write = ends[1];
    fill(write);
  }
  ~FullPipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  // Shrinks the pipe behind `fd` to one page and writes until it takes no more.
  static void fill(int fd) {
    ::fcntl(fd, F_SETPIPE_SZ, 4096);
    const std::string chunk(512, 'x');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
  }
};

TEST(ReportTargets, AFifoHeldOpenButNeverReadTakesWhatFitsAndTheRunEnds) {
  // The reader is there (the test holds the FIFO open) but never reads, and
  // the FIFO is full: the report is dropped there, not waited on.
  struct Case {
    const char* variable;
    bool onTheErrorStream;  // LAGT0 moves the error stream itself onto the FIFO
  };
  for (const Case& c : {Case{"LAG_DIAGNOSTIC_LOG_FILE", true}, Case{"LAGT0", false}}) {
    SCOPED_TRACE(c.variable);
    TempDir dir;
    const std::string fifo = dir.file("log.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    FullPipe::fill(held);
    ChildOptions o = options(dir, "missing.dat\n100\n");
    o.env.emplace_back(c.variable, fifo);
    LiveChild child(test::programPath(), o);
    const bool ended = endsWithin(child);
    ::close(held);
    ASSERT_TRUE(ended) << "the report waited for the FIFO's reader";
    ChildResult r = child.finish();
    EXPECT_EQ(r.status, 29);
    EXPECT_EQ(r.out, kPrompt1 + kPrompt2);
    const std::string report =
        "lagsys: severe (29): file not found, unit 7, file " + dir.file("missing.dat") + "\r\r\n";
    EXPECT_EQ(r.err, c.onTheErrorStream ? report : "");
  }
}

TEST(ReportTargets, AFullErrorStreamPipeNobodyReadsDropsTheReportAndTheRunEnds) {
  // The error stream is a full pipe: a severe report, and the interrupt
  // report, are dropped rather than waited on, and the run ends with its status.
  struct Case {
    const char* what;
    std::string answers;
    int signal;  // sent at the first prompt, or 0
    int status;
  };
  const Case cases[] = {
      {"a missing series file", "missing.dat\n100\n", 0, 29},
      {"Ctrl-C at the first prompt", "", SIGINT, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    FullPipe pipe;
    ASSERT_GE(pipe.write, 0);
    LiveChild child(
        [&] {
          ::dup2(pipe.write, 2);
          // The description of the pipe is shared with the test; the program
          // must find it in blocking mode, as a shell would hand it over.
          ::fcntl(2, F_SETFL, ::fcntl(2, F_GETFL) & ~O_NONBLOCK);
          execProgramWithStdoutOn(1);
        },
        options(dir, c.answers));
    if (c.signal != 0) {
      ASSERT_TRUE(child.waitForOutput(kPrompt1));
      ASSERT_TRUE(waitUntilWaitingIn(child.pid(), test::kSyscallRead));
      child.signal(c.signal);
    }
    ASSERT_TRUE(endsWithin(child)) << "the report waited for the pipe's reader";
    ChildResult r = child.finish();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");  // the test's error file: the stream was the pipe
  }
}

}  // namespace
}  // namespace lagsf
