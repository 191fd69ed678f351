// The floating-point environment every computation of lagsf runs under:
// IEEE binary32 storage, IEEE binary64 arithmetic with each operation rounded
// on its own, round to nearest with ties to even, every exception masked,
// subnormals honoured (no flush-to-zero, no denormals-are-zero).
//
// The build refuses a platform where float and double are not binary32 and
// binary64 or where double expressions are evaluated in a wider format.
#pragma once

namespace lagsf {

class FpEnvironment {
 public:
  // Puts the settings in force for the calling thread. Call at process start
  // and at the start of every thread that does arithmetic.
  static void establish();

  // True when the calling thread's settings are exactly those above.
  static bool inForce();
};

}  // namespace lagsf
