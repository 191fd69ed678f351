// The fixed fields of list output and the line of the table file.
//
//   integer  12 characters, right-aligned             ("        1000")
//   real     15 characters, fixed or exponent form    ("  0.6931472    ", "  9.9999994E-02")
//
// Pure formatting: nothing here writes, allocates or ends the process, so the
// library package and any binding use these functions as they are, and the
// program's list output (list_output.h) builds its records from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lagsf {

inline constexpr std::size_t kIntegerFieldWidth = 12;
inline constexpr std::size_t kRealFieldWidth = 15;

// The 12-character integer field: 0 -> "           0", -5 -> "          -5".
std::array<char, kIntegerFieldWidth> formatListInteger(std::int32_t value);

// The 15-character real field, exact digits of the stored value, ties to even:
// 0.0 -> "  0.0000000E+00", 1.0078125 -> "   1.007812    ", NaN -> " NaN           ".
// Fixed form (seven significant digits) for magnitudes from 0.1 to below 1e7,
// exponent form (eight) otherwise; a negative zero shows no minus sign.
std::array<char, kRealFieldWidth> formatListReal(float value);

// One line of the table file: two real fields and CR LF, 32 bytes.
inline constexpr std::size_t kTableLineLength = 2 * kRealFieldWidth + 2;
using TableLineText = std::array<char, kTableLineLength>;

// The line for the two values as given: for 0 and ln 12 (2.4849067f) it is
// "  0.0000000E+00   2.484907    " followed by CR LF.
TableLineText formatTableLine(float lnLag, float lnSum);

// The line of two fields already formed, with CR LF.
TableLineText joinTableFields(const std::array<char, kRealFieldWidth>& first,
                              const std::array<char, kRealFieldWidth>& second);

}  // namespace lagsf
