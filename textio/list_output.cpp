// List output. See list_output.h.
//
// Must never: write a record in more than one write, or return before a
// console record and its CR LF have been handed to the platform (a file
// unit's records are held whole and written in blocks, see held_records.h).
// The fields themselves are formed in list_field.cpp.
#include "textio/list_output.h"

#include <mutex>

#include "platform/platform.h"
#include "textio/held_records.h"
#include "textio/reports.h"
#include "textio/units.h"

namespace lagsf {

namespace {

constexpr std::size_t kLineEndLength = 2;  // CR LF

// Appends the fields of `items` to `out`.
void composeInto(std::string& out, std::initializer_list<OutputItem> items) {
  bool recordStart = true;
  for (const OutputItem& item : items) {
    switch (item.kind) {
      case OutputItem::Kind::kText:
        if (recordStart) out.append(" ", 1);
        out.append(item.text.data(), item.text.size());
        break;
      case OutputItem::Kind::kInteger: {
        auto field = formatListInteger(item.integer);
        out.append(field.data(), field.size());
        break;
      }
      case OutputItem::Kind::kReal: {
        auto field = formatListReal(item.real);
        out.append(field.data(), field.size());
        break;
      }
    }
    recordStart = false;
  }
}

}  // namespace

std::string composeListRecord(std::initializer_list<OutputItem> items) {
  std::string record;
  record.reserve(kMaxRecordLength);
  composeInto(record, items);
  return record;
}

namespace {

// Hands one whole record (line end included) of `unit` to the platform, or
// holds it for a file unit; `hold` is the caller's hold on the statement lock.
void emitRecord(UnitConnection& connection, std::int32_t unit, std::string_view record,
                std::unique_lock<std::recursive_mutex>& hold) {
  if (holdsRecords(unit)) {
    // A file unit's records are gathered and written in blocks of whole
    // records (held_records.h).
    holdRecord(connection, record, hold);
    return;
  }
  platform::ErrorCode error = 0;
  if (connection.regularFile) {
    std::size_t written = 0;
    error = platform::writeAll(connection.handle, record.data(), record.size(), &written);
    // A full disk or the file size limit can cut the record: take its first
    // part back, so that the file keeps whole lines only.
    if (error != 0) platform::takeBackLastBytes(connection.handle, written);
  } else {
    // A pipe nobody reads, a terminal on hold or a device may take this write
    // for ever: a console interrupt must still end the run meanwhile. A record
    // is far shorter than PIPE_BUF, so it reaches a pipe whole or not at all.
    StatementLockReleased waiting(hold, connection.handle);
    error = platform::writeAll(connection.handle, record.data(), record.size());
  }
  if (error != 0) {
    connection.platformReason = static_cast<std::uint32_t>(error);
    failOnUnit(kWriteError, connection, Cleanup::kRelease);
  }
}

}  // namespace

void ListOutput(std::int32_t unit, std::initializer_list<OutputItem> items) {
  // The console unit connects itself here at first use; that may wait (a
  // LAG_PRINT FIFO waits for its reader), so it happens before the lock.
  UnitConnection& connection = unitForStatement(unit);
  // A console record goes out at once, after anything held, so that lines
  // reach a shared console in the order they were made.
  if (!holdsRecords(unit)) writeHeldRecords();
  // Held to the end of the write: the console interrupt thread closes units
  // under the same lock, so a record reaches a file whole (or is held whole)
  // or not at all.
  std::unique_lock<std::recursive_mutex> hold(statementLock());

  // The record and its line end in one buffer, so that they reach the
  // platform with one write. Every list this program writes fits in 80
  // characters; a longer list (never made here) is written as one longer
  // record rather than wrapped or cut, so no byte is lost. The buffer is
  // kept from record to record (only ever used under the lock).
  static std::string record;
  record.clear();
  record.reserve(kMaxRecordLength + kLineEndLength);
  composeInto(record, items);
  record.append("\r\n", kLineEndLength);
  emitRecord(connection, unit, record, hold);
}

void OutputRecord(std::int32_t unit, std::string_view record) {
  UnitConnection& connection = unitForStatement(unit);
  if (!holdsRecords(unit)) writeHeldRecords();
  std::unique_lock<std::recursive_mutex> hold(statementLock());
  emitRecord(connection, unit, record, hold);
}

}  // namespace lagsf
