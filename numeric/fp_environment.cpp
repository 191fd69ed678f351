// The floating-point environment. See fp_environment.h.
//
// Must never: leave flush-to-zero or denormals-are-zero on, unmask an
// exception, or change the rounding mode after establish().
#include "numeric/fp_environment.h"

#include <cfenv>
#include <cfloat>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

// The arithmetic the results rest on. A platform where these do not hold
// would give other sums and other digits, so the build stops there.
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4 &&
                  std::numeric_limits<float>::digits == 24,
              "float must be IEEE 754 binary32");
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8 &&
                  std::numeric_limits<double>::digits == 53,
              "double must be IEEE 754 binary64");
static_assert(FLT_EVAL_METHOD == 0,
              "float and double expressions must be evaluated in their own type (no x87 "
              "extended precision); build for SSE2 arithmetic");
#if defined(__FAST_MATH__)
#error "lagsf must not be built with -ffast-math: it changes rounding and subnormal handling"
#endif

namespace lagsf {

namespace {
#if defined(__x86_64__) || defined(__i386__)
constexpr unsigned kMxcsrFlushToZero = 0x8000;
constexpr unsigned kMxcsrDenormalsAreZero = 0x0040;
constexpr unsigned kMxcsrRoundingMask = 0x6000;
constexpr unsigned kMxcsrExceptionMasks = 0x1F80;
#endif
}  // namespace

void FpEnvironment::establish() {
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__x86_64__) || defined(__i386__)
  unsigned csr = _mm_getcsr();
  csr &= ~(kMxcsrFlushToZero | kMxcsrDenormalsAreZero | kMxcsrRoundingMask);
  csr |= kMxcsrExceptionMasks;
  _mm_setcsr(csr);
#endif
}

bool FpEnvironment::inForce() {
  if (std::fegetround() != FE_TONEAREST) return false;
#if defined(__x86_64__) || defined(__i386__)
  unsigned csr = _mm_getcsr();
  if ((csr & (kMxcsrFlushToZero | kMxcsrDenormalsAreZero | kMxcsrRoundingMask)) != 0) return false;
  if ((csr & kMxcsrExceptionMasks) != kMxcsrExceptionMasks) return false;
#endif
  return true;
}

}  // namespace lagsf
