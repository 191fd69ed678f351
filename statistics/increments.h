// The increments of a series, in double precision.
#pragma once

#include <span>
#include <vector>

namespace lagsf::stats {

// The increments x[i + 1] - x[i] between adjacent present values of x, in
// order: a NaN is a gap, and a step that touches one is none. A series
// read in single precision gives its steps in double, as every check of
// the increments takes them.
std::vector<double> presentIncrements(std::span<const double> x);
std::vector<double> presentIncrements(std::span<const float> x);

}  // namespace lagsf::stats
