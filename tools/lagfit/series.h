// Reading a raw series exactly as lagsf reads it: unit 7 connected to the
// file under rule OLD, one single-precision value per list input statement
// until the end of the file or 50,000 values, a null value or a slash giving
// 0.0. Every file lagsf accepts is accepted here, with the same values.
//
// A value lagsf cannot read ends lagfit as it ends lagsf: with the text
// layer's numbered report on the error stream and its exit status (59 for a
// syntax error, 64 for a conversion error, 29 for a missing file ...).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "tools/lagfit/error.h"
#include "tools/lagfit/table.h"

namespace lagsf::lagfit {

// Reads the series at `path`. lagsf's file name field holds 64 characters;
// a longer path is read from its own folder under its last component, so
// reports still show the whole name (a last component longer than 64
// characters is refused with an Error). Failures of the file itself end the
// process with the numbered report (see above). Must be called on the
// process's main thread, with no other use of unit 7.
std::vector<float> readSeries(const std::string& path);

// Checks that `table` is the table of `series` (its first `series.size()`
// values): the sums are recomputed and compared with the table's ln S,
// which a table holds rounded to single precision and written with 7 or 8
// digits, at most about 1e-5 off for the largest logarithms; another series
// is off by far more. An Error names the first lag that differs; `hint` is
// added to it.
void checkSeriesMatchesTable(std::span<const float> series, const Table& table,
                             const std::string& seriesName, const std::string& hint);

}  // namespace lagsf::lagfit
