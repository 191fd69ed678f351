// Record input and line input.
//
// A record is the bytes up to the next line feed; one carriage return right
// before the line feed is dropped. A record of exactly one byte 26 (Ctrl-Z)
// counts as end of file. Bytes after the last line feed form one last record.
//
// Standard input that is a file or a pipe is read one byte at a time, so that
// the program never takes a byte beyond the line it needs; a terminal and the
// series file are read in blocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textio/units.h"

namespace lagsf {

// The largest record buffer: a record of this many bytes or more (its line
// feed not yet found) ends the run with report 22. Far above any line of a
// series or an answer, it stops a source without line feeds (/dev/zero, a
// binary file) from taking all memory before it is reported.
inline constexpr std::size_t kMaxRecordBuffer = std::size_t{256} << 20;  // 256 MiB

struct Record {
  const char* data = nullptr;  // valid until the next readRecord on the unit
  std::size_t size = 0;
};

// Delivers the next record of the unit's source into `record` and returns
// true, or returns false at end of file. A failing read ends the run with
// report 39, a buffer that cannot grow (no memory, or kMaxRecordBuffer
// reached) with report 22, and no memory for the
// unit's first buffer with report 41. After end of file the
// connection's platformReason holds the error of a read that signalled the end
// (a broken pipe), for the reason line of report 24.
bool readRecord(UnitConnection& connection, Record& record);

// What fetchRecord found.
enum class RecordStatus {
  kRecord,      // `record` holds the next record
  kEndOfFile,   // no further record
  kReadFailed,  // the platform's read failed (report 39); `platformError` holds its errno
  kTooLong,     // the buffer could not grow for the record (report 22)
  kNoMemory     // no memory for the unit's first buffer (report 41)
};

// readRecord without ending the run: the same records, the same reads, and
// a failure handed back instead of reported.
RecordStatus fetchRecord(UnitConnection& connection, Record& record, int& platformError);

// Reads one record of the console input unit into the 64-character field:
// its first 64 characters, blanks to the right. End of input ends the run with
// report 24.
void LineInput(std::int32_t unit, NameField& field);

}  // namespace lagsf
