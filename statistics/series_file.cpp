// Series reading by lagsf's own list-input rules (the text layer's series
// reader), so that lagfit and lagsf never disagree about what a series file
// holds, while a bad value is an ordinary lagfit error that names its line.
#include "statistics/series_file.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "numeric/lag_kernels.h"
#include "statistics/resample_sums.h"
#include "textio/series_reader.h"

namespace lagsf::stats {

std::vector<float> readSeries(const std::string& path) {
  SeriesRead read = readSeriesFile(path, static_cast<std::size_t>(kSeriesCapacity));
  if (read.ok()) return std::move(read.values);
  throw Error("--series " + path + ": " + describeSeriesReadError(*read.error));
}

void checkSeriesMatchesTable(std::span<const float> series, const Table& table,
                             const std::string& seriesName, const Message& hint) {
  std::vector<float> sums;
  fitRangeLagSums(series, table.lastLag(), sums);
  for (const TableLine& line : table.lines) {
    const double mine = std::log(static_cast<double>(sums[line.lag - 1]));
    const bool same = line.infinite ? std::isinf(mine) : std::fabs(mine - line.lnSum) <= 5e-5;
    if (!same) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "lag %d has ln S = %.7g in the table but %.7g from the series",
                    line.lag, line.lnSum, mine);
      throw Error(Message::option("--series", OptionValue::typed(seriesName)) +
                  ": its lag sums do not match " + table.name + " (" + buf + "); " + hint);
    }
  }
}

}  // namespace lagsf::stats
