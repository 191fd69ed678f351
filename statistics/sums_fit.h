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

}  // namespace lagsf::stats
