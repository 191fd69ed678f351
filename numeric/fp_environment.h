// The floating-point environment every computation of lagsf runs under:
// IEEE binary32 storage, IEEE binary64 arithmetic with each operation rounded
// on its own, round to nearest with ties to even, every exception masked,
// subnormals honoured (no flush-to-zero, no denormals-are-zero).
//
// The build refuses a platform where float and double are not binary32 and
// binary64 or where double expressions are evaluated in a wider format.
#pragma once

#include <cfenv>

namespace lagsf {

class FpEnvironment {
 public:
  // Puts the settings in force for the calling thread. Call at process start
  // and at the start of every thread that does arithmetic.
  static void establish();

  // True when the calling thread's settings are exactly those above.
  static bool inForce();
};

// The program's settings while it lives, the caller's own afterwards: a
// library call or a binding runs its arithmetic under this, since the caller
// (another library) may have set flush-to-zero or a rounding mode, which
// would change the logarithms and a fit's last digits.
class ProgramFpSettings {
 public:
  ProgramFpSettings() {
    std::fegetenv(&saved_);
    FpEnvironment::establish();
  }
  ~ProgramFpSettings() { std::fesetenv(&saved_); }
  ProgramFpSettings(const ProgramFpSettings&) = delete;
  ProgramFpSettings& operator=(const ProgramFpSettings&) = delete;

 private:
  std::fenv_t saved_;
};

}  // namespace lagsf
