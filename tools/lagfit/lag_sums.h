// The lag sums of a resampled or simulated series, by lagsf's own kernel, so
// a resample's sums are formed exactly as the table's were.
#pragma once

#include <span>
#include <vector>

namespace lagsf::lagfit {

// sums[k - 1] = the sum of (series[j + k] - series[j])^2 over j, lag k =
// 1..lastLag, with lagsf's roundings and order. `series` has more than
// lastLag values and at most lagsf's 50,000; `sums` is resized to lastLag.
void fitRangeLagSums(std::span<const float> series, int lastLag, std::vector<float>& sums);

}  // namespace lagsf::lagfit
