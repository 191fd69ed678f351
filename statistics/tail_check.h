// The tail warning: whether the increments of a series may have no variance.
//
// A stable law with index alpha < 2 has no variance, and then the structure
// function's slope says nothing about H: the mean square difference follows
// the largest jumps (a walk of alpha-stable steps has slope near 1 whatever
// its exponent 1/alpha). The check takes Hill's estimate of the increments'
// tail index (tail_index.h: the same estimate the orders' flags use, with the
// same k) and its one-sided upper confidence bound alpha (1 + z / sqrt(k)),
// Hill's estimate being about normal with standard deviation alpha /
// sqrt(k); it warns when the bound is below 2, a tail index under 2 being
// then credible at about z standard errors. Its level on Gaussian walks and
// its power on heavy-tailed ones are measured in tools/lagfit/README.md.
//
// Nothing here prints or ends the process; errors are std::invalid_argument
// with the whole message.
#pragma once

#include <span>

#include "statistics/tail_index.h"

namespace lagsf::stats {

// The tail index below which the increments have no variance: the check
// warns when the upper bound is below it.
inline constexpr double kNoVarianceIndex = 2.0;

struct TailCheck {
  double alpha = 0.0;  // Hill's estimate
  double upper = 0.0;  // one-sided upper confidence bound, alpha (1 + z / sqrt(k))
  int k = 0;           // order statistics used
  bool warns = false;  // upper < kNoVarianceIndex: a tail index below 2 is credible
};

// z: the normal quantile of the one-sided bound.
// Preconditions: at least 50 increments, each finite; enough non-zero ones
// for Hill's k (defaultTailCount), the largest of them not all equal (a
// tail to measure). Violations throw std::invalid_argument.
TailCheck checkTails(std::span<const double> increments, double z = 1.0);

}  // namespace lagsf::stats
