// The user's text read and shown back. See input_text.h.
#include "statistics/input_text.h"

#include <charconv>

namespace lagsf::stats {

WholeRead readWhole(std::string_view text, long long& value, long long largest) {
  if (text.empty()) return WholeRead::kNotDigits;
  for (char c : text)
    if (c < '0' || c > '9') return WholeRead::kNotDigits;
  long long read = 0;
  for (char c : text) {
    const int digit = c - '0';
    if (read > (largest - digit) / 10) return WholeRead::kTooLarge;
    read = read * 10 + digit;
  }
  value = read;
  return WholeRead::kValue;
}

bool wholeIn(std::string_view text, long long low, long long high, long long& value) {
  long long read = 0;
  if (readWhole(text, read, high) != WholeRead::kValue || read < low) return false;
  value = read;
  return true;
}

std::string shortestText(double value) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end.ptr);
}

namespace {

// The length of the valid UTF-8 character at the start of `s` (1 to 4), or
// 0 when it does not start with one: a stray continuation byte, an overlong
// form, a surrogate, a code point past U+10FFFF, or a character cut off.
std::size_t utf8Length(std::string_view s) {
  const auto byte = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

// A control character of its own, whose bytes are escaped too: C0, DEL, C1.
bool control(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
  return lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

void escape(unsigned char byte, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// The first kShownBytes bytes of `text` (fewer where a character would be
// cut), escaped; `needed` is set when anything was escaped.
std::string shownPart(std::string_view text, std::size_t& shown, bool& needed) {
  std::string out;
  shown = 0;
  needed = false;
  while (shown < text.size()) {
    const std::string_view rest = text.substr(shown);
    std::size_t length = utf8Length(rest);
    const bool valid = length > 0;
    if (!valid) length = 1;
    if (shown + length > kShownBytes) break;
    const std::string_view character = rest.substr(0, length);
    if (!valid || control(character)) {
      for (char c : character)
        escape(static_cast<unsigned char>(c), out);
      needed = true;
    } else if (character == "\\") {
      out += "\\\\";
      needed = true;
    } else {
      out += character;
    }
    shown += length;
  }
  return out;
}

}  // namespace

std::string quoted(std::string_view text) {
  std::size_t shown = 0;
  bool escaped = false;
  const std::string part = shownPart(text, shown, escaped);
  if (shown == text.size()) return '"' + part + '"';
  return '"' + part + "...\" (" + std::to_string(text.size()) + " bytes)";
}

std::string shownName(std::string_view text) {
  std::size_t shown = 0;
  bool escaped = false;
  std::string part = shownPart(text, shown, escaped);
  if (shown == text.size() && !escaped && !text.empty()) return part;
  return quoted(text);
}

WideEncoding wideEncoding(std::string_view bytes) {
  static constexpr WideEncoding k32Little{"UTF-32 (little-endian)", "UTF-32LE"},
      k32Big{"UTF-32 (big-endian)", "UTF-32BE"}, k16Little{"UTF-16 (little-endian)", "UTF-16LE"},
      k16Big{"UTF-16 (big-endian)", "UTF-16BE"};
  const auto starts = [&bytes](std::string_view mark) {
    return bytes.substr(0, mark.size()) == mark;
  };
  using namespace std::string_view_literals;
  if (starts("\xFF\xFE\0\0"sv)) return k32Little;
  if (starts("\0\0\xFE\xFF"sv)) return k32Big;
  if (starts("\xFF\xFE"sv)) return k16Little;
  if (starts("\xFE\xFF"sv)) return k16Big;
  // Without a mark: the first 8 bytes as characters below U+0100, each unit
  // of `width` bytes non-NUL at `at` only.
  if (bytes.size() < 8) return {};
  const auto pattern = [&bytes](std::size_t width, std::size_t at) {
    for (std::size_t unit = 0; unit < 8; unit += width)
      for (std::size_t i = 0; i < width; ++i)
        if ((bytes[unit + i] == '\0') == (i == at)) return false;
    return true;
  };
  if (pattern(4, 0)) return k32Little;
  if (pattern(4, 3)) return k32Big;
  if (pattern(2, 0)) return k16Little;
  if (pattern(2, 1)) return k16Big;
  return {};
}

}  // namespace lagsf::stats
