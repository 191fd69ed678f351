// The run driver: the whole of the program's own control flow, and the
// state it owns (the two name fields, the entered and read counts, the
// series buffer and the lag-sum table), all static, zero at process start.
#pragma once

#include <array>
#include <cstdint>

#include "numeric/lag_kernels.h"
#include "textio/units.h"

namespace lagsf {

// Positions 1..50,000 of the series live at [0..49,999].
using SeriesBuffer = std::array<float, kSeriesCapacity>;
// Lags 1..1,000 live at [0..999].
using LagSumTable = std::array<float, kLagCount>;

struct RunState {
  NameField seriesName{};
  NameField tableName{};
  std::int32_t enteredCount = 0;
  std::int32_t readCount = 0;
  SeriesBuffer series{};
  LagSumTable lagSums{};
};

// The one state of the process.
RunState& runState();

// Holds the dialogue, loads the series, forms the lag sums, writes the table
// and ends the run. Never returns.
[[noreturn]] void runAnalysis();

// Reads up to `enteredCount` values from unit 7 into the series buffer and
// gives the read count (the entered count unless the file ended first).
std::int32_t loadSeries(std::int32_t enteredCount);

// Adds the lag sums of the series over `enteredCount` points into the table.
// loadSeries begins them as the positions come in; this adds the rest.
void computeLagSums(std::int32_t enteredCount);

// The loader's side of the lag sums: begin before the first value, and tell
// which positions are final as they are read.
void beginLagSums(std::int32_t enteredCount);
void seriesFinalThrough(std::int32_t positions);

// Writes ln k and ln of its sum for every lag to unit 8, ending the run with
// the SING report at the first zero sum.
void writeLogLogTable();

}  // namespace lagsf
