// The package's fitLagSums (package/lagsf/fit.h) with its refusals as Error,
// for a caller that reports them in words of its own: Python names options
// by its keywords, where fitLagSums's FitError names them by the fields of
// FitOptions.
#pragma once

#include <span>

#include "package/lagsf/fit.h"
#include "statistics/error.h"

namespace lagsf::stats {

// fitLagSums: the same checks, fit and result; a refusal is an Error.
FitResult fitSums(std::span<const float> sums, const FitOptions& options);

// What `lagfit --csv` gives for a column of these values: the lag sums
// formed from the series itself (lagsf's sums up to kProgramPoints values,
// double precision beyond, from `wide`, the same values to double
// precision), N its length, the other options as fitSums takes them.
// `series` is each value rounded to single precision; a NaN is a gap, taken
// only with orders (the table then holds the mean squares over the pairs
// without a gap, and no interval is simulated). options.series and
// options.points must be empty. A refusal is an Error.
FitResult fitSeries(std::span<const float> series, std::span<const double> wide,
                    const FitOptions& options);

// The fewest values fitSeries takes: three lags to fit.
inline constexpr int kLeastFitValues = 4;

}  // namespace lagsf::stats
