// Record fetching without a report: the buffered reading of a unit's
// records that the program's record and list input and the series reader
// share. See record_input.h.
//
// Must never: ask the platform for a byte beyond the line feed of the current
// record when standard input is a file or a pipe (a caller's further input
// must stay where it is), or allocate per record once the buffer is large
// enough.
#include "textio/record_input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace lagsf {

namespace {

// Large enough that the series file comes in a few reads of 64 KiB; the
// buffer still doubles for a longer record.
constexpr std::size_t kInitialCapacity = 65536;
// The first read of a source asks for 4 KiB and each further read for twice
// the last, up to the room in the buffer: a short file then touches only the
// pages of the buffer it fills (each first touch is a page fault), and a
// long one still comes in reads of 64 KiB after the first few.
constexpr std::size_t kFirstReadSize = 4096;
constexpr char kControlZ = 26;

bool readsStandardInput(const UnitConnection& c) {
  return c.standardStream && c.handle == platform::kStandardInput;
}

// Makes room for at least one more byte: moves the undelivered bytes to the
// front, or doubles the buffer. False when memory cannot be had.
bool makeRoom(RecordSource& s) {
  if (s.begin > 0) {
    std::memmove(s.buffer, s.buffer + s.begin, s.end - s.begin);
    s.end -= s.begin;
    s.begin = 0;
    if (s.end < s.capacity) return true;
  }
  std::size_t capacity = s.capacity == 0 ? kInitialCapacity : s.capacity * 2;
  if (capacity > kMaxRecordBuffer) capacity = kMaxRecordBuffer;
  if (capacity <= s.capacity) return false;  // at the bound: the record is too long
  char* grown = static_cast<char*>(std::realloc(s.buffer, capacity));
  if (grown == nullptr) return false;
  s.buffer = grown;
  s.capacity = capacity;
  return true;
}

// Delivers [begin, stop) as a record: a carriage return at its end is dropped.
// A record of one byte 26 is end of file. Returns kRecord or kEndOfFile.
RecordStatus deliver(RecordSource& s, std::size_t stop, std::size_t next, Record& record) {
  record.data = s.buffer + s.begin;
  record.size = stop - s.begin;
  s.begin = next;
  if (record.size > 0 && record.data[record.size - 1] == '\r') --record.size;
  if (record.size == 1 && record.data[0] == kControlZ) return RecordStatus::kEndOfFile;
  return RecordStatus::kRecord;
}

}  // namespace

RecordStatus fetchRecord(UnitConnection& c, Record& record, int& platformError) {
  RecordSource& s = c.source;
  if (!s.byteModeKnown) {
    s.byteAtATime = readsStandardInput(c) && !platform::isInteractive(c.handle);
    s.byteModeKnown = true;
  }
  if (s.begin == s.end) s.begin = s.end = 0;
  std::size_t scanned = s.begin;
  for (;;) {
    if (s.end > scanned) {
      const void* lineFeed = std::memchr(s.buffer + scanned, '\n', s.end - scanned);
      if (lineFeed != nullptr) {
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lineFeed) - s.buffer);
        return deliver(s, at, at + 1, record);
      }
      scanned = s.end;
    }
    if (s.atEnd) {
      if (s.begin == s.end) return RecordStatus::kEndOfFile;
      return deliver(s, s.end, s.end, record);  // bytes without a final line feed
    }
    if (s.end == s.capacity) {
      const std::size_t shift = s.begin;
      if (!makeRoom(s)) return s.capacity == 0 ? RecordStatus::kNoMemory : RecordStatus::kTooLong;
      scanned -= shift;
    }
    std::size_t want = 1;
    if (!s.byteAtATime) {
      if (s.readSize == 0) {
        s.readSize = kFirstReadSize;
      } else if (s.readSize < s.capacity) {
        s.readSize *= 2;
      }
      want = s.readSize < s.capacity - s.end ? s.readSize : s.capacity - s.end;
    }
    platform::ReadResult got = platform::readBytes(c.handle, s.buffer + s.end, want);
    if (got.error != 0) {
      if (got.error == EPIPE && readsStandardInput(c)) {
        // The writer of the pipe has gone: that is the end of the input.
        s.atEnd = true;
        s.endReason = got.error;
        continue;
      }
      platformError = got.error;
      return RecordStatus::kReadFailed;
    }
    if (got.count == 0) {
      s.atEnd = true;
      continue;
    }
    s.end += got.count;
  }
}

}  // namespace lagsf
