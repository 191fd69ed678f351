// Fuzz target for list output read back by list input.
//
// The first byte of an input chooses how the platform delivers the bytes
// (the size of its reads, byte-at-a-time or block reads); after it, every
// five bytes are one item: a tag byte (low bit set: an integer) and the four
// bytes of an int32 value or of a float32 bit pattern, at most five items (a
// record of five reals is 75 characters, within the 80 of a list record).
// The items are formed into one record by composeListRecord, as ListOutput
// writes it, and list input reads each item back: a statement takes the
// first value of a record, so the record is delivered once for each item,
// starting at that item's field (the fields have fixed widths and always
// begin with a blank), each time ended by CR LF, through the platform read
// that list input uses. What must hold:
//
//   integer        the same value, exactly
//   finite real    a finite float whose field is the one written
//                  (write(read(write(x))) == write(x)), and which lies within
//                  half a unit of the field's last digit of x, plus one float
//                  spacing for the read's own rounding; a zero (a negative
//                  zero is written without its sign) comes back as zero
//   Infinity, NaN  refused with report 59, the target untouched: list input
//                  takes no words, so list output's " Infinity", " -Infinity"
//                  and " NaN" are not values to it (the table's " Infinity"
//                  is read by lagfit's own table reader, not by list input)
//
// and after the last item's record the input is at its end. A failed check
// aborts.
//
// Built with clang and -fsanitize=fuzzer it is a libFuzzer target; built
// otherwise it is linked with replay_main.cpp, a plain program that replays
// the files of the folders (or files) named on its command line. The read
// conversion needs the default floating-point environment (round to
// nearest, subnormals kept), which a process starts with.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "textio/list_field.h"
#include "textio/list_output.h"
#include "textio/list_statement.h"
#include "textio/messages.h"
#include "textio/record_input.h"
#include "textio/units.h"

namespace {

constexpr int kFakeHandle = 1000;
constexpr std::size_t kMaxItems = 5;
constexpr std::size_t kItemBytes = 5;

std::string gInput;  // the bytes the platform delivers
std::size_t gOffset = 0;
std::size_t gChunk = 1;

// The platform's read over gInput, in chunks of at most gChunk.
long fakeRead(int handle, void* buffer, std::size_t size) {
  if (handle != kFakeHandle || size == 0) std::abort();
  if (gOffset == gInput.size()) return 0;
  std::size_t n = size < gChunk ? size : gChunk;
  if (n > gInput.size() - gOffset) n = gInput.size() - gOffset;
  std::memcpy(buffer, gInput.data() + gOffset, n);
  gOffset += n;
  return static_cast<long>(n);
}

[[noreturn]] void fail(const char* what, const std::string& record, std::size_t item) {
  std::fprintf(stderr, "round trip check failed: %s (item %zu of record \"%s\")\n", what, item,
               record.c_str());
  std::abort();
}

std::string composeRecord(const std::array<lagsf::OutputItem, kMaxItems>& it, std::size_t n) {
  switch (n) {
    case 1:
      return lagsf::composeListRecord({it[0]});
    case 2:
      return lagsf::composeListRecord({it[0], it[1]});
    case 3:
      return lagsf::composeListRecord({it[0], it[1], it[2]});
    case 4:
      return lagsf::composeListRecord({it[0], it[1], it[2], it[3]});
    default:
      return lagsf::composeListRecord({it[0], it[1], it[2], it[3], it[4]});
  }
}

// The place value of a real field's last digit: 10^(E - d), with d the
// digits after the point and E the exponent (0 for the fixed form).
double lastDigitUnit(std::string_view field) {
  const std::size_t point = field.find('.');
  const std::size_t letter = field.find('E');
  const std::size_t digitsEnd = letter == std::string_view::npos ? field.find(' ', point) : letter;
  const std::size_t end = digitsEnd == std::string_view::npos ? field.size() : digitsEnd;
  const int decimals = static_cast<int>(end - point - 1);
  const int exponent = letter == std::string_view::npos ? 0 : std::atoi(field.data() + letter + 1);
  return std::pow(10.0, exponent - decimals);
}

std::string fieldText(float value) {
  const auto field = lagsf::formatListReal(value);
  return std::string(field.data(), field.size());
}

void checkReal(float x, float read, const lagsf::ListOutcome& got, const std::string& record,
               std::size_t item) {
  using Kind = lagsf::ListOutcome::Kind;
  if (!std::isfinite(x)) {
    if (got.kind != Kind::kError || got.error != lagsf::kListSyntaxError)
      fail("Infinity or NaN refused with report 59", record, item);
    if (read != 0.0f || std::signbit(read)) fail("the target untouched by a refusal", record, item);
    return;
  }
  if (got.kind != Kind::kValue || got.error != 0) fail("a finite real read back", record, item);
  if (!std::isfinite(read)) fail("a finite real reads back finite", record, item);
  const std::string written = fieldText(x);
  // The exponent form keeps 8 digits, whose step is ten times coarser just
  // above a power of ten than just below it: a float just above 10^k writes
  // "1.0000000E+k", and the float nearest that text lies below 10^k, where
  // the finer digits show it ("9.9999998E+(k-1)"). Six magnitudes do this
  // (1e-20, 1e-19, 1e-4, 1e31, 1e34, 1e36; a sweep of every float found no
  // other). Both conversions are correctly rounded there: what must hold is
  // that the value read back is the float next below, not that it writes the
  // same field.
  const bool decade =
      written.find("1.0000000E") != std::string::npos && read == std::nextafter(x, 0.0f);
  if (fieldText(read) != written && !decade)
    fail("the value read back writes the same field", record, item);
  if (x == 0.0f) {
    if (read != 0.0f) fail("zero reads back as zero", record, item);
    return;
  }
  // Both widened exactly; their difference is exact in double.
  const double difference = std::fabs(static_cast<double>(read) - static_cast<double>(x));
  const float larger = std::fmax(std::fabs(x), std::fabs(read));
  const double spacing =
      static_cast<double>(std::nextafter(larger, INFINITY)) - static_cast<double>(larger);
  const double bound = 0.5 * lastDigitUnit(written) * (1.0 + 1e-9) + spacing;
  if (!(difference <= bound)) {
    std::fprintf(stderr, "x = %a (%.9g), read = %a (%.9g), field \"%s\"\n", static_cast<double>(x),
                 static_cast<double>(x), static_cast<double>(read), static_cast<double>(read),
                 written.c_str());
    fail("within the rounding of the printed digits", record, item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kItemBytes) return 0;
  static constexpr std::size_t kChunks[] = {1, 2, 3, 7, 16, 64, 4096, 5};
  const std::uint8_t mode = data[0];

  // The items, and each one's field start in the record.
  std::array<lagsf::OutputItem, kMaxItems> items{};
  std::array<std::size_t, kMaxItems + 1> starts{};
  std::size_t n = 0;
  for (std::size_t at = 1; at + kItemBytes <= size && n < kMaxItems; at += kItemBytes) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, data + at + 1, sizeof bits);
    if ((data[at] & 1) != 0) {
      items[n] = lagsf::OutputItem::Integer(static_cast<std::int32_t>(bits));
      starts[n + 1] = starts[n] + lagsf::kIntegerFieldWidth;
    } else {
      float value;
      std::memcpy(&value, &bits, sizeof value);
      items[n] = lagsf::OutputItem::Real(value);
      starts[n + 1] = starts[n] + lagsf::kRealFieldWidth;
    }
    ++n;
  }
  const std::string record = composeRecord(items, n);
  if (record.size() != starts[n]) fail("fields of their fixed widths", record, n);

  // The record from each item's field on, each ended by CR LF.
  gInput.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (record[starts[i]] != ' ') fail("a field that begins with a blank", record, i);
    gInput.append(record, starts[i], std::string::npos);
    gInput += "\r\n";
  }
  gOffset = 0;
  gChunk = kChunks[mode & 7];

  lagsf::platform::SystemCalls saved = lagsf::platform::systemCalls();
  lagsf::platform::systemCalls().read = fakeRead;
  lagsf::UnitConnection connection;
  connection.unit = lagsf::kSeriesUnit;
  connection.handle = kFakeHandle;
  connection.resolvedName = "fuzz";
  connection.source.byteModeKnown = true;
  connection.source.byteAtATime = (mode & 8) != 0;

  for (std::size_t i = 0; i < n; ++i) {
    lagsf::UnitRecords records(connection);
    if (items[i].kind == lagsf::OutputItem::Kind::kInteger) {
      std::int32_t read = 0;
      const lagsf::ListOutcome got = lagsf::listStatement(records, read);
      if (got.kind != lagsf::ListOutcome::Kind::kValue || read != items[i].integer)
        fail("an integer reads back exactly", record, i);
    } else {
      float read = 0.0f;
      const lagsf::ListOutcome got = lagsf::listStatement(records, read);
      checkReal(items[i].real, read, got, record, i);
    }
  }
  {
    lagsf::UnitRecords records(connection);
    float rest = 0.0f;
    if (lagsf::listStatement(records, rest).kind != lagsf::ListOutcome::Kind::kEndOfFile)
      fail("nothing left after the last item", record, n);
  }
  lagsf::releaseRecordSource(connection.source);
  lagsf::platform::systemCalls() = saved;
  return 0;
}
