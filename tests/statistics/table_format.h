// Test support: tables in the exact form lagsf writes (two 15-character real
// fields per 30-character record, CR LF), made from lag sums or from ln
// values, so the tests can feed lagfit real-looking tables.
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

}  // namespace lagsf::test
