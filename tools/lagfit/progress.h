// Progress of a long bootstrap on the error stream, for a person waiting at
// a terminal: nothing for the first second (most runs end before), nothing
// at all when the error stream is not a terminal (a script or a log file
// gets no carriage-return litter), and the line is wiped at the end.
//
// Test hook: with LAGFIT_TEST_HOLD_PROGRESS set to the start of a work's name
// ("orders"), that work's line is shown at its first step, without the
// second's wait, and the step then waits for a signal for ever. A test that
// must interrupt lagfit inside that work reads the line and knows the work
// is under way and stays so, however fast the machine.
#pragma once

#include <chrono>
#include <string>

namespace lagsf::lagfit {

class Progress {
 public:
  // `what` names the work ("parametric bootstrap"); `total` steps.
  // `show` says whether anything may be written (normally: descriptor 2 is a
  // terminal).
  Progress(std::string what, int total, bool show);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // `done` steps are finished.
  void update(int done);

  // True when the error stream is a terminal.
  static bool errorStreamIsTerminal();

 private:
  std::string what_;
  int total_;
  bool show_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
};

}  // namespace lagsf::lagfit
