// The lagsf library: the program's lag sums for a series of any length and
// any number of lags, the value of its table's logarithm and the bytes of its
// table's lines, the program's reading of a series file (series.h), the
// structure functions of every order of a series with gaps
// (numeric/structure_functions.h) and lagfit's fit and interval of a table
// of sums, with its analysis of every order (fit.h, in a package built with
// the tools), without the program's dialogue, files or reports. Link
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
//
// Errors, one convention for the whole package: a function throws only when
// it cannot serve the request at all, with a standard exception for a limit
// of the library (std::length_error, std::bad_alloc) and FitError (a
// std::runtime_error) for a fit request lagfit would refuse, and what() is
// the whole message. What a caller meets in ordinary data (a bad or missing
// series file, a sum that has no logarithm or table line) is a return value
// to test, never an exception. Nothing ends the process or prints. In detail:
//   - addLagSums throws std::length_error, before reading anything, for a
//     series longer than kMaxSeriesLength; every other length and lag count
//     is served.
//   - readSeriesFile never throws for a bad or missing file: it returns the
//     values before the failure and SeriesRead::error (line, the program's
//     report number, its texts); SeriesRead::ok() tells.
//   - tableLine returns false (and leaves the line alone) for a lag below 1
//     or a sum that is zero, negative or NaN; naturalLogValue gives the C
//     library's log for those; formatTableLine, formatListReal and
//     formatListInteger always give their fields.
//   - structureFunctions throws std::invalid_argument, before any work, for
//     an order that is not finite and above 0, maxLag below 1 or an infinite
//     value of the series (a NaN is a gap, not an error), and
//     StructureFunctionsStopped when the stop flag it was given cut it short.
//   - fitLagSums throws FitError for every request lagfit would refuse (see
//     fit.h); what the progress callback throws reaches the caller unchanged.
//   - std::bad_alloc may pass through from any function that allocates.
//
// The public names also include the program's sizes, which the program
// itself uses and which are part of the interface: kSeriesCapacity (50,000,
// the most points the program analyses), kLagCount (1,000, the lags of its
// table), kMaxSeriesLength (the longest series addLagSums takes) in
// numeric/lag_kernels.h, and kNoValueLimit (no limit on the values
// readSeriesFile takes) in textio/series_reader.h. <lagsf/version.h> gives
// the package's version (LAGSF_VERSION_MAJOR, _MINOR, _PATCH and
// LAGSF_VERSION_STRING).
#pragma once

// The headers use C++20 (<span>, among others): said plainly here, before the
// first line an older standard would trip on. lagsf::lagsf (CMake) and
// `pkg-config --cflags lagsf` ask for C++20; a later -std=c++17 undoes it.
#if __cplusplus < 202002L && !(defined(_MSVC_LANG) && _MSVC_LANG >= 202002L)
#error "lagsf's headers need C++20: compile with -std=c++20 or later"
#else

#include <lagsf/version.h>

#include "numeric/fp_environment.h"
#include "numeric/lag_kernels.h"
#include "numeric/log_value.h"
#include "numeric/structure_functions.h"
#include "numeric/table_line.h"
#include "series.h"
#include "textio/list_field.h"
// The fit is installed with the package when the package holds it.
#if __has_include("fit.h")
#include "fit.h"
#endif
#endif
