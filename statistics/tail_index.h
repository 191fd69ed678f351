// Hill's estimate of the tail index of a series' increments: the one
// estimator behind the tail warning (tail_check.h) and the orders' moment
// flags (multifractal.h), so that one run reports one tail index with its k.
//
// The sample: the absolute lag-1 increments |x[i+1] - x[i]| that touch no
// gap, are finite and are not 0 (m of them). Hill's estimate from the k
// largest, X_(1) >= X_(2) >= ... >= X_(k+1):
//   alpha = k / sum_{i=1..k} ln(X_(i) / X_(k+1)),
// about normal with standard deviation alpha / sqrt(k) (Hill 1975). The
// logarithm is portableLog, so the bits are the same on every machine.
//
// Why this form:
//   * Not centred. What the tail decides is whether the structure
//     functions exist, and S_q(k) is the mean of |x[j+k] - x[j]|^q, a moment
//     of the increments about 0: the tail that matters is that of |d|
//     itself. A shift leaves the index of a tail unchanged; centring on the
//     median would measure another sample than the one whose moments are
//     taken (and changes nothing that matters for a symmetric law).
//   * Zeros left out: a repeated value (a quantised or stuck record) says
//     nothing about the tail, and without zeros X_(k+1) > 0 whenever
//     there are k + 1 increments.
//   * k = ceil(sqrt(m)), at least 10 (defaultTailCount). Hill's estimate
//     is consistent only when k grows without bound while k / m falls to 0:
//     then the threshold X_(k+1) climbs into the tail as m grows, and the
//     body of the law stops biasing the estimate. A fixed share keeps the
//     bias of the body at every length: from the largest 5 %, Gaussian
//     increments read about 6.0 whatever m (measured from 200 to 50,000
//     values), so the orders' rule would flag orders 6 to 8 of a long
//     Gaussian walk as moments that may not exist; with sqrt(m) their
//     estimate grows with m (3.4 at m = 50, 6.8 at 1,000, 10.5 at 50,000),
//     as a law with every moment should. The square root is the rate that
//     balances bias against spread for a second-order parameter of -1/2
//     (Student's t with 4 degrees of freedom; Hall 1982) and errs towards
//     small k, so towards less bias, for the laws near index 2 whose
//     variance is in question; the price is a wider bound, so less power
//     than a larger k at the lengths where that k's bias does not yet
//     show. The orders' rule was tuned and studied with it
//     (tools/lagfit/study/multifractal.md); the tail warning's level and
//     power with it, beside the former 5 % rule, are in
//     tools/lagfit/README.md (Heavy tails).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace lagsf::stats {

struct TailIndex {
  double alpha = 0.0;  // Hill's estimate; +infinity when the k + 1 largest are equal
  int count = 0;       // k
  int increments = 0;  // m: the sample's size
};

// Hill's k for a sample of m: ceil(sqrt(m)), at least 10 (and at most m - 1).
int defaultTailCount(std::size_t increments);

// The sample of a series x (NaN = gap): |x[i+1] - x[i]| for each pair of
// neighbours without a gap whose difference is finite and not 0, in order.
std::vector<double> tailSample(std::span<const double> x);

// The same of increments already formed (NaN: one that touched a gap).
std::vector<double> tailSampleOfIncrements(std::span<const double> increments);

// Hill's estimate from the `count` largest of `sample` (positive, finite).
// std::invalid_argument when count < 2 or the sample holds fewer than
// count + 1 values.
TailIndex hillEstimate(std::vector<double> sample, int count);

// hillEstimate(tailSample(x), count): the tail index of a series' increments.
TailIndex hillTailIndex(std::span<const double> x, int count);

}  // namespace lagsf::stats
