// Held records: the whole output records of a file unit (the table file),
// gathered in one page of memory and handed to the platform in blocks, a
// few writes for a whole table instead of one write per line.
//
// What stays as with one write per record:
//   - a record is held whole, line end included, or not at all; a block
//     holds whole records only;
//   - before anything else reaches a console or the error stream (a console
//     record, a report, the math error report, the interrupt report) and
//     before a unit is closed, every held record is written, so the order in
//     which a user sees lines and reports does not change;
//   - a refused write (full disk, file-size limit, closed pipe) that left part
//     of a record in the file takes that part back, so the file ends with a
//     whole record, and then ends the run with report 38 on the unit.
//
// Must never: write part of a record on purpose, hold records of the
// console units (a prompt must be on the console before its answer is read),
// or report a refused write on the way out of a run that is already ending
// because of an interrupt.
//
// Threads: the block is only touched under the statement lock (units.h), so
// the interrupt thread never sees a block half built; a block being written
// with the lock let go is already taken out of the held state.
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

namespace lagsf {

struct UnitConnection;

// True when the records of `unit` are held (every unit but the console units).
bool holdsRecords(std::int32_t unit);

// Holds one whole record (line end included) of the connection; `hold` is
// the caller's hold on the statement lock. When the record does not fit
// beside the records already held, those are written first (to a pipe, a
// terminal or a device with the lock let go meanwhile, so that a console
// interrupt can end the run while the write waits). A record larger than a
// block is written on its own. A refused write ends the run with report 38.
void holdRecord(UnitConnection& connection, std::string_view record,
                std::unique_lock<std::recursive_mutex>& hold);

// Writes every held record. A refused write ends the run with report 38 on
// its unit, the cut record taken back first. Called without the statement
// lock, a write to a pipe, a terminal or a device waits without it.
void writeHeldRecords();

// Writes every held record of a regular file on the way out of a run that
// ends anyway (the interrupt report, the end after a report). A refused write
// takes back its cut record and is passed over: the run's own report is the
// one made. Records held for a pipe, a terminal or a device are not written
// here, since that write could wait for ever and keep the run from ending.
void writeHeldRecordsQuietly();

// Forgets the records held for `unit` without writing them (a connection
// that is undone).
void dropHeldRecords(std::int32_t unit);

}  // namespace lagsf
