// Fatal reports: the catalogue, the report line, the reason line, the
// traceback block, the switches that shape a report, and console interrupts.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "tests/support/child.h"
#include "tests/support/temp_dir.h"
#include "tests/support/traceback.h"
#include "textio/reports.h"
#include "textio/units.h"

namespace lagsf {
namespace {

using test::ChildOptions;
using test::ChildResult;
using test::runInChild;
using test::TempDir;

// Lets a test state its whole environment in one expression, also where a constant is initialised
// at namespace scope.
ChildOptions withEnv(std::vector<std::pair<std::string, std::optional<std::string>>> env) {
  ChildOptions o;
  o.env = std::move(env);
  return o;
}

// The default for the helpers below. With the traceback off, a test can compare the error stream
// as one exact string.
const ChildOptions kNoTrace = withEnv({{"LAG_DISABLE_STACK_TRACE", "yes"}});

// A failure on a unit whose connection is made up for the test.
ChildResult unitReport(std::uint32_t code, std::int32_t unit, const std::string& name,
                       const ChildOptions& options = kNoTrace) {
  // Capturing by reference is sound here because runInChild returns the child's result, so the
  // arguments outlive the child's use of them.
  return runInChild(
      [&] {
        // No file is opened: the report needs just the unit, the name and the reason, so a test
        // can choose them freely.
        UnitConnection c;
        c.unit = unit;
        c.resolvedName = name;
        reportUnitFailure(code, c, Cleanup::kRelease);
        platform::endProcess(99);  // reached only for codes that are not severe
      },
      options);
}

// Report 30 on unit 7 ("/s") after the platform refused with `reason`.
ChildResult openFailureWithReason(std::uint32_t reason, const ChildOptions& options = kNoTrace) {
  // A severe code ends the child inside the report, so no ending call follows it as in unitReport.
  return runInChild(
      [reason] {
        UnitConnection c;
        c.unit = 7;
        c.resolvedName = "/s";
        // A reason other than zero makes a reason line come before the report line; the value is
        // an errno number.
        c.platformReason = reason;
        reportUnitFailure(severeCode(30), c, Cleanup::kRelease);
      },
      options);
}

TEST(SwitchRule, OnAndOffValues) {
  struct Case {
    const char* value;  // nullptr: unset
    bool on;
  };
  // For words the first letter decides, in either case: "Yak" is on because of its Y. Digits must
  // fill the whole value and not be zero, so "007" is on while "00" and "1a" are off. A leading
  // blank is not skipped, so " 1" is off.
  const Case cases[] = {{"yes", true}, {"TRUE", true},   {"12", true},  {"y", true},
                        {"t", true},   {"Yak", true},    {"1", true},   {"007", true},
                        {"0", false},  {"00", false},    {"1a", false}, {"no", false},
                        {"", false},   {"false", false}, {" 1", false}, {nullptr, false}};
  for (const Case& c : cases) {
    // The variable is set in the test process itself, so a null row has to remove what the row
    // before it left behind.
    if (c.value) {
      ::setenv("LAGSF_TEST_SWITCH", c.value, 1);
    } else {
      ::unsetenv("LAGSF_TEST_SWITCH");
    }
    // Streaming a null char pointer is not allowed, hence the substitute text for the unset row.
    EXPECT_EQ(isSwitchOn("LAGSF_TEST_SWITCH"), c.on) << (c.value ? c.value : "(unset)");
  }
  ::unsetenv("LAGSF_TEST_SWITCH");
}

// One made-up connection serves all rows, since the line is composed from the code, the unit
// number and the name, whatever statement would normally raise it.
TEST(Catalogue, EveryUnitRowGivesItsLine) {
  struct Row {
    std::uint16_t number;
    const char* message;
  };
  const Row rows[] = {
      {9, "permission to access file denied"},
      {10, "cannot overwrite existing file"},
      {22, "input record too long"},
      {24, "end-of-file during read"},
      {28, "CLOSE error"},
      {29, "file not found"},
      {30, "open failure"},
      {38, "error during write"},
      {39, "error during read"},
      {42, "no such device"},
      {43, "file name specification error"},
      {59, "list-directed I/O syntax error"},
      {64, "input conversion error"},
  };
  for (const Row& row : rows) {
    ChildResult r = unitReport(severeCode(row.number), -4, "CONIN$");
    EXPECT_EQ(r.err, "lagsys: severe (" + std::to_string(row.number) + "): " + row.message +
                         ", unit -4, file CONIN$\r\r\n");
    // These numbers are below 256, so the exit status can carry them unchanged.
    EXPECT_EQ(r.status, row.number);
    EXPECT_EQ(r.out, "");
  }
}

TEST(Catalogue, ReportsWithoutAUnit) {
  struct Row {
    // The status has its own column because a process status keeps only eight bits: 777 is 3 * 256
    // + 9, so that row ends with 9.
    std::uint32_t code;
    const char* line;
    int status;
  };
  // The number is the low 16 bits of the code, printed as signed: 0xFFFF shows as -1 and ends with
  // status 255. The fallback text ends in CR LF, while the catalogue lines here end in CR CR LF.
  const Row rows[] = {
      {severeCode(41), "lagsys: severe (41): insufficient virtual memory\r\r\n", 41},
      {severeCode(161), "lagsys: severe (161): Program Exception - array bounds exceeded\r\r\n",
       161},
      // A code missing from the catalogue still gives a report.
      {severeCode(777), "lagsys: severe (777): Message not found\r\n", 777 & 0xFF},
      {kSeveritySevere | 0xFFFFu, "lagsys: severe (-1): Message not found\r\n", 0xFF},
  };
  for (const Row& row : rows) {
    ChildResult r = runInChild([&] { reportFailure(row.code); }, kNoTrace);
    EXPECT_EQ(r.err, row.line);
    EXPECT_EQ(r.status, row.status);
  }
}

TEST(Catalogue, CodesAreLookedUpWithTheirSeverity) {
  // The catalogue holds whole codes: number 29 of error severity is not in it.
  // A report that is not severe returns to its caller and has no traceback.
  ChildResult r = unitReport(kSeverityError | 29, 7, "/x", ChildOptions{});
  // The traceback was not switched off for this child, so the exact match also shows that none was
  // written. Unit and file are left out of the fallback text.
  EXPECT_EQ(r.err, "lagsys: error (29): Message not found\r\n");
  // Status 99 comes from the endProcess call in unitReport, which proves that the report returned.
  EXPECT_EQ(r.status, 99);
  ChildResult info = unitReport(kSeverityInfo | 29, 7, "/x", ChildOptions{});
  EXPECT_EQ(info.err, "lagsys: info (29): Message not found\r\n");
  // A bare number has no severity bits, so the line has neither a severity word nor the colon
  // after the program's name.
  ChildResult word = unitReport(29, 7, "/x", ChildOptions{});
  EXPECT_EQ(word.err, "lagsys (29): Message not found\r\n");
}

TEST(Traceback, SevereReportsCarryIt) {
  ChildResult r = unitReport(severeCode(29), 7, "/w/missing.dat", ChildOptions{});
  // Default options leave the traceback on. Its content depends on the build, so the report line
  // is compared exactly and the block only by its layout.
  EXPECT_EQ(test::beforeTraceback(r.err),
            "lagsys: severe (29): file not found, unit 7, file /w/missing.dat\r\r\n");
  // An empty string means that the layout is as expected; otherwise the text tells what is wrong
  // with it.
  EXPECT_EQ(test::tracebackLayoutError(test::tracebackOf(r.err)), "") << test::visible(r.err);
  // The rows name the module the code lives in: this test program.
  EXPECT_NE(test::tracebackOf(r.err).find("\r\nreports_test     "), std::string::npos)
      << test::visible(r.err);
}

TEST(Traceback, SwitchedOffOnlyByAnOnValue) {
  // Three values that the switch rule takes as on: by first letter, by number and by capital
  // letter.
  for (const char* value : {"yes", "1", "TRUE"}) {
    ChildResult r =
        unitReport(severeCode(29), 7, "/x", withEnv({{"LAG_DISABLE_STACK_TRACE", value}}));
    EXPECT_EQ(r.err, "lagsys: severe (29): file not found, unit 7, file /x\r\r\n") << value;
  }
  // A variable that is set but holds an off value, even an empty one, leaves the traceback in
  // place.
  for (const char* value : {"0", "no", ""}) {
    ChildResult r =
        unitReport(severeCode(29), 7, "/x", withEnv({{"LAG_DISABLE_STACK_TRACE", value}}));
    EXPECT_EQ(test::tracebackLayoutError(test::tracebackOf(r.err)), "") << value;
  }
}

TEST(ReasonLine, PrecedesTheReportAndIsCleared) {
  ChildResult r = runInChild(
      [] {
        UnitConnection c;
        c.unit = 8;
        c.resolvedName = "/t/table.dat";
        c.platformReason = 28;  // ENOSPC
        // Error severity makes this report return, so the same connection can be reported a second
        // time. Code 38 with that severity is not in the catalogue, yet its reason line is still
        // written.
        reportUnitFailure(kSeverityError | 38, c, Cleanup::kRelease);
        // Reporting the reason cleared it: the next report has no reason line.
        reportUnitFailure(severeCode(38), c, Cleanup::kRelease);
      },
      kNoTrace);
  // The reason comes once, ahead of the first report. If it were not cleared, it would stand again
  // before the severe line.
  EXPECT_EQ(r.err,
            "lagsys: No space left on device\r\r\n"
            "lagsys: error (38): Message not found\r\n"
            "lagsys: severe (38): error during write, unit 8, file /t/table.dat\r\r\n");
  EXPECT_EQ(r.status, 38);
}

TEST(ReasonLine, CodeWithoutTextGivesTheFallbackOnTheSameLine) {
  // The platform has no text for this number. The fallback sentence has no line end of its own, so
  // the report line follows it directly.
  ChildResult r = openFailureWithReason(123456, kNoTrace);
  EXPECT_EQ(r.err,
            "lagsys: FormatMessage failed for sysmem message number 123456"
            "lagsys: severe (30): open failure, unit 7, file /s\r\r\n");
}

TEST(DiagnosticLog, CollectsEveryReportOfSeveralRuns) {
  TempDir dir;
  // The traceback stays on in these runs, so the log must receive it along with the report lines.
  ChildOptions o = withEnv({{"LAG_DIAGNOSTIC_LOG_FILE", dir.file("diag.log")}});
  ChildResult first = unitReport(severeCode(29), 7, "/a", o);
  // A second process opens the same log. Its report must be added after the first one, not replace
  // it.
  ChildResult second = unitReport(severeCode(10), 8, "/b", o);
  std::string log = dir.read("diag.log");
  // The log holds the report texts as composed: the report line ends in CR LF,
  // the traceback lines in LF; the console gets each as well.
  std::string line1 = "lagsys: severe (29): file not found, unit 7, file /a\r\n";
  std::string line2 = "lagsys: severe (10): cannot overwrite existing file, unit 8, file /b\r\n";
  // rfind with position 0 can match only at the start, so this checks that the log begins with the
  // first report and nothing precedes it.
  ASSERT_EQ(log.rfind(line1, 0), 0u) << test::visible(log);
  std::size_t second_at = log.find(line2);
  ASSERT_NE(second_at, std::string::npos);
  EXPECT_NE(log.find("Incrementally linked image--PC correlation disabled.\n"), std::string::npos);
  // Logging does not take the report away from the error stream: both children still print their
  // own.
  EXPECT_EQ(first.err.rfind("lagsys: severe (29)", 0), 0u);
  EXPECT_EQ(second.err.rfind("lagsys: severe (10)", 0), 0u);
}

TEST(DiagnosticLog, UnopenableLogIsPassedOver) {
  // The folder does not exist, so the log cannot be created. The report must still be whole and
  // the status unchanged, with no extra line about the log.
  ChildResult r = unitReport(severeCode(29), 7, "/a",
                             withEnv({{"LAG_DIAGNOSTIC_LOG_FILE", "/nonexistent-folder/diag.log"},
                                      {"LAG_DISABLE_STACK_TRACE", "y"}}));
  EXPECT_EQ(r.err, "lagsys: severe (29): file not found, unit 7, file /a\r\r\n");
  EXPECT_EQ(r.status, 29);
}

TEST(DiagnosticDisplay, OffLeavesTheStreamEmptyButNotTheReasonLine) {
  ChildOptions o = withEnv({{"LAG_DISABLE_DIAGNOSTIC_DISPLAY", "1"}});
  // The switch silences the traceback as well, which this run has not turned off separately. Only
  // the display changes; the run still ends with 29.
  ChildResult r = unitReport(severeCode(29), 7, "/a", o);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 29);
  // The reason line does not go through the switched display, so it is the only output left when a
  // reason is present.
  ChildResult withReason = openFailureWithReason(21, o);  // EISDIR
  EXPECT_EQ(withReason.err, "lagsys: Is a directory\r\r\n");
  EXPECT_EQ(withReason.status, 30);
}

TEST(Lagt0, MovesTheErrorStreamBeforeTheFirstReport) {
  TempDir dir;
  // Text already in the file shows whether the moved stream appends or truncates; it must still
  // stand first after the run.
  dir.write("err.txt", "before\n");
  ChildOptions o = withEnv({{"LAGT0", dir.file("err.txt")}, {"LAG_DISABLE_STACK_TRACE", "1"}});
  // A report with a reason is used so that both lines can be seen to move, the reason line being
  // the first output of the run.
  ChildResult r = openFailureWithReason(21, o);  // EISDIR
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 30);
  EXPECT_EQ(dir.read("err.txt"),
            "before\nlagsys: Is a directory\r\r\nlagsys: severe (30): open failure, unit 7, file "
            "/s\r\r\n");
}

TEST(EndAfterReport, PartlyWrittenFileKeepsItsRecords) {
  TempDir dir;
  // A copy, since kNoTrace is shared by the other tests and must keep its default folder.
  ChildOptions o = kNoTrace;
  o.cwd = dir.path();
  ChildResult r = runInChild(
      [] {
        connectUnit(kTableUnit, makeNameField("table.dat"), ConnectRule::NEW);
        UnitConnection* c = findUnit(kTableUnit);
        // The ten bytes go straight to the handle, and the unit is still connected when the
        // failure is reported.
        platform::writeAll(c->handle, "one\r\ntwo\r\n", 10);
        // The report names no unit, yet it ends the run while unit 8 is open. A file made under
        // NEW must survive that with the bytes already written.
        reportFailure(severeCode(kArrayBoundsExceeded));
      },
      o);
  EXPECT_EQ(r.status, 161);
  EXPECT_EQ(dir.read("table.dat"), "one\r\ntwo\r\n");
}

// ---------------------------------------------------------------- console interrupts

struct InterruptCase {
  // The signal sent by the test, the words the report uses for it, and the exit status, which
  // follows the event and not report number 200.
  int signal;
  const char* event;
  int status;
};

TEST(ConsoleInterrupt, EachEventGivesOneLineAndItsStatus) {
  const InterruptCase cases[] = {
      {SIGINT, "control-C", 130}, {SIGQUIT, "control-BREAK", 1}, {SIGHUP, "window-CLOSE", 2}};
  for (const InterruptCase& c : cases) {
    TempDir dir;
    ChildOptions o;
    o.cwd = dir.path();
    // A live child lets the test send a signal while the program is still waiting for input.
    test::LiveChild child(
        [] {
          startTextLayer();
          // The unit is connected before "waiting" is printed, so once the test sees that text the
          // text layer is started and only the read remains.
          UnitConnection& in = unitForStatement(kConsoleInputUnit);
          platform::writeAll(1, "waiting\n", 8);
          char buffer[16];
          // Nothing is ever sent and the input stays open, so this read blocks until the interrupt
          // ends the process.
          platform::readBytes(in.handle, buffer, sizeof buffer);
          // Had the read ended, this second report would show.
          failOnUnit(kEndOfFileDuringRead, in, Cleanup::kRelease);
        },
        o);
    // Without this wait the signal could arrive before startTextLayer has run, and the child might
    // then end without a report.
    ASSERT_TRUE(child.waitForOutput("waiting\n"));
    child.signal(c.signal);
    // The input stays open: the program must end by the interrupt alone.
    ChildResult r = child.finish(/*keepInputOpen=*/true);
    // The exact match rules out a second report from the interrupted read, as well as a traceback,
    // which was not switched off here.
    EXPECT_EQ(r.err, std::string("lagsys: error (200): program aborting due to ") + c.event +
                         " event\r\r\n");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "waiting\n");
  }
}

}  // namespace
}  // namespace lagsf
