// What lagfit does with one table, as steps: read it, learn N (from
// --points or the series), resolve the lag range, fit, make the interval,
// check that there is a line to fit, and gather the warnings. main() runs
// these for every table, then plots and writes the results.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/lagfit/options.h"
#include "tools/lagfit/report.h"
#include "tools/lagfit/table.h"

namespace lagsf::lagfit {

struct Analysed {
  Table table;
  TableResult result;
};

// Reads and analyses every table of `options`. `progress(what, done, total)`
// is told of the bootstrap's resamples. Errors: an Error for anything the
// user can mend; a value of the series lagsf could not read ends the process
// with lagsf's report (see series.h).
std::vector<Analysed> analyseTables(
    const Options& options, const std::function<void(const std::string&, int, int)>& progress = {});

// The warnings of a result whose fit (and, with N, parametric bootstrap) is
// made: exposed for tests.
std::vector<Warning> warningsOf(const TableResult& result);

}  // namespace lagsf::lagfit
