// The report path allocates nothing: with every allocation refused, a report
// (reason line, traceback, diagnostic log, LAGT0) is still written whole and
// the run still ends with its status.
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "textio/reports.h"
#include "textio/units.h"

namespace {

// Set in a child just before the report: from then on any allocation ends
// the child with status 99, which no report of the program gives.
bool gRefuseAllocation = false;

// Both forms of operator new end here, so one flag governs C++ allocation in this program. Code
// that calls malloc directly does not pass through it and is not caught.
void* allocate(std::size_t size) {
  if (gRefuseAllocation) {
    // The refusal must not allocate either, so the text is a static array, write sends it past any
    // stream buffer, and _exit skips the exit handlers.
    static const char kSaid[] = "allocation in the report path\n";
    (void)!::write(2, kSaid, sizeof kSaid - 1);
    ::_exit(99);
  }
  // malloc(0) may return null, but operator new must give a non-null pointer for size zero. Asking
  // for one byte leaves null to mean failure alone.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate(size);
}
void* operator new[](std::size_t size) {
  return allocate(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
// The sized forms must be replaced too, so that blocks from malloc always go back through free;
// the size is not needed for that.
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace lagsf {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::TempDir;

TEST(ReportWithoutAllocation, UnitReportWithReasonLineTracebackAndLogs) {
  struct Case {
    const char* what;
    bool traceback;
    bool log;
    bool lagt0;
  };
  // Each row adds at most one feature to the plain report, so a failing row names the part that
  // allocated.
  const Case cases[] = {
      {"report line and reason line", false, false, false},
      {"with the traceback block", true, false, false},
      {"with the diagnostic log file", false, true, false},
      {"with the error stream moved by LAGT0", false, false, true},
  };
  const std::string head =
      "lagsys: No space left on device\r\r\n"
      "lagsys: severe (38): error during write, unit 8, file /work/table.dat\r\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ChildOptions o;
    if (!c.traceback) o.env.emplace_back("LAG_DISABLE_STACK_TRACE", "yes");
    if (c.log) o.env.emplace_back("LAG_DIAGNOSTIC_LOG_FILE", dir.file("log.txt"));
    if (c.lagt0) o.env.emplace_back("LAGT0", dir.file("err.txt"));
    ChildResult r = test::runInChild(
        [] {
          // The text layer starts and the connection is filled in before the flag is set, so what
          // they allocate does not count against the report.
          startTextLayer();
          UnitConnection c;
          c.unit = kTableUnit;
          c.resolvedName = "/work/table.dat";
          c.platformReason = ENOSPC;
          gRefuseAllocation = true;
          failOnUnit(kWriteError, c, Cleanup::kRelease);
        },
        o);
    EXPECT_EQ(r.status, 38);
    // With LAGT0 the report lands in the named file, so the captured error stream would be the
    // wrong place to look.
    const std::string err = c.lagt0 ? dir.read("err.txt") : r.err;
    EXPECT_EQ(err.substr(0, head.size()), head) << test::visible(err);
    if (c.traceback) {
      EXPECT_NE(err.find("Incrementally linked image"), std::string::npos);
    } else {
      EXPECT_EQ(err, head);
    }
    if (c.log) {
      // The log gets the report line with one CR, and not the reason line that the error stream
      // shows first.
      EXPECT_EQ(dir.read("log.txt"),
                "lagsys: severe (38): error during write, unit 8, file /work/table.dat\r\n");
    }
  }
}

TEST(ReportWithoutAllocation, ReportWithoutAUnitAndTheInterruptReport) {
  ChildOptions o;
  o.env.emplace_back("LAG_DISABLE_STACK_TRACE", "yes");
  ChildResult r = test::runInChild(
      [] {
        startTextLayer();
        gRefuseAllocation = true;
        reportFailure(severeCode(kNoVirtualMemory));
      },
      o);
  EXPECT_EQ(r.status, 41);
  EXPECT_EQ(r.err, "lagsys: severe (41): insufficient virtual memory\r\r\n");

  r = test::runInChild(
      [] {
        startTextLayer();
        gRefuseAllocation = true;
        reportConsoleInterrupt(0);
      },
      o);
  // Event 0 gives the control-C text and status 130, which differs from the event's report number,
  // 200.
  EXPECT_EQ(r.status, 130);
  EXPECT_EQ(r.err, "lagsys: error (200): program aborting due to control-C event\r\r\n");
}

}  // namespace
}  // namespace lagsf
