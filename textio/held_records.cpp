// Held records. See held_records.h.
#include "textio/held_records.h"

#include <climits>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "textio/reports.h"
#include "textio/unit_table.h"

namespace lagsf {

namespace {

// One page: the record bytes and where each record ends. 120 table lines of
// 32 bytes fill the bytes, so a 1,000-line table takes 9 writes. The page is
// in zero-filled static storage and is only touched once a record is held.
constexpr std::size_t kBlockRecords = 128;
constexpr std::size_t kBlockBytes = 4096 - kBlockRecords * sizeof(std::uint16_t);

struct alignas(4096) HeldBlock {
  char bytes[kBlockBytes];
  std::uint16_t ends[kBlockRecords];  // end of each held record within `bytes`
};

HeldBlock gBlock;
std::size_t gSize = 0;     // bytes held
std::size_t gRecords = 0;  // records held
std::int32_t gUnit = 0;    // the unit whose records are held (valid while gRecords > 0)

// Writes `size` bytes of `data`, whose records end at `ends[0, records)`.
// On a refused write, takes back the part of a record it left in the file
// and gives the error; 0 when everything was written.
platform::ErrorCode writeWholeRecords(int handle, const char* data, std::size_t size,
                                      const std::uint16_t* ends, std::size_t records) {
  std::size_t written = 0;
  const platform::ErrorCode error = platform::writeAll(handle, data, size, &written);
  if (error == 0) return 0;
  std::size_t whole = 0;  // end of the last record written in full
  for (std::size_t i = 0; i < records && ends[i] <= written; ++i)
    whole = ends[i];
  if (written > whole) {
    // Cutting fails only for a pipe or a device, where nothing can be taken
    // back; the report that follows is the same either way.
    (void)platform::takeBackLastBytes(handle, written - whole);
  }
  return error;
}

// Ends the run with report 38 on `connection` for the refused write.
[[noreturn]] void failWrite(UnitConnection& connection, platform::ErrorCode error) {
  connection.platformReason = static_cast<std::uint32_t>(error);
  failOnUnit(kWriteError, connection, Cleanup::kRelease);
}

// Writes the held block; `hold` holds the statement lock. Gives the owner and
// the error of a refused write; the block is empty afterwards either way, so
// that the interrupt thread never writes it a second time.
//
// A regular file is written under the lock. A pipe, a terminal or a device
// may take the write for ever, so the lock is let go meanwhile and a console
// interrupt can still end the run (a block is below PIPE_BUF, so a pipe gets
// it whole or not at all); `quietly`, on the way out of a run that ends
// anyway, such a block is not written at all.
platform::ErrorCode writeBlock(std::unique_lock<std::recursive_mutex>& hold, bool quietly,
                               UnitConnection*& owner) {
  owner = gRecords > 0 ? findUnit(gUnit) : nullptr;
  const std::size_t size = gSize;
  const std::size_t records = gRecords;
  gSize = 0;
  gRecords = 0;
  if (owner == nullptr || owner->handle < 0) return 0;
  if (owner->regularFile) {
    return writeWholeRecords(owner->handle, gBlock.bytes, size, gBlock.ends, records);
  }
  if (quietly) return 0;
  StatementLockReleased waiting(hold, owner->handle);
  return writeWholeRecords(owner->handle, gBlock.bytes, size, gBlock.ends, records);
}

}  // namespace

static_assert(kBlockBytes <= PIPE_BUF, "a block must reach a pipe in one piece");

bool holdsRecords(std::int32_t unit) {
  return unit != kConsoleOutputUnit && unit != kConsoleInputUnit;
}

void writeHeldRecords() {
  std::unique_lock<std::recursive_mutex> hold(statementLock());
  UnitConnection* owner = nullptr;
  if (const platform::ErrorCode error = writeBlock(hold, false, owner); error != 0) {
    failWrite(*owner, error);
  }
}

void writeHeldRecordsQuietly() {
  std::unique_lock<std::recursive_mutex> hold(statementLock());
  UnitConnection* owner = nullptr;
  (void)writeBlock(hold, true, owner);
}

void dropHeldRecords(std::int32_t unit) {
  std::lock_guard<std::recursive_mutex> hold(statementLock());
  if (gRecords > 0 && gUnit == unit) {
    gSize = 0;
    gRecords = 0;
  }
}

void holdRecord(UnitConnection& connection, std::string_view record,
                std::unique_lock<std::recursive_mutex>& hold) {
  if (gRecords > 0 && (gUnit != connection.unit || gRecords == kBlockRecords ||
                       gSize + record.size() > kBlockBytes)) {
    UnitConnection* owner = nullptr;
    if (const platform::ErrorCode error = writeBlock(hold, false, owner); error != 0) {
      failWrite(*owner, error);
    }
  }
  if (record.size() > kBlockBytes) {
    // Never made by this program (a record is at most 80 characters and its
    // line end); written alone rather than split.
    const std::uint16_t none[1] = {0};
    if (const platform::ErrorCode error =
            writeWholeRecords(connection.handle, record.data(), record.size(), none, 0);
        error != 0) {
      failWrite(connection, error);
    }
    return;
  }
  std::memcpy(gBlock.bytes + gSize, record.data(), record.size());
  gSize += record.size();
  gBlock.ends[gRecords++] = static_cast<std::uint16_t>(gSize);
  gUnit = connection.unit;
}

}  // namespace lagsf
