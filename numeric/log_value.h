// The value of the table's logarithm, without the report: ln(x) for an x that
// has one, computed in double from the exact value of x and rounded once to
// single precision. naturalLog gives this value after its checks; callers
// that must not end the process (a library, a binding) check x themselves
// and call this.
#pragma once

#include <cmath>

namespace lagsf {

// ln(x) for x > 0 (+Infinity included; ln(+Infinity) = +Infinity). The
// widening of a float to double is exact, so there is one rounding, from
// double to float. For x = 0, negative or NaN the result is that of the C
// library's log, never a report.
inline float naturalLogValue(float x) {
  return static_cast<float>(std::log(static_cast<double>(x)));
}

}  // namespace lagsf
