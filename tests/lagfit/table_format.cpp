/*
 * Formats lag sums as table text, one CRLF-ended record of ln k and ln S(k) per lag, with every
 * field 15 characters wide.
 */
#include "tests/lagfit/table_format.h"

#include <cmath>
#include <cstdio>

namespace lagsf::lagfit::test {

std::string realField(float value) {
  char buf[64];
  if (std::isnan(value)) return " NaN           ";
  if (std::isinf(value)) return value > 0 ? " Infinity      " : " -Infinity     ";
  // Negative zero compares equal too, so it prints without a sign.
  if (value == 0.0f) return "  0.0000000E+00";
  const double a = std::fabs(static_cast<double>(value));
  if (a >= 0.1 && a < 1e7) {
    // Seven significant digits; glibc's printf rounds the exact binary value,
    // halfway cases to even, as lagsf does.
    const int whole = a < 1.0 ? 0 : static_cast<int>(std::floor(std::log10(a))) + 1;
    // For 12.5, whole is 2, so five decimals give "12.50000", padded to 11 characters plus four
    // blanks.
    std::snprintf(buf, sizeof buf, "%11.*f    ", 7 - whole, static_cast<double>(value));
    std::string s = buf;
    if (whole == 7) s = s.substr(1, 10) + ".    ";  // "%.0f" has no point
    return s;
  }
  std::snprintf(buf, sizeof buf, "%15.7E", static_cast<double>(value));
  return buf;
}

std::string tableRecord(float lnLag, float lnSum) {
  return realField(lnLag) + realField(lnSum) + "\r\n";
}

std::string tableFromLnSums(const std::vector<double>& lnSums) {
  std::string out;
  for (std::size_t i = 0; i < lnSums.size(); ++i) {
    // The index is the lag less one, so the sums must start at lag 1 without gaps.
    const float lnLag = static_cast<float>(std::log(static_cast<double>(i + 1)));
    out += tableRecord(lnLag, static_cast<float>(lnSums[i]));
  }
  return out;
}

std::string tableFromSums(const std::vector<float>& sums) {
  std::vector<double> ln;
  for (float s : sums) {
    // Ends the table at the first zero sum, whose logarithm is -infinity; skipping it instead
    // would shift later sums to wrong lags.
    if (s == 0.0f) break;
    ln.push_back(std::log(static_cast<double>(s)));
  }
  return tableFromLnSums(ln);
}

}  // namespace lagsf::lagfit::test
