// The table of connected units. See unit_table.h.
//
// Must never: drop a connection without releasing its handle, release a
// standard stream, or make a report (the reports use this table).
#include "textio/unit_table.h"

#include <atomic>
#include <optional>

#include "platform/platform.h"
#include "textio/held_records.h"

namespace lagsf {

namespace {

std::optional<UnitConnection> gUnits[kUnitSlots];

std::recursive_mutex gStatementLock;

// The handle of a statement that waits outside the statement lock, or -1.
std::atomic<int> gWaitingHandle{-1};

std::optional<UnitConnection>* slotOf(std::int32_t unit) {
  for (auto& slot : gUnits) {
    if (slot && slot->unit == unit) return &slot;
  }
  return nullptr;
}

}  // namespace

UnitConnection* newConnection(std::int32_t unit) {
  if (UnitConnection* existing = findUnit(unit)) discardUnit(*existing);
  for (auto& slot : gUnits) {
    if (!slot) {
      slot.emplace();
      slot->unit = unit;
      return &*slot;
    }
  }
  return nullptr;
}

UnitConnection* findUnit(std::int32_t unit) {
  auto* slot = slotOf(unit);
  return slot ? &**slot : nullptr;
}

std::size_t connectedUnits(std::int32_t (&units)[kUnitSlots]) {
  std::size_t count = 0;
  for (auto& slot : gUnits) {
    if (slot) units[count++] = slot->unit;
  }
  return count;
}

void discardUnit(UnitConnection& connection) {
  std::lock_guard<std::recursive_mutex> hold(gStatementLock);
  dropHeldRecords(connection.unit);
  if (!connection.standardStream && connection.handle >= 0) {
    platform::closeHandle(connection.handle);
  }
  connection.handle = -1;
  releaseRecordSource(connection.source);
  if (auto* slot = slotOf(connection.unit); slot != nullptr && &**slot == &connection) {
    slot->reset();
  }
}

void closeAllUnitsAtEnd() {
  std::lock_guard<std::recursive_mutex> hold(gStatementLock);
  // Whatever is held for a regular file is written first: the file keeps
  // every whole record (held_records.h; this makes no report).
  writeHeldRecordsQuietly();
  const int waiting = gWaitingHandle.load();
  for (auto& slot : gUnits) {
    if (slot && !slot->standardStream && slot->handle >= 0 && slot->handle != waiting) {
      platform::closeHandle(slot->handle);
    }
  }
}

std::recursive_mutex& statementLock() {
  return gStatementLock;
}

StatementLockReleased::StatementLockReleased(std::unique_lock<std::recursive_mutex>& hold,
                                             int handle)
    : hold_(hold) {
  gWaitingHandle.store(handle);
  hold_.unlock();
}

StatementLockReleased::~StatementLockReleased() {
  hold_.lock();
  gWaitingHandle.store(-1);
}

}  // namespace lagsf
