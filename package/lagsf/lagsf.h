// The lagsf library: the program's lag sums for a series of any length and
// any number of lags, the value of its table's logarithm and the bytes of its
// table's lines, the program's reading of a series file (series.h) and
// lagfit's fit and interval of a table of sums (fit.h, in a package built
// with the tools), without the program's dialogue, files or reports. Link
// lagsf::lagsf (find_package(lagsf)). Nothing in it writes to a standard
// stream or ends the process.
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
//   lagsf::TableLineText line;                     // the program's line for lag 1
//   if (lagsf::tableLine(1, sums[0], line)) std::fwrite(line.data(), 1, line.size(), out);
#pragma once

#include "numeric/fp_environment.h"
#include "numeric/lag_kernels.h"
#include "numeric/log_value.h"
#include "numeric/table_line.h"
#include "series.h"
#include "textio/list_field.h"
// The fit is installed with the package when the package holds it.
#if __has_include("fit.h")
#include "fit.h"
#endif
