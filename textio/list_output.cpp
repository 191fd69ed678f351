// List output. See list_output.h.
//
// Must never: round a real twice (the digits come straight from the stored
// float, exact, ties to even), write a record in more than one write, or
// return before a console record and its CR LF have been handed to the
// platform (a file unit's records are held whole and written in blocks, see
// held_records.h).
#include "textio/list_output.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "textio/held_records.h"
#include "textio/reports.h"
#include "textio/units.h"

namespace lagsf {

namespace {

constexpr std::size_t kLineEndLength = 2;  // CR LF

// Copies `text` right-aligned into `field[0, width)`; blanks on the left.
template <std::size_t N>
void placeRight(std::array<char, N>& field, std::size_t width, std::string_view text) {
  const std::size_t start = width - text.size();
  std::memset(field.data(), ' ', start);
  std::memcpy(field.data() + start, text.data(), text.size());
}

// Fixed form, 0.1 <= magnitude < 1e7: seven significant digits, the text
// right-aligned in 11 columns and followed by 4 blanks.
//
// The digits are those of the stored value rounded once at the last decimal
// kept, ties to even, formed in integer arithmetic: the magnitude is
// m x 2^-s exactly (m the 24-bit significand, s from 0 to 27 in this range),
// so magnitude x 10^(7 - R) is m x 10^(7 - R) / 2^s, whose numerator is below
// 2^48; the quotient is the digits, the remainder decides the rounding. The
// float32 sweep test checks every value against the exact expansion.
std::array<char, kRealFieldWidth> fixedField(float value, float magnitude) {
  // R, the digits before the point, rests on the stored magnitude itself. At
  // single precision the rounding to 7 - R decimals never carries into a new
  // leading digit (the float just below each power of ten keeps 7 digits),
  // so R stays valid after rounding; the float32 sweep test proves it.
  int integerDigits = 0;
  for (float bound = 1.0f; integerDigits < 7 && magnitude >= bound; bound *= 10.0f) {
    ++integerDigits;
  }
  static constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  std::uint32_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const std::uint64_t significand = (bits & 0x7FFFFFu) | 0x800000u;  // always normal here
  const int shift = 150 - static_cast<int>(bits >> 23);              // 0 .. 27
  const std::uint64_t scaled = significand * kPowers[7 - integerDigits];
  std::uint64_t digits = scaled >> shift;
  if (shift > 0) {
    const std::uint64_t rest = scaled & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (digits & 1) != 0)) ++digits;
  }
  // The seven digits: R before the point and 7 - R after it, or for R = 0
  // all seven after "0." (0.1 <= magnitude < 1 gives 1,000,000 .. 9,999,999).
  char seven[7];
  for (int i = 6; i >= 0; --i) {
    seven[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  char text[12];
  char* p = text;
  if (std::signbit(value)) *p++ = '-';
  if (integerDigits == 0) {
    *p++ = '0';
    *p++ = '.';
    std::memcpy(p, seven, 7);
    p += 7;
  } else {
    std::memcpy(p, seven, static_cast<std::size_t>(integerDigits));
    p += integerDigits;
    *p++ = '.';  // no decimals when R = 7: the text then ends in the point
    std::memcpy(p, seven + integerDigits, static_cast<std::size_t>(7 - integerDigits));
    p += 7 - integerDigits;
  }
  std::array<char, kRealFieldWidth> field;
  std::memset(field.data(), ' ', field.size());
  placeRight(field, 11, std::string_view(text, static_cast<std::size_t>(p - text)));
  return field;
}

// Exponent form: eight significant digits, "E", sign and two exponent digits,
// right-aligned in 15 columns.
std::array<char, kRealFieldWidth> exponentField(float value, float magnitude) {
  char text[24];
  char* p = text;
  if (std::signbit(value)) *p++ = '-';
  // Scientific form with 7 digits after the point is "d.ddddddde-XX": the
  // exponent is taken after rounding and has at least two digits, and float
  // exponents (-45 to +38) never need a third.
  auto [end, error] =
      std::to_chars(p, text + sizeof text, magnitude, std::chars_format::scientific, 7);
  (void)error;  // 14 characters at most
  for (char* c = p; c != end; ++c) {
    if (*c == 'e') *c = 'E';
  }
  std::array<char, kRealFieldWidth> field;
  placeRight(field, kRealFieldWidth, std::string_view(text, static_cast<std::size_t>(end - text)));
  return field;
}

std::array<char, kRealFieldWidth> wordField(std::string_view word) {
  std::array<char, kRealFieldWidth> field;
  std::memset(field.data(), ' ', field.size());
  std::memcpy(field.data() + 1, word.data(), word.size());
  return field;
}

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

std::array<char, kIntegerFieldWidth> formatListInteger(std::int32_t value) {
  char text[16];
  // Converted as a 32-bit value: -2147483648 has no positive counterpart, so
  // the sign is left to to_chars rather than negating.
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  (void)error;  // 11 characters at most
  std::array<char, kIntegerFieldWidth> field;
  placeRight(field, kIntegerFieldWidth,
             std::string_view(text, static_cast<std::size_t>(end - text)));
  return field;
}

std::array<char, kRealFieldWidth> formatListReal(float value) {
  if (std::isnan(value)) return wordField("NaN");
  if (std::isinf(value)) return wordField(value < 0.0f ? "-Infinity" : "Infinity");
  // Zero of either sign: a negative zero shows no minus sign.
  if (value == 0.0f) return wordField(" 0.0000000E+00");
  const float magnitude = std::fabs(value);
  // 0.1f is slightly above one tenth and the float below it slightly below,
  // so comparing with 0.1f decides "magnitude >= 0.1" on the exact value.
  // 1e7 is exact in single precision.
  if (magnitude >= 0.1f && magnitude < 1.0e7f) return fixedField(value, magnitude);
  return exponentField(value, magnitude);
}

std::string composeListRecord(std::initializer_list<OutputItem> items) {
  std::string record;
  record.reserve(kMaxRecordLength);
  composeInto(record, items);
  return record;
}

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

}  // namespace lagsf
