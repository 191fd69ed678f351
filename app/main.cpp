// lagsf: structure-function analysis of one time series. The process entry
// first holds back the console signals until the interrupt thread takes them
// (so that an early Ctrl-C still gets its report) and makes sure the standard
// descriptors are open (so that no file the run opens can take the place of
// the error stream or the console). Then it puts the floating-point settings
// in force, starts the text layer and hands over to the run driver, which
// never returns. No arguments are read.
#include "analysis/run.h"
#include "numeric/fp_environment.h"
#include "platform/platform.h"
#include "textio/units.h"

int main() {
  lagsf::platform::blockConsoleSignals();
  lagsf::platform::openStandardDescriptors();
  lagsf::FpEnvironment::establish();
  lagsf::startTextLayer();
  lagsf::runAnalysis();
}
