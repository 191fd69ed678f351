// The lag sums of the loaded series, over the entered count (not the read
// count: positions the file did not fill take part with their 0.0). They are
// begun while the series is read (see LagSumStream) and finished here.
#include "analysis/run.h"
#include "numeric/lag_sum_stream.h"

namespace lagsf {

namespace {

LagSumStream& lagSumStream() {
  static LagSumStream stream;
  return stream;
}

bool begun = false;

}  // namespace

void beginLagSums(std::int32_t enteredCount) {
  RunState& state = runState();
  lagSumStream().begin(state.series.data(), enteredCount, state.lagSums.data());
  begun = true;
}

void seriesFinalThrough(std::int32_t positions) {
  lagSumStream().loaded(positions);
}

void computeLagSums(std::int32_t enteredCount) {
  if (!begun) beginLagSums(enteredCount);
  lagSumStream().finish();
  begun = false;
}

}  // namespace lagsf
