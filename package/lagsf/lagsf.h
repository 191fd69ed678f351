// The lagsf library: the program's lag sums for a series of any length and
// any number of lags, and the value of its table's logarithm, without the
// program's dialogue, files or reports. Link lagsf::lagsf (find_package(lagsf)).
//
// The sums are bit for bit the program's when the calling thread computes
// under the program's floating-point settings: round to nearest, subnormals
// kept (no flush-to-zero), which is every thread's start-up state unless
// something turned on fast-math. FpEnvironment::establish() puts them in
// force; the kernels' own worker threads set them themselves.
//
//   std::vector<float> x = ...;                // the series
//   std::vector<float> sums(1000, 0.0f);       // lags 1..1000, added onto
//   lagsf::addLagSums(x, sums);
//   float lnSum = lagsf::naturalLogValue(sums[0]);   // for a sum > 0
#pragma once

#include "numeric/fp_environment.h"
#include "numeric/lag_kernels.h"
#include "numeric/log_value.h"
