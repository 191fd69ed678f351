// The single-precision natural logarithm of the table output, and the math
// error report that ends the run when the argument has no logarithm.
#pragma once

namespace lagsf {

// ln(x) computed from the exact value of x in at least double precision and
// rounded once to single precision. ln(+Infinity) = +Infinity.
// x = +0.0 or -0.0: writes the SING math error report and ends the run with
// status 3. x negative (including -Infinity) or NaN: the DOMAIN report, status 3.
float naturalLog(float x);

enum class MathFailure { kDomain, kSing };

// The math error report ("\r\nrun-time error M6202: MATH\r\n- log: SING error\r\n"),
// with the traceback block unless switched off; ends the run with status 3.
[[noreturn]] void reportMathError(MathFailure failure);

}  // namespace lagsf
