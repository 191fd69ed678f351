// The user's text as the statistics read it and show it back: the one reader
// of whole numbers that every option and column number goes through, the
// form in which a message quotes a file's (or a command line's) text, and the
// name of a text encoding lagfit does not read.
//
//   readWhole("03000") -> 3000 (decimal: a leading zero is no octal prefix)
//   readWhole("+5"), readWhole(" 5"), readWhole("0x10") -> not a whole number
//   quoted("2\0003") -> "2\x003"
//   quoted(a line of 5000 'x') -> "xxxx...x..." (5000 bytes), 40 of them shown
//   wideEncoding("\xFF\xFEv\0").name -> "UTF-16 (little-endian)"
//
// Nothing here writes to a standard stream or ends the process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lagsf::stats {

enum class WholeRead {
  kValue,      // digits only, and the value fits
  kNotDigits,  // empty, or a byte that is not 0 to 9 (a sign, a blank, a point, a prefix)
  kTooLarge,   // digits only, past `largest`
};

// A whole number in decimal digits ('0' to '9', at least one; leading zeros
// count for nothing). `value` is set for kValue only.
WholeRead readWhole(std::string_view text, long long& value, long long largest);

// The same, and the value from `low` to `high`: false for anything else.
bool wholeIn(std::string_view text, long long low, long long high, long long& value);

// The shortest decimal that reads back as `value`: 0.01, 2.5, 8.
std::string shortestText(double value);

// The most bytes of a text a message shows.
inline constexpr std::size_t kShownBytes = 40;

// A text in a message, in quotation marks: at most kShownBytes of it (cut
// between characters of UTF-8), then, when it is longer, "..." and its length
// in bytes after the closing mark. A NUL, another control byte, a byte that
// is not part of valid UTF-8, and a backslash are written as \xNN (\\ for the
// backslash), so that the message is whole, printable UTF-8 whatever the
// input held.
std::string quoted(std::string_view text);

// A name or value as a message shows it: as it is when it is short, not
// empty and needs no escape, else quoted().
std::string shownName(std::string_view text);

// A text encoding lagfit does not read: its name ("UTF-16 (little-endian)")
// and iconv's ("UTF-16LE"); both null for none.
struct WideEncoding {
  const char* name = nullptr;
  const char* iconvName = nullptr;
  explicit operator bool() const { return name != nullptr; }
};

// UTF-16 or UTF-32, little- or big-endian, for bytes that begin with that
// byte-order mark, or whose first 8 bytes have that encoding's pattern of
// NUL bytes (characters below U+0100, as an ASCII header or number gives);
// none for anything else. ASCII and UTF-8 text never holds a NUL, so
// neither is ever taken for one of these.
WideEncoding wideEncoding(std::string_view bytes);

}  // namespace lagsf::stats
