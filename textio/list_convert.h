// The converting step of list value input: turns a scanned number token into
// a 32-bit integer or a 32-bit real.
//
// The real conversion follows fixed steps in double precision (nine-digit
// groups, a table of powers of ten, one product) and then rounds to single
// precision. It is deliberately not a correctly rounding conversion: a few
// tokens within a hair of a rounding boundary give the neighbouring value
// that strtof would not, and the series files depend on getting exactly these
// values. Never replace it with strtod, strtof or std::from_chars.
//
// Needs the floating-point environment of the run: binary64 arithmetic with
// round to nearest, no contraction, subnormals honoured.
#pragma once

#include <cstdint>

#include "textio/list_scan.h"

namespace lagsf {

// Why a well-scanned number cannot be taken by its target. Each of these is
// an input conversion error.
enum class ConvertError {
  kNone,
  kMisplacedSign,   // an integer-form token with a sign other than a leading one ("1+5")
  kIntegerRange,    // an integer outside -2,147,483,648 .. 2,147,483,647
  kNotAnInteger,    // a repeat count with a point or an exponent ("2.5*")
  kBadArrangement,  // characters that form no real number ("1+2+3", "1e5.3")
  kOverflow         // beyond the largest single value (real target) or beyond double range (integer
                    // target)
};

// Integer target. Integer form: an optional leading sign and digits, any
// number of them, in range. Real form: the value converted to double and
// truncated toward zero to 64 bits, of which the low 32 are kept ("1e10" ->
// 1410065408); a magnitude of 2^63 or more gives 0, as the masked invalid
// conversion does.
ConvertError convertToInteger(const NumberToken& token, std::int32_t& value);

// Real target: the fixed conversion. Examples: "2.5+3" -> 2500, "-0" -> -0.0,
// "1.0e-45" -> 2^-149, "1e-50" -> 0.0, "3.5e38" -> kOverflow.
ConvertError convertToReal(const NumberToken& token, float& value);

// A repeat count: integer form and in range only.
ConvertError convertRepeatCount(const NumberToken& token, std::int32_t& count);

}  // namespace lagsf
