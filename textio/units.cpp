// Unit connections and the normal end of the run. See units.h.
//
// Must never: ask the platform about a name before the resolved name is
// stored in the connection (a report shows it), release a standard stream,
// or delete, truncate or move a file it closes.
#include "textio/units.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <new>
#include <optional>

#include "platform/platform.h"
#include "textio/held_records.h"
#include "textio/reports.h"

namespace lagsf {

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

struct ReservedWord {
  const char* word;
  ResolvedName::Kind kind;
  const char* devicePath;
  bool endingMakesFileName;  // with a real ending (".txt") the name is an ordinary file
};

constexpr ReservedWord kReservedWords[] = {
    {"CON", ResolvedName::Kind::kStandardOutput, "", false},
    {"CONOUT$", ResolvedName::Kind::kStandardOutput, "", true},
    {"USER", ResolvedName::Kind::kStandardOutput, "", true},
    {"CONIN$", ResolvedName::Kind::kStandardInput, "", true},
    {"ERR", ResolvedName::Kind::kStandardError, "", true},
    {"AUX", ResolvedName::Kind::kDevice, "/dev/ttyS0", false},
    {"LINE", ResolvedName::Kind::kDevice, "/dev/ttyS0", true},
    {"COM1", ResolvedName::Kind::kDevice, "/dev/ttyS0", false},
    {"COM2", ResolvedName::Kind::kDevice, "/dev/ttyS1", false},
    {"COM3", ResolvedName::Kind::kDevice, "/dev/ttyS2", false},
    {"COM4", ResolvedName::Kind::kDevice, "/dev/ttyS3", false},
    {"PRN", ResolvedName::Kind::kDevice, "/dev/lp0", false},
    {"LPT1", ResolvedName::Kind::kDevice, "/dev/lp0", true},
    {"LPT2", ResolvedName::Kind::kDevice, "/dev/lp1", true},
    {"LPT3", ResolvedName::Kind::kDevice, "/dev/lp2", true},
    {"LPT4", ResolvedName::Kind::kDevice, "/dev/lp3", true},
    {"NUL", ResolvedName::Kind::kDevice, "/dev/null", false},
};

const ReservedWord* reservedWordOf(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return nullptr;  // a folder part: never reserved
  std::string_view word = name;
  bool realEnding = false;
  if (std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    word = name.substr(0, dot);
    realEnding = dot + 1 < name.size();
  }
  for (const ReservedWord& reserved : kReservedWords) {
    if (equalsIgnoringCase(word, reserved.word)) {
      if (realEnding && reserved.endingMakesFileName) return nullptr;
      return &reserved;
    }
  }
  return nullptr;
}

// The report number for a refused open, and whether the platform's reason
// line goes first (only for refusals no class names).
struct Refusal {
  std::uint16_t number;
  bool withReason;
};

Refusal refusalFor(platform::ErrorCode error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return {kFileNotFound, false};
    case EMFILE:
    case ENFILE:
      return {kOpenFailure, false};
    case EACCES:
    case EPERM:
    case EROFS:
      return {kPermissionDenied, false};
    case ENXIO:
    case ENODEV:
      return {kNoSuchDevice, false};
    case EEXIST:
      return {kCannotOverwrite, false};
    case ENAMETOOLONG:
    case EINVAL:
      return {kNameSpecificationError, false};
    default:
      return {kOpenFailure, true};
  }
}

// Stores an open handle in the connection, under the statement lock.
void attachHandle(UnitConnection& c, int handle, bool standardStream, bool readOnly) {
  const bool regular = platform::isRegularFile(handle);
  std::lock_guard<std::recursive_mutex> hold(statementLock());
  c.handle = handle;
  c.standardStream = standardStream;
  c.readOnly = readOnly;
  c.regularFile = regular;
}

// Opens the resolved name on the connection or ends the run with the report.
// The open is made without the statement lock: opening a FIFO waits for the
// other end, a device may wait too, and a console interrupt must still be
// able to report and end the run meanwhile. Until the handle is stored the
// connection has none, so the interrupt's closing passes over it.
void openResolved(UnitConnection& c, const ResolvedName& resolved, ConnectRule rule,
                  std::int32_t consoleUnit) {
  c.resolvedName = resolved.name;
  if (resolved.tooLong || resolved.holdsNul) {
    failOnUnit(kNameSpecificationError, c, Cleanup::kDiscard);
  }
  if (resolved.noFolder) failOnUnit(kFileNotFound, c, Cleanup::kDiscard);
  switch (resolved.kind) {
    case ResolvedName::Kind::kStandardInput:
      attachHandle(c, platform::kStandardInput, true, false);
      return;
    case ResolvedName::Kind::kStandardOutput:
      attachHandle(c, platform::kStandardOutput, true, false);
      return;
    case ResolvedName::Kind::kStandardError:
      attachHandle(c, platform::kStandardError, true, false);
      return;
    case ResolvedName::Kind::kDevice:
    case ResolvedName::Kind::kFile:
      break;
  }
  platform::OpenResult opened;
  if (resolved.kind == ResolvedName::Kind::kDevice) {
    // A device exists already: opened at its path, never created.
    opened = platform::openFile(resolved.devicePath, platform::OpenRule::kExisting);
  } else if (consoleUnit == kConsoleInputUnit) {
    opened = platform::openForReading(resolved.name);
  } else if (consoleUnit == kConsoleOutputUnit) {
    // A transcript file: appended to, so that no earlier transcript is lost.
    opened = platform::openForAppend(resolved.name);
  } else if (rule == ConnectRule::OLD) {
    // The series file is only read: a FIFO or a pipe is opened for reading
    // only, so that it ends when its writer does.
    opened = platform::openForInput(resolved.name);
  } else {
    opened = platform::openFile(resolved.name, platform::OpenRule::kCreateNew);
  }
  if (opened.error != 0) {
    Refusal refusal = refusalFor(opened.error);
    // A device word whose device this machine lacks (no printer at
    // /dev/lp0, no second serial port) names no device: report 42, as a
    // missing drive does, not "file not found".
    if (resolved.kind == ResolvedName::Kind::kDevice && refusal.number == kFileNotFound) {
      refusal = {kNoSuchDevice, false};
    }
    if (refusal.withReason) c.platformReason = static_cast<std::uint32_t>(opened.error);
    failOnUnit(refusal.number, c, Cleanup::kDiscard);
  }
  attachHandle(c, opened.handle, false, opened.readOnly);
}

}  // namespace

NameField makeNameField(std::string_view text) {
  NameField field;
  field.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
  return field;
}

ResolvedName resolveName(std::string_view field) {
  std::string_view name = field;
  while (!name.empty() && name.front() == ' ')
    name.remove_prefix(1);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
    name.remove_suffix(1);

  ResolvedName resolved;
  if (name.empty()) return resolved;  // no default name: the platform is asked for ""
  if (name.size() > kMaxResolvedName) {
    // Only a name from the environment can be this long (a typed name has 64
    // characters). Cutting it to 256 would open or create another file than
    // the one named, so it is refused instead.
    resolved.name = std::string(name.substr(0, kMaxResolvedName));
    resolved.tooLong = true;
    return resolved;
  }
  if (const ReservedWord* reserved = reservedWordOf(name)) {
    resolved.kind = reserved->kind;
    resolved.name = std::string(name);
    resolved.devicePath = reserved->devicePath;
    return resolved;
  }
  std::optional<std::string> absolute = platform::absoluteName(name);
  if (!absolute) {
    // No current folder to put in front: the name as typed is what a report
    // shows, and nothing is opened.
    resolved.name = std::string(name);
    resolved.noFolder = true;
  } else {
    resolved.name = absolute->size() >= kMaxResolvedName + 1 ? std::string(name) : *absolute;
  }
  resolved.tooLong = resolved.name.size() > kMaxResolvedName;
  // Checked last so that the report shows the whole name, NUL included, as
  // it would have been asked for; the platform would have taken only the
  // part before the NUL and opened or created that file instead.
  resolved.holdsNul = name.find('\0') != std::string_view::npos;
  return resolved;
}

// A new connection for `unit`, or, when every slot of the unit table is
// taken, the end of the run with report 30 for that unit and `name`.
UnitConnection& connectionFor(std::int32_t unit, const std::string& name) {
  {
    std::lock_guard<std::recursive_mutex> hold(statementLock());
    if (UnitConnection* c = newConnection(unit)) return *c;
  }
  UnitConnection refused;
  refused.unit = unit;
  refused.resolvedName = name;
  failOnUnit(kOpenFailure, refused, Cleanup::kRelease);
}

void connectUnit(std::int32_t unit, const NameField& name, ConnectRule rule) {
  const ResolvedName resolved = resolveName(std::string_view(name.data(), name.size()));
  openResolved(connectionFor(unit, resolved.name), resolved, rule, 0);
}

UnitConnection& unitForStatement(std::int32_t unit) {
  if (UnitConnection* c = findUnit(unit)) return *c;
  const bool input = unit == kConsoleInputUnit;
  // An empty value counts as unset: "LAG_READ= lagsf" is a common way to clear it.
  auto redirect = platform::environmentValue(input ? "LAG_READ" : "LAG_PRINT");
  if (redirect && !redirect->empty()) {
    const ResolvedName resolved = resolveName(*redirect);
    UnitConnection& c = connectionFor(unit, resolved.name);
    openResolved(c, resolved, ConnectRule::OLD, unit);
    return c;
  }
  UnitConnection& c = connectionFor(unit, input ? "CONIN$" : "CONOUT$");
  {
    c.resolvedName = input ? "CONIN$" : "CONOUT$";
    attachHandle(c, input ? platform::kStandardInput : platform::kStandardOutput, true, false);
  }
  return c;
}

void closeUnit(std::int32_t unit) {
  // The unit's held records go out before it is released (before the lock
  // is taken here, so that a write to a pipe can wait without it); a
  // refused write ends the run with report 38 while the unit is connected.
  writeHeldRecords();
  std::lock_guard<std::recursive_mutex> hold(statementLock());
  UnitConnection* c = findUnit(unit);
  if (c == nullptr) return;
  if (!c->standardStream && c->handle >= 0) {
    platform::ErrorCode error = platform::closeHandle(c->handle);
    c->handle = -1;  // released either way: Linux frees the descriptor even on failure
    if (error != 0) {
      c->platformReason = static_cast<std::uint32_t>(error);
      failOnUnit(kCloseError, *c, Cleanup::kDiscard);
    }
  }
  discardUnit(*c);  // the handle is released: the buffers and the slot go
}

void closeAllUnits() {
  std::int32_t units[kUnitSlots];
  const std::size_t count = connectedUnits(units);
  for (std::size_t i = 0; i < count; ++i)
    closeUnit(units[i]);
}

void endRun() {
  closeAllUnits();
  platform::endProcess(0);
}

void startTextLayer() {
  platform::ignoreBrokenPipe();
  platform::ignoreFileSizeLimitSignal();
  platform::prepareStackWalk();
  // Memory that cannot be had anywhere in the run ends it with report 41
  // (whose making allocates nothing) instead of an exception and an abort.
  std::set_new_handler([] { reportFailure(severeCode(kNoVirtualMemory)); });
  platform::startInterruptThread([](platform::ConsoleEvent event) {
    if (event == platform::ConsoleEvent::kShutdown) endRunOnShutdown();
    reportConsoleInterrupt(static_cast<int>(event));
  });
  // Linux shows no error dialog boxes, so the switch has nothing to turn off;
  // it is read so that its value is honoured the same way as everywhere else.
  (void)isSwitchOn("LAG_NOERROR_DIALOGS");
}

}  // namespace lagsf
