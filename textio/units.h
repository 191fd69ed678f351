// Unit connections: the tie between a unit number and a named file or a
// standard stream, the resolution of a typed 64-character name into the name
// the platform is asked for, the mapping of refused requests onto numbered
// reports, and the normal end of the run.
//
// Units of this program: 7 the series file (rule OLD), 8 the table file (rule
// NEW), -4 the console input unit and -1 the console output unit. The console
// units connect themselves at first use and stay connected to the end.
//
// Threads: the main thread reads and writes units. The console interrupt
// thread closes them at the end of the run; both hold `statementLock()` while
// they write a record to a regular file or close a unit, so a record is never
// cut in half in a file. Calls that may wait for ever for another process
// (opening a FIFO, writing to a pipe or terminal) are made without the lock,
// so that a console interrupt always ends the run at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "textio/unit_table.h"

namespace lagsf {

enum class ConnectRule {
  OLD,  // the file must already exist; it is opened unchanged, at its start
  NEW   // no file of that name may exist; an empty file is created
};

inline constexpr std::size_t kNameWidth = 64;  // a typed file name field

// A file name as typed: 64 characters, blank-padded.
using NameField = std::array<char, kNameWidth>;

// The first 64 characters of `text`, blanks to the right.
NameField makeNameField(std::string_view text);

// What a name field resolves to.
struct ResolvedName {
  enum class Kind {
    kFile,            // `name` is the absolute (or, when too long, stripped) file name
    kStandardInput,   // CONIN$
    kStandardOutput,  // CON, CONOUT$, USER
    kStandardError,   // ERR
    kDevice           // AUX, LINE, COMn, PRN, LPTn, NUL: opened at `devicePath`
  };
  Kind kind = Kind::kFile;
  std::string name;        // the resolved name a report shows
  std::string devicePath;  // for kDevice: /dev/null, /dev/ttyS0 ...
  bool tooLong = false;    // longer than 256 characters: refused with report 43
  bool holdsNul = false;   // a NUL byte inside: no file has this name, refused with report 43
  bool noFolder = false;   // relative, and the current folder has no name: refused with report 29
};

// Resolves a name field: leading blanks dropped (blanks only), trailing blanks
// and NULs dropped, reserved device words recognised, other names made
// absolute against the current folder. Asks nothing of the file system but
// the name of the current folder. A NUL left inside the name is refused
// (the platform would take the name only up to it: another file); a
// relative name is refused when the current folder has no name (it was
// removed while the program ran): such a name names no file.
ResolvedName resolveName(std::string_view field);

// Connects `unit` to the named file under `rule`. Returns when connected; a
// refused request ends the run with its report (9, 10, 29, 30, 42 or 43; 30
// also when all slots of the unit table are taken).
void connectUnit(std::int32_t unit, const NameField& name, ConnectRule rule);

// Releases the unit's file (never a standard stream) and keeps the file as
// written. A refused release ends the run with report 28. Closing a unit that
// is not connected does nothing.
void closeUnit(std::int32_t unit);

// The normal end: closes every connected unit and ends the process with status 0.
// Prints nothing.
[[noreturn]] void endRun();

// The connection of a unit for a statement: the console units (-4, -1) are
// connected at their first use (honouring LAG_READ and LAG_PRINT); any other
// unit must already be connected.
UnitConnection& unitForStatement(std::int32_t unit);

// Closes every connected unit as `closeUnit` does (the normal end of the run).
void closeAllUnits();

// Start of the text layer, before the run begins: installs the console
// interrupt handling, makes memory that cannot be had report 41, ignores
// broken pipes and the file size limit signal (both then fail the write,
// which is reported) and reads LAG_NOERROR_DIALOGS.
void startTextLayer();

}  // namespace lagsf
