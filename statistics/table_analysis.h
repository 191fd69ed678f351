// What lagfit does with one table, as steps: read it, learn N (from
// --points or the series), resolve the lag range, fit, make the interval,
// check that there is a line to fit, and gather the warnings. main() runs
// these for every table, then plots and writes the results.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "statistics/options.h"
#include "statistics/results.h"
#include "statistics/table_reader.h"

namespace lagsf::stats {

struct Analysed {
  Table table;
  TableResult result;
};

// Reads and analyses every table of `options`. `progress(what, done, total)`
// is told of every bootstrap's resamples, the orders' included; what it
// throws ends the analysis and reaches the caller unchanged. Errors: an Error for anything the
// user can mend, a value of the series lagsf could not read included (see
// series.h).
std::vector<Analysed> analyseTables(
    const Options& options, const std::function<void(const std::string&, int, int)>& progress = {});

// Analyses `a.table` (read or made by the caller) into `a.result`, as
// analyseTables does for each table: `points` is N when known, `series` the
// values for the block bootstrap (empty otherwise; checked by checkedSeries
// first). Options read: lags, weights, interval, resamples, seed, block.
// Errors: an Error for a table or request that cannot be served.
void analyse(Analysed& a, const std::vector<float>& series, std::optional<int> points,
             const Options& options,
             const std::function<void(const std::string&, int, int)>& progress = {});

// The series `values` (named `name` in messages) cut to --points N when
// given and checked against the table as --series is: it must hold more
// values than the table has lags, and its sums must be the table's.
std::vector<float> checkedSeries(std::vector<float> values, const std::string& name,
                                 const Options& options, const Table& table);

// --profile: replaces `series` by its profile, the cumulative sum of the
// values less their mean (y_i = sum_{j <= i} (x_j - mean), in double
// precision and kept as a series is kept), and returns the profile's table
// as lagfit makes a CSV column's, named `name`.
Table profileOf(std::vector<float>& series, const std::string& name);
// Refuses --profile on a series with gaps, whose cumulative sum is not defined.
void refuseProfileOfGaps(const std::string& name, int missing);

// The warnings of a result whose fit (and, with N, parametric bootstrap) is
// made: exposed for tests.
std::vector<Warning> warningsOf(const TableResult& result);

}  // namespace lagsf::stats
