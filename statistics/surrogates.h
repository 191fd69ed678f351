// Surrogates of a series that keep one thing of its increments and destroy
// another: the nulls of the orders' tests (multifractal.h).
//
//   * randomSignSurrogate: each increment's sign drawn anew (+1 or -1, as
//     a fair coin), its size kept: the magnitudes and their dependence
//     (the volatility, a cascade) are the data's, any asymmetry is gone.
//     The null of the signed orders.
//   * mapToMarginal: a Gaussian noise (fGn at the data's H) sent through
//     the increments' own law by its normal quantile, value by value: the
//     noise's rank correlations, so the linear correlations of the
//     increments (their H), with the increments' marginal law. The null
//     "the linear correlations with the marginal law".
//
// Every surrogate is rebuilt as a walk from the series' first present
// value, keeping the series' gaps where it has them and each jump across a
// gap as it is (as shuffledSurrogate in multifractal.h does).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "statistics/increments.h"

namespace lagsf::stats {

// Rebuilds into `out` (x.size() values) the walk of x whose increments
// between adjacent present values are `steps` (as many as
// presentIncrements(x) gives), from x's first present value; gaps and the
// jumps across them as in x. std::invalid_argument on sizes that differ.
void rebuildWalk(std::span<const double> x, std::span<const double> steps, std::span<double> out);

// A random-sign surrogate of x into `out`: the coin flips from mt19937_64
// seeded `state` (one draw gives 64 flips), `state` moved on.
void randomSignSurrogate(std::span<const double> x, std::uint64_t& state, std::span<double> out);

// Phi(z), the standard normal law, to about 1e-7 (erfc by a Chebyshev
// fit), from arithmetic and portableExp alone.
double normalLaw(double z);

// `out[i]` = sortedSteps[min(n - 1, floor(Phi(gaussian[i]) n))], n =
// sortedSteps.size() (increasing, not empty): a unit-variance Gaussian
// value sent to the value of the same quantile. std::invalid_argument on
// sizes that differ or no steps.
void mapToMarginal(std::span<const double> gaussian, std::span<const double> sortedSteps,
                   std::span<double> out);

}  // namespace lagsf::stats
