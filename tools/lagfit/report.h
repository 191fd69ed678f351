// The results of lagfit, as plain text for a reader or as JSON for a
// program. Both say which interval was made (least squares or bootstrap),
// which lags were used and which were left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lagfit/bootstrap.h"
#include "tools/lagfit/fit.h"

namespace lagsf::lagfit {

struct TableResult {
  std::string table;  // the name as given
  FitRequest request;
  FitPoints points;
  LineFit ols;
  std::optional<BootstrapResult> bootstrap;
  std::uint64_t seed = 0;  // with a bootstrap

  // The interval that is reported: the bootstrap's when there is one.
  double slopeSe() const;
  double ciLow() const;
  double ciHigh() const;
};

// Plain text, one block per table, blocks separated by an empty line:
//   table      run.table
//   lags       10:300, 291 lags fitted
//   fitted     ln S(k) against ln k, unweighted least squares
//   slope      1.012345, standard error 0.001234
//   95% CI     1.009916 to 1.014774 (Student t, 289 degrees of freedom)
//   R²         0.998765
//   H          0.506173, 95% CI 0.504958 to 0.507387
// plus a line for infinite sums left out and, without the series length, a
// note that the N - k terms of the sums bend the line.
std::string formatText(const std::vector<TableResult>& results);

// One JSON object per table, keys
//   table, lags [first, last], n_lags, left_out [lags], points (N or null),
//   weights ("none"/"log"), slope, slope_se, slope_ci [low, high], r2, hurst,
//   hurst_ci [low, high], interval ("ols"/"bootstrap"), ols_se, ols_ci,
//   t_quantile, and with a bootstrap: bootstrap {resamples, dropped, block,
//   seed, spread, sd, mean, percentile [low, high]};
// several tables give an array. Numbers are the shortest text that reads back
// to the same double. Ends with a line feed.
std::string formatJson(const std::vector<TableResult>& results);

// A JSON string literal for `text`, with the escapes JSON requires.
std::string jsonString(const std::string& text);

}  // namespace lagsf::lagfit
