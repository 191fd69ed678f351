// lagsf: structure-function analysis of one time series. The process entry
// holds back the console signals from before `main` until the interrupt
// thread takes them (so that an early Ctrl-C still gets its report; a signal
// the program was started with ignored stays ignored) and makes sure the standard
// descriptors are open (so that no file the run opens can take the place of
// the error stream or the console). Then it puts the floating-point settings
// in force, starts the text layer and hands over to the run driver, which
// never returns. No arguments are read.
#include "analysis/run.h"
#include "numeric/fp_environment.h"
#include "platform/platform.h"
#include "textio/units.h"

namespace {

// Runs before any other code of the C library's start that can be reached
// (an entry of .preinit_array, which a static program runs too), so that a
// console signal in the first moments after exec waits for the interrupt
// thread instead of ending the process without a report.
void holdConsoleSignalsFromTheStart(int, char**, char**) {
  lagsf::platform::blockConsoleSignals();
  lagsf::platform::pauseAtStartWhenAsked();
}

__attribute__((section(".preinit_array"),
               used)) void (*const kHoldConsoleSignals)(int, char**,
                                                        char**) = holdConsoleSignalsFromTheStart;

}  // namespace

int main() {
  // Again here, where a toolchain that runs no .preinit_array would still
  // leave the signals unheld.
  lagsf::platform::blockConsoleSignals();
  lagsf::platform::openStandardDescriptors();
  lagsf::FpEnvironment::establish();
  lagsf::startTextLayer();
  lagsf::runAnalysis();
}
