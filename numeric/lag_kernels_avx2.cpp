// The AVX2 lag-sum kernel: 4 lags to a register of doubles. Compiled with
// -mavx2 (numeric/CMakeLists.txt) and called only when the processor and the
// operating system support AVX2. Contraction stays off: the multiply and the
// add must remain two separately rounded instructions.
#include <immintrin.h>

#include "numeric/lag_kernel_blocks.h"
#include "numeric/lag_kernel_wide.h"

#if !defined(__AVX2__)
#error "lag_kernels_avx2.cpp must be compiled with -mavx2"
#endif

namespace {

struct Avx2 {
  static constexpr std::int32_t kLanes = 4;
  using Doubles = __m256d;
  using Floats = __m128;
  static Doubles loadDoubles(const double* p) { return _mm256_loadu_pd(p); }
  static Doubles broadcast(const double* p) { return _mm256_broadcast_sd(p); }
  static Floats loadFloats(const float* p) { return _mm_loadu_ps(p); }
  static void storeFloats(float* p, Floats v) { _mm_storeu_ps(p, v); }
  static Doubles widen(Floats v) { return _mm256_cvtps_pd(v); }
  static Floats narrow(Doubles v) { return _mm256_cvtpd_ps(v); }
  static Doubles sub(Doubles x, Doubles y) { return _mm256_sub_pd(x, y); }
  static Doubles mul(Doubles x, Doubles y) { return _mm256_mul_pd(x, y); }
  static Doubles add(Doubles x, Doubles y) { return _mm256_add_pd(x, y); }
  // v narrowed into the first `lanes` (1..4) lanes of s; the others keep s.
  static Floats narrowLanes(Floats s, std::int32_t lanes, Doubles v) {
    alignas(16) static constexpr std::int32_t kFirst[8] = {-1, -1, -1, -1, 0, 0, 0, 0};
    const __m128 keep =
        _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kFirst + 4 - lanes)));
    return _mm_blendv_ps(s, _mm256_cvtpd_ps(v), keep);
  }
};

}  // namespace

namespace lagsf::kernels {

void addLagBlockAvx2(const float* series, std::int32_t count, float* sums, std::int32_t firstLag,
                     std::int32_t lagCount, std::int32_t firstTerm, std::int32_t lastTerm) {
  addBlock<Avx2>(series, count, sums, firstLag, lagCount, firstTerm, lastTerm);
}

}  // namespace lagsf::kernels
