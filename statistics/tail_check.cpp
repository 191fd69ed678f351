// The tail warning from Hill's estimate. See tail_check.h.
#include "statistics/tail_check.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace lagsf::stats {

// Reduces the increments to the sizes of the non-zero ones, takes Hill's estimate from the largest
// of them and compares its upper bound with the variance limit. Input that cannot give a finite
// estimate throws before the result is filled.
TailCheck checkTails(std::span<const double> increments, double z) {
  if (increments.size() < 50)
    throw std::invalid_argument("checkTails: needs at least 50 increments, got " +
                                std::to_string(increments.size()));
  for (double e : increments)
    if (!std::isfinite(e)) throw std::invalid_argument("checkTails: an increment is not finite");
  std::vector<double> sample = tailSampleOfIncrements(increments);
  // Eleven values are the least that support k = 10, because the estimate also needs a (k + 1)-th
  // value as its threshold.
  if (sample.size() < 11)
    throw std::invalid_argument("checkTails: " + std::to_string(sample.size()) +
                                " increments are not 0, too few to estimate a tail index");
  const int count = defaultTailCount(sample.size());
  const TailIndex index = hillEstimate(std::move(sample), count);
  if (!std::isfinite(index.alpha))
    throw std::invalid_argument(
        "checkTails: the largest increments are all equal, so there is no tail to estimate");
  TailCheck out;
  out.alpha = index.alpha;
  out.k = index.count;
  // With z = 1 and k = 25 the factor is 1.2: an estimate of 1.5 gives 1.8 and warns, 1.7 gives
  // 2.04 and does not.
  out.upper = out.alpha * (1.0 + z / std::sqrt(static_cast<double>(out.k)));
  out.warns = out.upper < kNoVarianceIndex;
  return out;
}

}  // namespace lagsf::stats
