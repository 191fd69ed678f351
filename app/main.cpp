// lagsf: structure-function analysis of one time series. The process entry
// puts the floating-point settings in force, starts the text layer and hands
// over to the run driver, which never returns. No arguments are read.
#include "analysis/run.h"
#include "numeric/fp_environment.h"
#include "textio/units.h"

int main() {
  lagsf::FpEnvironment::establish();
  lagsf::startTextLayer();
  lagsf::runAnalysis();
}
