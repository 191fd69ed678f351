// The table of connected units: one `UnitConnection` per connected unit, the
// statement lock that keeps the main thread's statements apart from the
// console interrupt's end of the run, and the clean-up steps a report needs.
//
// This is the part of the unit connections that the fatal reports use; it
// makes no report itself, so reports (below the connection requests) and
// connection requests (which end with reports) do not depend on each other.
//
// The table has 8 slots. This program connects at most four units at a time
// (the series file 7 or the table file 8, never both, and the console units
// -4 and -1), so it is never full; when it is, `newConnection` refuses the
// request and the caller reports it (report 30): no connection is ever
// evicted or replaced without being released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "textio/record_source.h"

namespace lagsf {

inline constexpr std::int32_t kSeriesUnit = 7;
inline constexpr std::int32_t kTableUnit = 8;
inline constexpr std::int32_t kConsoleInputUnit = -4;
inline constexpr std::int32_t kConsoleOutputUnit = -1;

inline constexpr std::size_t kMaxResolvedName = 256;  // longest name the platform is asked for
inline constexpr std::size_t kUnitSlots = 8;          // connections the table holds at once

struct UnitConnection {
  std::int32_t unit = 0;
  std::string resolvedName;     // the name every report shows
  int handle = -1;              // platform handle (file descriptor)
  bool standardStream = false;  // a standard stream: never released by a close
  bool readOnly = false;  // open for reading only: the read-only retry, or a FIFO or device series
  bool regularFile = false;  // a regular file: a record write never waits for another process
  std::uint32_t platformReason = 0;  // errno of the last refused request, 0 for none
  RecordSource source;               // buffered input of the unit (record_input)
};

// A new, empty connection for `unit` in a free slot (a connection the unit
// already has is discarded first), or nullptr when all 8 slots are taken.
// Call with the statement lock held.
UnitConnection* newConnection(std::int32_t unit);

// The connection of a unit, or nullptr when it is not connected.
UnitConnection* findUnit(std::int32_t unit);

// The numbers of the connected units, in slot order; returns how many.
std::size_t connectedUnits(std::int32_t (&units)[kUnitSlots]);

// Undoes a connection without a report: releases its handle (never a
// standard stream) and its buffers; the unit is left unconnected. A failed
// release is passed over (a report is already under way, or the connection
// is being replaced).
void discardUnit(UnitConnection& connection);

// Closes every connected unit, passing over refused releases, at the end of a
// run after a report. Record buffers are left alone: a console read may still
// be using one on the main thread when an interrupt ends the run.
void closeAllUnitsAtEnd();

// Held while a record is written to a regular file, a unit is connected or
// closed, or a report is made; the console interrupt thread takes it before
// it closes the units, and keeps it.
std::recursive_mutex& statementLock();

// Lets go of the statement lock (taken through `hold`) for the life of the
// object, for a statement that may wait for ever on `handle`: a write to a
// pipe, a FIFO, a terminal or a device. A console interrupt can then report
// and end the run meanwhile; its closing of the units passes over `handle`,
// which the end of the process releases. Takes the lock back at the end.
class StatementLockReleased {
 public:
  StatementLockReleased(std::unique_lock<std::recursive_mutex>& hold, int handle);
  ~StatementLockReleased();
  StatementLockReleased(const StatementLockReleased&) = delete;
  StatementLockReleased& operator=(const StatementLockReleased&) = delete;

 private:
  std::unique_lock<std::recursive_mutex>& hold_;
};

}  // namespace lagsf
