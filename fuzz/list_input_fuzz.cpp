// Fuzz target for record input and list value input.
//
// The first byte of an input chooses how it is read (integer or real target,
// end of file returned or not, byte-at-a-time or block reads, the size of the
// platform's reads, whether the input ends in a read failure, whether whole
// records are taken between statements as LineInput does); the rest is the
// bytes the platform delivers. Every statement must end in a value, a null
// value, a slash, end of file or a numbered report of the catalogue; anything
// else aborts.
//
// Built with clang and -fsanitize=fuzzer it is a libFuzzer target; built
// otherwise it is linked with replay_main.cpp, a plain program that replays
// the files of the folders (or files) named on its command line.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/platform.h"
#include "textio/list_statement.h"
#include "textio/record_input.h"
#include "textio/reports.h"
#include "textio/units.h"

namespace {

const std::uint8_t* gData = nullptr;
std::size_t gSize = 0;
std::size_t gOffset = 0;
std::size_t gChunk = 1;
bool gFailAtEnd = false;
constexpr int kFakeHandle = 1000;

// The platform's read over the fuzz bytes, in chunks of at most gChunk.
long fakeRead(int handle, void* buffer, std::size_t size) {
  if (handle != kFakeHandle) std::abort();
  if (size == 0) std::abort();  // record input never asks for nothing
  if (gOffset == gSize) return gFailAtEnd ? -EIO : 0;
  std::size_t n = size < gChunk ? size : gChunk;
  if (n > gSize - gOffset) n = gSize - gOffset;
  std::memcpy(buffer, gData + gOffset, n);
  gOffset += n;
  return static_cast<long>(n);
}

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

bool isCatalogued(std::uint16_t number) {
  return lagsf::messageTemplate(lagsf::severeCode(number)) != nullptr &&
         (number == lagsf::kRecordTooLong || number == lagsf::kReadError ||
          number == lagsf::kListSyntaxError || number == lagsf::kInputConversionError);
}

// One statement; false when the run would end here.
template <typename Target>
bool statement(lagsf::UnitConnection& connection, bool returnEndOfFile) {
  using Kind = lagsf::ListOutcome::Kind;
  Target target{};
  lagsf::UnitRecords records(connection);
  lagsf::ListOutcome got = lagsf::listStatement(records, target);
  switch (got.kind) {
    case Kind::kValue:
      if constexpr (std::is_same_v<Target, float>) check(std::isfinite(target), "a finite real");
      check(got.error == 0, "no error number with a value");
      return true;
    case Kind::kNull:
    case Kind::kSlash:
      check(got.error == 0, "no error number with a null value");
      return true;
    case Kind::kEndOfFile:
      return returnEndOfFile;  // without it, report 24 ends the run
    case Kind::kError:
      check(isCatalogued(got.error), "a numbered report of the catalogue");
      return false;
  }
  check(false, "a known outcome");
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  static constexpr std::size_t kChunks[] = {1, 2, 3, 7, 64, 4096, 1 << 16, 5};
  gData = data + 1;
  gSize = size - 1;
  gOffset = 0;
  gChunk = kChunks[(mode >> 3) & 7];
  gFailAtEnd = (mode & 0x40) != 0;
  const bool integerTarget = (mode & 1) != 0;
  const bool returnEndOfFile = (mode & 2) != 0;
  const bool lines = (mode & 0x80) != 0;

  lagsf::platform::SystemCalls saved = lagsf::platform::systemCalls();
  lagsf::platform::systemCalls().read = fakeRead;
  lagsf::UnitConnection connection;
  connection.unit = lagsf::kSeriesUnit;
  connection.handle = kFakeHandle;
  connection.resolvedName = "fuzz";
  connection.source.byteModeKnown = true;
  connection.source.byteAtATime = (mode & 4) != 0;

  // Every statement takes at least one record or ends the input, so the
  // number of statements is bounded by the bytes plus the ends of file.
  for (std::size_t turn = 0; turn < gSize + 4; ++turn) {
    if (lines && turn % 2 == 1) {
      lagsf::Record record;
      int error = 0;
      lagsf::RecordStatus status = lagsf::fetchRecord(connection, record, error);
      if (status == lagsf::RecordStatus::kRecord) {
        check(record.size <= gSize, "a record within the input");
        check(std::memchr(record.data, '\n', record.size) == nullptr, "no line feed in a record");
        continue;
      }
      if (status == lagsf::RecordStatus::kEndOfFile) break;  // report 24
      check(status == lagsf::RecordStatus::kReadFailed && error == EIO, "a read failure as given");
      break;
    }
    bool goesOn = integerTarget ? statement<std::int32_t>(connection, returnEndOfFile)
                                : statement<float>(connection, returnEndOfFile);
    if (!goesOn) break;
  }
  lagsf::releaseRecordSource(connection.source);
  lagsf::platform::systemCalls() = saved;
  return 0;
}
