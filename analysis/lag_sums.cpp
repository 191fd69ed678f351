// The lag sums of the loaded series, over the entered count (not the read
// count: positions the file did not fill take part with their 0.0).
#include "analysis/run.h"
#include "numeric/lag_kernels.h"

namespace lagsf {

void computeLagSums(std::int32_t enteredCount) {
  RunState& state = runState();
  addLagSums(state.series.data(), enteredCount, state.lagSums.data());
}

}  // namespace lagsf
