// Fatal reports: the one way a failed run ends.
//
// A report is one numbered line ("lagsys: severe (29): file not found, unit
// 7, file /home/ann/missing.dat"), followed for severe codes by a traceback
// block, composed in one fixed work area and written to the standard error
// stream with one write (every LF reaching the stream as CR LF). Then every
// connected unit is closed and the process ends with the code as its status.
//
// This path never allocates on the heap for the report text, never throws and
// never returns for a severe code. It is made on the thread that failed; the
// console interrupt report is made on the interrupt thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/messages.h"

namespace lagsf {

struct UnitConnection;

// What happens to the failing unit before the report is written.
enum class Cleanup {
  kRelease,  // nothing: the unit stays connected (the end of the run closes it)
  kDiscard   // the connection is undone: handle released, unit unconnected
};

// A failure on a unit. Copies the unit number and resolved name, writes the
// reason line when the connection carries a platform reason (and clears it),
// applies the clean-up, composes the report and ends the run.
// Returns only for a code that is not severe.
void reportUnitFailure(std::uint32_t code, UnitConnection& connection, Cleanup cleanup);

// The same for an error number, always severe; never returns.
[[noreturn]] void failOnUnit(std::uint16_t number, UnitConnection& connection, Cleanup cleanup);

// A report that concerns no unit; `argument` fills a %s placeholder of the
// template, when it has one. Returns only for a code that is not severe.
void reportFailure(std::uint32_t code, std::string_view argument = {});

// The reason line: "lagsys: " and the platform's own text for the code, or
// "FormatMessage failed for sysmem message number N" (without a line end)
// when it has none. Written at once to the error stream, even when the display
// of reports is switched off, and never to the diagnostic log file.
void reportReason(std::uint32_t platformCode);

// The writing and ending steps for a report text composed elsewhere (the math
// error report): appends the traceback block unless LAG_DISABLE_STACK_TRACE is
// on, writes to the diagnostic log file and the error stream under their
// switches, closes every unit and ends with `exitStatus`.
[[noreturn]] void writeSevereReportAndEnd(std::string_view text, int exitStatus);

// Closes every connected unit and ends the process with the status.
[[noreturn]] void endRunAfterReport(int exitStatus);

// The environment switch rule: on when the variable is set and its value
// begins with T, t, Y or y, or is all decimal digits and not zero.
bool isSwitchOn(const char* variableName);

// Writes a text to the standard error stream with one write, every LF turned
// into CR LF; moves the stream onto LAGT0 first when that is set (once per
// process). Never waits for a reader: what a pipe, FIFO or terminal cannot
// take at once is dropped.
void writeErrorStream(std::string_view text);

// The report of a console interrupt: "lagsys: error (200): program aborting due
// to control-C event" (control-BREAK, window-CLOSE), then the end of the run.
// Exit status: 130 for control-C (128 + SIGINT, so that a script can tell an
// interrupted run from a finished one), 1 for control-BREAK, 2 for window-CLOSE.
[[noreturn]] void reportConsoleInterrupt(int event);

// A shut-down (SIGTERM): no report, since the console names no such event
// and leaves it to the platform; but the table keeps every line already
// made. Takes the statement lock for good, writes the records held for a
// regular file and closes every unit, as the end after a report does, then
// ends the process as SIGTERM itself would.
[[noreturn]] void endRunOnShutdown();

// Exit status of a severe report: all 32 bits of the code (Linux keeps the low 8).
constexpr int exitStatusOf(std::uint32_t code) {
  return static_cast<int>(code);
}

}  // namespace lagsf
