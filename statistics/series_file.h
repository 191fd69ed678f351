// Reading a raw series exactly as lagsf reads it: one single-precision
// value per list input statement until the end of the file or 50,000
// values, a null value or a slash giving 0.0. Every file lagsf accepts is
// accepted here, with the same values.
//
// A file lagsf could not read is an Error that names the line and lagsf's
// report, e.g.
//   --series run.dat: line 101: list-directed I/O syntax error (lagsf report 59)
//   --series gone.dat: file not found (lagsf report 29: No such file or directory)
#pragma once

#include <span>
#include <string>
#include <vector>

#include "statistics/error.h"
#include "statistics/table_reader.h"

namespace lagsf::stats {

// Reads the series at `path` (any length of name; no name rules of lagsf's
// dialogue). Safe on any thread; touches no unit of the text layer.
std::vector<float> readSeries(const std::string& path);

// Checks that `table` is the table of `series` (its first `series.size()`
// values): the sums are recomputed and compared with the table's ln S,
// which a table holds rounded to single precision and written with 7 or 8
// digits, at most about 1e-5 off for the largest logarithms; another series
// is off by far more. An Error names the first lag that differs; `hint` is
// added to it.
void checkSeriesMatchesTable(std::span<const float> series, const Table& table,
                             const std::string& seriesName, const Message& hint);

}  // namespace lagsf::stats
