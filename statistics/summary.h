// The summaries of a set of resampled estimates that the intervals use:
// mean, standard deviation and quantiles.
#pragma once

#include <vector>

namespace lagsf::stats {

// The mean of `v` (not empty), summed in order.
double meanOf(const std::vector<double>& v);

// The sample standard deviation of `v` (two values or more) about `mean`,
// divided by size - 1.
double sdOf(const std::vector<double>& v, double mean);

// The p-quantile of sorted values (not empty), interpolated linearly
// between order statistics (type 7): for {1, 2, 3, 4}, p 0.5 gives 2.5.
double quantileOfSorted(const std::vector<double>& sorted, double p);

}  // namespace lagsf::stats
