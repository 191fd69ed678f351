// Test support: tables in the exact form lagsf writes (two 15-character real
// fields per 30-character record, CR LF), made from lag sums, from ln values
// or from a series, so the tests can feed lagfit real-looking tables; and
// the lines the tests plant in them.
#pragma once

#include <string>
#include <vector>

namespace lagsf::test {

// The 15-character list output field of a single-precision value.
std::string realField(float value);

// One record with its CR LF.
std::string tableRecord(float lnLag, float lnSum);

// The table for lags 1..lnSums.size(): ln k rounded to single precision, and
// the given ln S(k) (rounded to single precision; +Infinity allowed).
std::string tableFromLnSums(const std::vector<double>& lnSums);

// The table lagsf writes for these lag sums (sums[k - 1] is lag k), up to the
// first zero sum.
std::string tableFromSums(const std::vector<float>& sums);

// The table lagsf writes for a series of these values, all of them entered:
// the program's own kernel over its 1,000 lags.
std::string tableOfSeries(const std::vector<float>& values);

// ln S(k) = slope ln k + intercept for lags 1..lags: a planted exponent.
std::vector<double> plantedLine(int lags, double slope, double intercept);

// ln S(k) = 1.2 ln k + 0.05 sin k + 3 for lags 1..lags: slope 1.2 with a
// wiggle, so that every N, range and seed shows in what lagfit says.
std::vector<double> wiggledLine(int lags = 300);

}  // namespace lagsf::test
