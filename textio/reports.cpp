// Fatal reports. See reports.h.
//
// Must never: allocate on the heap while composing a report, throw, or
// write a second report after a first one has begun (the statement lock is
// held from the start of a report to the end of the process).
#include "textio/reports.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "textio/held_records.h"
#include "textio/unit_table.h"

namespace lagsf {

namespace {

constexpr const char* kMessageNotFound = "Message not found\n";

// The work area of one report: the report line and the traceback block.
constexpr std::size_t kWorkArea = 16384;

// A fixed buffer that text is appended to; what does not fit is cut.
class Composer {
 public:
  Composer(char* area, std::size_t capacity) : area_(area), capacity_(capacity) {}
  void add(std::string_view text) {
    std::size_t n = std::min(text.size(), capacity_ - size_);
    std::memcpy(area_ + size_, text.data(), n);
    size_ += n;
  }
  void addPadded(std::string_view text, std::size_t width) {
    add(text.substr(0, width));
    for (std::size_t i = text.size(); i < width; ++i)
      add(" ");
  }
  void addInteger(long long value) {
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%lld", value);
    add(std::string_view(digits, static_cast<std::size_t>(n)));
  }
  std::string_view text() const { return {area_, size_}; }

 private:
  char* area_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

const char* severityWord(std::uint32_t code) {
  switch (code >> 30) {
    case 1:
      return "lagsys: info";
    case 2:
      return "lagsys: error";
    case 3:
      return "lagsys: severe";
    default:
      return "lagsys";
  }
}

bool isSevere(std::uint32_t code) {
  return (code >> 30) == 3;
}

// The report line: severity word, number in brackets, the filled template.
void composeLine(Composer& out, std::uint32_t code, long long unit, std::string_view name) {
  out.add(severityWord(code));
  out.add(" (");
  out.addInteger(static_cast<std::int16_t>(code & 0xFFFFu));
  out.add("): ");
  const char* format = messageTemplate(code);
  if (format == nullptr) {
    out.add(kMessageNotFound);
    return;
  }
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 'i')) {
      out.addInteger(unit);
      ++p;
    } else if (p[0] == '%' && p[1] == 's') {
      out.add(name);
      ++p;
    } else {
      out.add(std::string_view(p, 1));
    }
  }
}

void appendTraceback(Composer& out) {
  constexpr std::size_t kMaxRows = 20;
  platform::StackFrame frames[kMaxRows];
  // Pass over appendTraceback and the writing step, so that the rows start
  // at the routine that made the report.
  std::size_t count = platform::walkStack(frames, kMaxRows, 2);
  if (count == 0) return;
  out.add("Image              PC        Routine            Line        Source             \n");
  for (std::size_t i = 0; i < count; ++i) {
    out.addPadded(frames[i].module, 17);
    char pc[16];
    std::snprintf(pc, sizeof pc, "  %08X  ", static_cast<unsigned>(frames[i].offset & 0xFFFFFFFFu));
    out.add(pc);
    out.add("Unknown               Unknown  Unknown\n");
  }
  out.add("\n");
  out.add("Incrementally linked image--PC correlation disabled.\n");
}

char gWorkArea[kWorkArea];

// Set by the interrupt thread the moment an interrupt arrives.
std::atomic<bool> gInterruptArrived{false};

// A console read that an interrupt cut short (a terminal that hung up ends
// the read at the same moment as its signal arrives) gives way once, with a
// yield of no length, so that the interrupt report ends the process and no
// second report follows it. The interrupt wins whenever its signal has
// arrived by then, even if its thread has not yet run: the platform counts
// a signal still pending as arrived.
void giveWayToAnInterrupt(std::int32_t unit, std::uint32_t code) {
  const std::uint32_t number = code & 0xFFFFu;
  if (unit != kConsoleInputUnit || (number != kEndOfFileDuringRead && number != kReadError)) return;
  std::this_thread::yield();
  if (platform::consoleInterruptArrived() || gInterruptArrived.load()) {
    // The interrupt thread holds (or is about to hold) the statement lock for
    // good and ends the process; wait here for that.
    for (;;)
      std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}
char gStreamArea[2 * kWorkArea];

// The writing steps: traceback, diagnostic log file, error stream.
__attribute__((noinline)) void writeReportText(Composer& report, bool withTraceback) {
  if (withTraceback && !isSwitchOn("LAG_DISABLE_STACK_TRACE")) appendTraceback(report);
  std::string_view text = report.text();
  if (const char* log = platform::environmentText("LAG_DIAGNOSTIC_LOG_FILE");
      log != nullptr && *log != '\0') {
    // A FIFO nobody reads is passed over like a file that cannot be opened,
    // and one whose reader does not empty it takes what fits at once: waiting
    // for a reader would hold the report, and Ctrl-C, for ever.
    platform::OpenResult file = platform::openForAppendWithoutWaiting(log);
    if (file.error == 0) {
      std::size_t written = 0;
      // A report that only fits in part is taken back: the log keeps whole reports.
      if (platform::writeWithoutWaiting(file.handle, text.data(), text.size(), &written) != 0 &&
          platform::isRegularFile(file.handle)) {
        platform::takeBackLastBytes(file.handle, written);
      }
      platform::closeHandle(file.handle);
    }
  }
  if (!isSwitchOn("LAG_DISABLE_DIAGNOSTIC_DISPLAY")) writeErrorStream(text);
}

[[noreturn]] void finishSevere(Composer& report, int exitStatus) {
  writeReportText(report, true);
  endRunAfterReport(exitStatus);
}

}  // namespace

void writeErrorStream(std::string_view text) {
  static bool moved = false;
  if (!moved) {
    moved = true;
    if (const char* target = platform::environmentText("LAGT0");
        target != nullptr && *target != '\0') {
      platform::redirectErrorStream(target);
    }
  }
  // The error stream is a text stream: every LF reaches it as CR LF.
  std::size_t n = 0;
  for (char c : text) {
    if (n + 2 > sizeof gStreamArea) break;
    if (c == '\n') gStreamArea[n++] = '\r';
    gStreamArea[n++] = c;
  }
  // A pipe nobody empties or a terminal on hold gets what fits at once: a
  // report never waits for a reader (it holds the statement lock, and an
  // interrupt would wait behind it).
  platform::writeWithoutWaiting(platform::kStandardError, gStreamArea, n);
}

bool isSwitchOn(const char* variableName) {
  const char* value = platform::environmentText(variableName);
  if (value == nullptr || *value == '\0') return false;
  char first = value[0];
  if (first == 'T' || first == 't' || first == 'Y' || first == 'y') return true;
  bool nonZero = false;
  for (const char* p = value; *p != '\0'; ++p) {
    const char c = *p;
    if (c < '0' || c > '9') return false;
    if (c != '0') nonZero = true;
  }
  return nonZero;
}

void reportReason(std::uint32_t platformCode) {
  char line[512];
  Composer out(line, sizeof line);
  out.add("lagsys: ");
  char buffer[256];
  const char* text =
      platform::errorText(static_cast<platform::ErrorCode>(platformCode), buffer, sizeof buffer);
  if (text != nullptr) {
    out.add(text);
    out.add("\r\n");
  } else {
    out.add("FormatMessage failed for sysmem message number ");
    out.addInteger(static_cast<long long>(platformCode));
  }
  writeErrorStream(out.text());
}

void reportUnitFailure(std::uint32_t code, UnitConnection& connection, Cleanup cleanup) {
  giveWayToAnInterrupt(connection.unit, code);
  // Records held for a file go out before the report, as they would have
  // with one write each (a refused write there is reported instead).
  writeHeldRecords();
  std::lock_guard<std::recursive_mutex> hold(statementLock());
  const long long unit = connection.unit;
  char name[kMaxResolvedName + 1];
  std::size_t nameLength = std::min(connection.resolvedName.size(), kMaxResolvedName);
  std::memcpy(name, connection.resolvedName.data(), nameLength);

  if (connection.platformReason != 0) {
    std::uint32_t reason = connection.platformReason;
    connection.platformReason = 0;
    reportReason(reason);
  }
  if (cleanup == Cleanup::kDiscard) discardUnit(connection);
  Composer report(gWorkArea, sizeof gWorkArea);
  composeLine(report, code, unit, std::string_view(name, nameLength));
  if (!isSevere(code)) {
    writeReportText(report, false);
    return;
  }
  finishSevere(report, exitStatusOf(code));
}

void failOnUnit(std::uint16_t number, UnitConnection& connection, Cleanup cleanup) {
  reportUnitFailure(severeCode(number), connection, cleanup);
  endRunAfterReport(exitStatusOf(severeCode(number)));  // not reached
}

void reportFailure(std::uint32_t code, std::string_view argument) {
  // Held records go out first. The interrupt report (not severe) is made by
  // a run that ends anyway: there only a regular file's records are written,
  // and a refused write is passed over.
  if (isSevere(code)) {
    writeHeldRecords();
  } else {
    writeHeldRecordsQuietly();
  }
  std::lock_guard<std::recursive_mutex> hold(statementLock());
  Composer report(gWorkArea, sizeof gWorkArea);
  composeLine(report, code, 0, argument);
  if (!isSevere(code)) {
    writeReportText(report, false);
    return;
  }
  finishSevere(report, exitStatusOf(code));
}

void writeSevereReportAndEnd(std::string_view text, int exitStatus) {
  // The table lines of the lags before a zero sum are in the file before the
  // math error report appears.
  writeHeldRecords();
  std::lock_guard<std::recursive_mutex> hold(statementLock());
  Composer report(gWorkArea, sizeof gWorkArea);
  report.add(text);
  finishSevere(report, exitStatus);
}

void endRunAfterReport(int exitStatus) {
  closeAllUnitsAtEnd();
  platform::endProcess(exitStatus);
}

void reportConsoleInterrupt(int event) {
  gInterruptArrived.store(true);
  // Taken for good: the main thread can write no further record, close no
  // unit and start no report of its own from here on.
  statementLock().lock();
  static const char* const kEvents[] = {"control-C", "control-BREAK", "window-CLOSE"};
  static const int kStatus[] = {130, 1, 2};
  int index = event >= 0 && event <= 2 ? event : 0;
  reportFailure(kSeverityError | kProgramAborting, kEvents[index]);
  endRunAfterReport(kStatus[index]);
}

void endRunOnShutdown() {
  gInterruptArrived.store(true);
  // Taken for good, as for an interrupt: no record or report of the main
  // thread can follow, and no table line is cut in half.
  statementLock().lock();
  closeAllUnitsAtEnd();
  platform::endAsTerminated();
}

}  // namespace lagsf
