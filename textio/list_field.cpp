// The fixed fields of list output and the table line. See list_field.h.
//
// Must never: round a real twice (the digits come straight from the stored
// float, exact, ties to even), or reach anything that writes or ends the
// process: the library package links this file alone.
#include "textio/list_field.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace lagsf {

namespace {

// Copies `text` right-aligned into `field[0, width)`; blanks on the left.
template <std::size_t N>
void placeRight(std::array<char, N>& field, std::size_t width, std::string_view text) {
  const std::size_t start = width - text.size();
  std::memset(field.data(), ' ', start);
  std::memcpy(field.data() + start, text.data(), text.size());
}

// "00" "01" .. "99": the two characters of every number below 100.
constexpr auto kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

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
  // (Seven independent comparisons with powers of ten, all exact in single
  // precision.)
  const int integerDigits = (magnitude >= 1.0f) + (magnitude >= 10.0f) + (magnitude >= 100.0f) +
                            (magnitude >= 1000.0f) + (magnitude >= 10000.0f) +
                            (magnitude >= 100000.0f) + (magnitude >= 1000000.0f);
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
  // The field from its right end: 4 blanks, then the text ending in column
  // 11 (the decimals, the point, the integer digits or "0", the sign), then
  // blanks. The seven digits (for R = 0 all seven after "0.", since 0.1 <=
  // magnitude < 1 gives 1,000,000 .. 9,999,999) are below 10^7.
  std::array<char, kRealFieldWidth> field;
  std::memset(field.data(), ' ', field.size());
  // The seven digits as characters, in two independent halves (three and
  // four digits) and pairs, rather than one chain of seven divisions.
  const auto seven = static_cast<std::uint32_t>(digits);
  const std::uint32_t high = seven / 10000;  // digits 1-3
  const std::uint32_t low = seven % 10000;   // digits 4-7
  const char text[7] = {static_cast<char>('0' + high / 100), kDigitPairs[2 * (high % 100)],
                        kDigitPairs[2 * (high % 100) + 1],   kDigitPairs[2 * (low / 100)],
                        kDigitPairs[2 * (low / 100) + 1],    kDigitPairs[2 * (low % 100)],
                        kDigitPairs[2 * (low % 100) + 1]};
  char* p = field.data() + 11;
  for (int i = 6; i >= integerDigits; --i)
    *--p = text[i];
  *--p = '.';  // no decimals when R = 7: the text then ends in the point
  if (integerDigits == 0) *--p = '0';
  for (int i = integerDigits - 1; i >= 0; --i)
    *--p = text[i];
  if (std::signbit(value)) *--p = '-';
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

TableLineText joinTableFields(const std::array<char, kRealFieldWidth>& first,
                              const std::array<char, kRealFieldWidth>& second) {
  TableLineText line;
  std::memcpy(line.data(), first.data(), kRealFieldWidth);
  std::memcpy(line.data() + kRealFieldWidth, second.data(), kRealFieldWidth);
  line[2 * kRealFieldWidth] = '\r';
  line[2 * kRealFieldWidth + 1] = '\n';
  return line;
}

TableLineText formatTableLine(float lnLag, float lnSum) {
  return joinTableFields(formatListReal(lnLag), formatListReal(lnSum));
}

}  // namespace lagsf
