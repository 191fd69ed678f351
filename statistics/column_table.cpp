#include "statistics/column_table.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "numeric/lag_kernels.h"
#include "numeric/structure_functions.h"
#include "numeric/table_line.h"
#include "statistics/constants.h"
#include "statistics/csv_column.h"
#include "statistics/input_text.h"
#include "statistics/resample_sums.h"

namespace lagsf::stats {

Table tableOfSeries(std::span<const float> series, int lastLag, const std::string& name,
                    std::span<const double> wide) {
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
  // lagsf's own sums up to the length it takes; a longer series' sums from
  // its values to double precision when they are at hand.
  std::vector<float> sums;
  if (wide.size() == series.size() && series.size() > static_cast<std::size_t>(kProgramPoints))
    fitRangeLagSums(wide, static_cast<int>(lags), sums);
  else
    fitRangeLagSums(series, static_cast<int>(lags), sums);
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

Table tableOfGappedSeries(std::span<const float> series, int lastLag, const std::string& name,
                          std::span<const double> wide) {
  const std::vector<double> x =
      wide.size() == series.size() && series.size() > static_cast<std::size_t>(kProgramPoints)
          ? std::vector<double>(wide.begin(), wide.end())
          : std::vector<double>(series.begin(), series.end());
  StructureRequest request;
  request.orders = {2.0};
  request.maxLag = std::max(1, std::min(lastLag, static_cast<int>(series.size()) - 1));
  const StructureFunctions sf = structureFunctions(x, request);
  std::string text;
  TableLineText line;
  for (int k = 1; k <= sf.maxLag; ++k) {
    const double mean = sf.value(0, k);
    // The table ends before the first lag without a pair or with a zero mean.
    if (!(mean > 0.0) || !std::isfinite(mean)) break;
    tableLine(k, static_cast<float>(mean), line);
    text.append(line.data(), line.size());
  }
  if (text.empty()) {
    throw Error(name +
                ": no pair of neighbouring values without a gap differs, so there is no line "
                "to fit");
  }
  return parseTable(text, name);
}

ColumnSource readColumnSource(const std::string& path, const std::string& column, int lastLag,
                              CsvHeader header, bool gaps) {
  CsvColumn read = readCsvColumn(path, column, header, gaps);
  ColumnSource source;
  source.header = read.header;
  source.headerGuessed = read.headerGuessed;
  source.missing = read.missing;
  // A column number by its value read ("column 2" for --column 02), a name
  // as given.
  long long number = 0;
  const std::string name =
      path + ", column " +
      (readWhole(column, number, LLONG_MAX) == WholeRead::kValue ? std::to_string(read.number)
                                                                 : column);
  source.table = read.missing > 0 ? tableOfGappedSeries(read.values, lastLag, name, read.wide)
                                  : tableOfSeries(read.values, lastLag, name, read.wide);
  source.series = std::move(read.values);
  return source;
}

}  // namespace lagsf::stats
