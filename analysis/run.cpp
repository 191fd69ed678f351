// The run driver. See run.h.
#include "analysis/run.h"

namespace lagsf {

RunState& runState() {
  static RunState state;
  return state;
}

void runAnalysis() {
  endRun();
}

}  // namespace lagsf
