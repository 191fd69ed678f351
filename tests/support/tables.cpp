/*
 * Formats table text through a chain in which each builder hands on to the next: a series becomes
 * lag sums, sums become logarithms, and logarithms become records of two real fields. The line
 * generators give logarithms that can enter that chain at its last stage.
 */
#include "tests/support/tables.h"

#include <cmath>
#include <cstdio>

#include "numeric/lag_kernels.h"
#include "textio/list_output.h"

namespace lagsf::test {

std::string realField(float value) {
  // The program's own list output field, so these tables are byte for byte
  // what lagsf writes.
  const auto field = formatListReal(value);
  return std::string(field.data(), field.size());
}

std::string tableRecord(float lnLag, float lnSum) {
  return realField(lnLag) + realField(lnSum) + "\r\n";
}

std::string tableFromLnSums(const std::vector<double>& lnSums) {
  std::string out;
  for (std::size_t i = 0; i < lnSums.size(); ++i) {
    // Index 0 is lag 1, so the first field is ln 1 = 0.
    const float lnLag = static_cast<float>(std::log(static_cast<double>(i + 1)));
    out += tableRecord(lnLag, static_cast<float>(lnSums[i]));
  }
  return out;
}

std::string tableFromSums(const std::vector<float>& sums) {
  std::vector<double> ln;
  for (float s : sums) {
    // Ends the table instead of skipping a lag, since a record's lag comes from its position: {4,
    // 0, 9} gives one record.
    if (s == 0.0f) break;
    ln.push_back(std::log(static_cast<double>(s)));
  }
  return tableFromLnSums(ln);
}

std::string tableOfSeries(const std::vector<float>& values) {
  std::vector<float> sums(kLagCount, 0.0f);
  addLagSums(values, sums);
  return tableFromSums(sums);
}

std::vector<double> plantedLine(int lags, double slope, double intercept) {
  std::vector<double> ln;
  for (int k = 1; k <= lags; ++k)
    ln.push_back(slope * std::log(double(k)) + intercept);
  return ln;
}

std::vector<double> wiggledLine(int lags) {
  std::vector<double> ln;
  for (int k = 1; k <= lags; ++k)
    ln.push_back(1.2 * std::log(double(k)) + 0.05 * std::sin(k) + 3);
  return ln;
}

}  // namespace lagsf::test
