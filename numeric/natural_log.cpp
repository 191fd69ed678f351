// The single-precision logarithm and the math error report. See natural_log.h.
//
// Must never: round the logarithm twice through a format other than double
// (the widening of a float to double is exact, so there is one rounding, from
// double to float), return for an argument that has no logarithm, or
// allocate on the way to the report.
#include "numeric/natural_log.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "numeric/log_value.h"
#include "textio/reports.h"

namespace lagsf {

float naturalLog(float x) {
  if (std::isnan(x)) reportMathError(MathFailure::kDomain);
  if (x == 0.0f) reportMathError(MathFailure::kSing);   // +0.0 and -0.0 alike
  if (x < 0.0f) reportMathError(MathFailure::kDomain);  // -Infinity included
  // +Infinity needs no case of its own: log(+Inf) is +Inf. glibc's double log
  // is accurate to well under one unit in the last place, so its one rounding
  // to float is exact except within about 2^-29 float units of a tie.
  return naturalLogValue(x);
}

void reportMathError(MathFailure failure) {
  // An empty line, "run-time error M<number>: MATH", "- log: <word> error",
  // each ended by CR LF (the error stream makes every LF a CR LF, so each
  // reaches it as CR CR LF).
  const bool sing = failure == MathFailure::kSing;
  const std::string_view number = sing ? "6202" : "6201";
  const std::string_view word = sing ? "SING" : "DOMAIN";

  char text[96];
  std::size_t size = 0;
  for (std::string_view part :
       {std::string_view("\r\nrun-time error M"), number, std::string_view(": MATH\r\n- log: "),
        word, std::string_view(" error\r\n")}) {
    std::memcpy(text + size, part.data(), part.size());
    size += part.size();
  }
  writeSevereReportAndEnd(std::string_view(text, size), 3);
}

}  // namespace lagsf
