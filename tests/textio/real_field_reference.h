// An independent way to the 15-character real field, for the float32 sweeps.
//
// The digits come from glibc's printf of the exactly widened double: glibc
// prints the exact binary value rounded once under the current rounding mode
// (to nearest, ties to even), and shares no code with std::to_chars. The
// digits are then laid into the field by hand from the exponent printf found
// after its rounding, whereas the formatter decides the layout from the
// stored value before rounding; a carry into a new decade would show up as a
// difference.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lagsf::test {

// The decimal digits and exponent of printf("%.*e", significant - 1, a).
struct Scientific {
  char digits[12];  // `significant` digits, no point
  int exponent;
};

inline Scientific scientificDigits(double a, int significant) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*e", significant - 1, a);
  Scientific s{};
  int n = 0;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p != '.') s.digits[n++] = *p;
  }
  s.exponent = std::atoi(p + 1);
  return s;
}

// The sign and digits of the field of a finite non-zero magnitude (what the
// field holds without its padding), built from printf's digits.
inline std::string referenceText(double a, bool negative, bool* fixedForm) {
  std::string text = negative ? "-" : "";
  *fixedForm = a >= 0.1 && a < 1.0e7;
  if (*fixedForm) {
    Scientific s = scientificDigits(a, 7);
    if (s.exponent < 0) {
      // 0.1 <= a < 1 rounds to seven decimals: "0." and the seven digits.
      text += "0.";
      text.append(s.digits, 7);
    } else {
      text.append(s.digits, static_cast<std::size_t>(s.exponent) + 1);
      text += '.';
      text.append(s.digits + s.exponent + 1, static_cast<std::size_t>(6 - s.exponent));
    }
  } else {
    Scientific s = scientificDigits(a, 8);
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", s.exponent < 0 ? '-' : '+',
                  std::abs(s.exponent));
    text += s.digits[0];
    text += '.';
    text.append(s.digits + 1, 7);
    text += exponent;
  }
  return text;
}

inline std::string padField(const std::string& text, bool fixedForm) {
  if (fixedForm) {
    return std::string(11 - text.size(), ' ') + text + "    ";
  }
  return std::string(15 - text.size(), ' ') + text;
}

// The whole field of any float.
inline std::string referenceField(float v) {
  if (std::isnan(v)) return " NaN           ";
  if (std::isinf(v)) return v > 0 ? " Infinity      " : " -Infinity     ";
  if (v == 0.0f) return "  0.0000000E+00";
  bool fixedForm = false;
  std::string text = referenceText(std::fabs(static_cast<double>(v)), v < 0, &fixedForm);
  return padField(text, fixedForm);
}

inline std::string asString(const std::array<char, 15>& field) {
  return std::string(field.data(), field.size());
}

inline float fromBits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

}  // namespace lagsf::test
