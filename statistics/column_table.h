// The log-log table lagsf would write for a series held in memory (a CSV
// column): the lag sums by lagsf's own kernels up to the length lagsf
// takes (in double precision beyond, see below), each line
// formed as lagsf forms it (ln k and ln S(k) to single precision in the list
// output field) and read back by lagfit's table reader, so that a fit on it
// is bit for bit the fit on lagsf's table of the same values.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "statistics/csv_column.h"
#include "statistics/table_reader.h"

namespace lagsf::stats {

// Lags 1 to min(lastLag, series.size() - 1), stopping before the first zero
// sum as lagsf's table does. `name` goes into the table and messages.
// Error: fewer than 2 values, lastLag outside 1..1000, or a lag-1 sum of
// zero (every value equal: there is nothing to fit). A series longer than
// lagsf takes (kProgramPoints) is summed in double precision
// (resample_sums.h), from `wide` (the same values to double precision) when
// it is given.
Table tableOfSeries(std::span<const float> series, int lastLag, const std::string& name,
                    std::span<const double> wide = {});

// What `lagfit --csv FILE --column C` analyses: the column's values (csv.h)
// and their table of lags up to lastLag, named "FILE, column C" as C was
// given ("run.csv, column value", "run.csv, column 2"). Errors of either
// step, with the file, line and column.
//
// With `gaps` (see csv_column.h) the column may have missing values (NaN in
// `series`, counted in `missing`). Its table then cannot be lagsf's: line k
// holds ln of the mean square of lag k over the pairs without a gap, P(k) of
// them (ln(S(k) / P(k)), which is ln(S(k) / (N - k)) without gaps), up to the
// first lag with no such pair.
struct ColumnSource {
  std::vector<float> series;
  Table table;
  bool header = false;         // the file's first line held the column names
  bool headerGuessed = false;  // ... as decided from its fields
  int missing = 0;             // gaps in the column
};
ColumnSource readColumnSource(const std::string& path, const std::string& column, int lastLag,
                              CsvHeader header = CsvHeader::kAuto, bool gaps = false);

// The table of mean squares over the pairs without a gap, as above, from
// `wide` for a series longer than kProgramPoints when it is given.
Table tableOfGappedSeries(std::span<const float> series, int lastLag, const std::string& name,
                          std::span<const double> wide = {});

}  // namespace lagsf::stats
