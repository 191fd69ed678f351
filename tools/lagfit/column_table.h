// The log-log table lagsf would write for a series held in memory (a CSV
// column): the lag sums by lagsf's own kernels, for any length, each line
// formed as lagsf forms it (ln k and ln S(k) to single precision in the list
// output field) and read back by lagfit's table reader, so that a fit on it
// is bit for bit the fit on lagsf's table of the same values.
#pragma once

#include <span>
#include <string>

#include "tools/lagfit/table.h"

namespace lagsf::lagfit {

// Lags 1 to min(lastLag, series.size() - 1), stopping before the first zero
// sum as lagsf's table does. `name` goes into the table and messages.
// Error: fewer than 2 values, lastLag outside 1..1000, or a lag-1 sum of
// zero (every value equal: there is nothing to fit).
Table tableOfSeries(std::span<const float> series, int lastLag, const std::string& name);

}  // namespace lagsf::lagfit
