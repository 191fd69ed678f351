// The analysis of one table as the result's schema holds it (FitResult,
// package/lagsf/fit.h): the one place where the statistics' own results
// become the fields that the JSON text, the C++ package, Python and the plot
// read. A field of the schema is filled here and nowhere else.
#pragma once

#include "package/lagsf/fit.h"
#include "statistics/multifractal.h"
#include "statistics/results.h"

namespace lagsf::stats {

// Every field of `r`, and FitResult::json, the JSON text of them all (what
// `lagfit --json` writes for the table, with its line feed).
FitResult fitResultOf(const TableResult& r);

// The fields of the orders' analysis alone (orders, intermittency,
// multifractal, signedOrders), as fitResultOf fills them.
void addMultifractal(const MultifractalResult& m, FitResult& out);

}  // namespace lagsf::stats
