#include "statistics/column_table.h"

#include <algorithm>
#include <vector>

#include "numeric/lag_kernels.h"
#include "numeric/table_line.h"
#include "statistics/csv_column.h"

namespace lagsf::stats {

Table tableOfSeries(std::span<const float> series, int lastLag, const std::string& name) {
  if (series.size() < 2) {
    throw Error(name + ": " + std::to_string(series.size()) +
                " value; lag sums need at least 2 values");
  }
  if (lastLag < 1 || lastLag > kMaxTableLags) {
    throw Error(name + ": lags 1 to " + std::to_string(lastLag) + " asked for; at most " +
                std::to_string(kMaxTableLags));
  }
  // Positions and lags of the kernels are counted in 32 bits, and N in an int.
  if (series.size() > (std::size_t{1} << 30)) {
    throw Error(name + ": " + std::to_string(series.size()) +
                " values; lagfit takes at most 1073741824");
  }
  const std::size_t lags =
      std::min<std::size_t>(static_cast<std::size_t>(lastLag), series.size() - 1);
  std::vector<float> sums(lags, 0.0f);
  addLagSums(series, sums);
  std::string text;
  TableLineText line;
  // lagsf's table ends before the first zero sum (its log reports the zero);
  // the sums of finite values are never negative or NaN.
  const std::size_t lines = tableExtent(sums).lines;
  for (std::size_t k = 1; k <= lines; ++k) {
    tableLine(static_cast<std::int64_t>(k), sums[k - 1], line);
    text.append(line.data(), line.size());
  }
  if (text.empty()) {
    throw Error(name +
                ": every value is the same, so every lag sum is 0 and there is no line "
                "to fit");
  }
  return parseTable(text, name);
}

ColumnSource readColumnSource(const std::string& path, const std::string& column, int lastLag,
                              CsvHeader header) {
  CsvColumn read = readCsvColumn(path, column, header);
  ColumnSource source;
  source.header = read.header;
  source.headerGuessed = read.headerGuessed;
  source.table = tableOfSeries(read.values, lastLag, path + ", column " + column);
  source.series = std::move(read.values);
  return source;
}

}  // namespace lagsf::stats
