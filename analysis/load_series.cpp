// Series loading: one value per input statement from unit 7, until the
// entered count is taken or the file ends. A null value or a slash counts as
// a point that keeps its 0.0.
#include "analysis/run.h"
#include "platform/platform.h"
#include "textio/list_input.h"

namespace lagsf {

std::int32_t loadSeries(std::int32_t enteredCount) {
  SeriesBuffer& series = runState().series;
  // Never past the buffer: the driver refuses larger counts before loading,
  // and this bound keeps the rule here too.
  const std::int32_t last = enteredCount < kSeriesCapacity ? enteredCount : kSeriesCapacity;
  // The positions about to be filled, made present in one call rather than
  // one page fault per 1,024 values.
  if (last > 0) {
    platform::populateForWriting(series.data(), static_cast<std::size_t>(last) * sizeof(float));
  }
  // The lag sums start on the positions already read while the rest come in.
  beginLagSums(enteredCount);
  for (std::int32_t i = 1; i <= last; ++i) {
    if (ListInput(kSeriesUnit, series[static_cast<std::size_t>(i - 1)], true) == -1) return i - 1;
    seriesFinalThrough(i);
  }
  return enteredCount;
}

}  // namespace lagsf
