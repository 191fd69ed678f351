// The lag sums of a resampled or simulated series, by lagsf's own kernel, so
// a resample's sums are formed exactly as the table's were.
#pragma once

#include <span>
#include <vector>

namespace lagsf::stats {

// sums[k - 1] = the sum of (series[j + k] - series[j])^2 over j, lag k =
// 1..lastLag; only these lags are summed. A lag at or past the series'
// length has no terms and stays 0.0. `sums` is resized to lastLag. Up to
// kProgramPoints values (constants.h) with lagsf's roundings and order;
// beyond, in double precision (wideLagSums) and rounded once.
void fitRangeLagSums(std::span<const float> series, int lastLag, std::vector<float>& sums);

// The same for a series held to double precision: up to kProgramPoints
// values it is kept to single precision first, as lagsf keeps a series.
void fitRangeLagSums(std::span<const double> series, int lastLag, std::vector<float>& sums);

// The lag sums of lags 1..lastLag in double precision, from double
// differences, each lag's terms added by the structure functions' fixed
// order (compensated across runs: the same bits on every machine and thread
// count); 0.0 for a lag at or past the length.
std::vector<double> wideLagSums(std::span<const double> series, int lastLag);

}  // namespace lagsf::stats
