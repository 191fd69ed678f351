// What every refusal of lagfit's readers must be, checked by their fuzz
// targets: a message that starts as it should, is valid UTF-8 with no
// control byte but the line feed (a NUL once cut a message short), and is
// bounded whatever the input (a message once copied a whole line of the
// file). A failed check aborts.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace lagsf::fuzz {

[[noreturn]] inline void failed(const char* what, std::string_view detail) {
  std::fprintf(stderr, "fuzz check failed: %s: %.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void check(bool condition, const char* what, std::string_view detail = {}) {
  if (!condition) failed(what, detail);
}

// Valid UTF-8 (no overlong form, surrogate or code point past U+10FFFF) and
// no control character but LF: no other C0 byte, no DEL, no C1 character.
inline bool printableUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = [&s](std::size_t at) { return static_cast<unsigned char>(s[at]); };
    const unsigned char lead = b(i);
    if (lead < 0x80) {
      if ((lead < 0x20 && lead != '\n') || lead == 0x7F) return false;
      ++i;
      continue;
    }
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      n = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      n = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + n > s.size() || b(i + 1) < low || b(i + 1) > high) return false;
    if (lead == 0xC2 && b(i + 1) < 0xA0) return false;  // a C1 control
    for (std::size_t k = 2; k < n; ++k)
      if (b(i + k) < 0x80 || b(i + k) > 0xBF) return false;
    i += n;
  }
  return true;
}

inline void checkMessage(std::string_view message, std::string_view head, std::size_t most) {
  check(message.substr(0, head.size()) == head, "the message starts as it should", message);
  check(printableUtf8(message), "the message is printable UTF-8", message);
  check(message.size() <= most, "the message is bounded", message.substr(0, 200));
}

}  // namespace lagsf::fuzz
