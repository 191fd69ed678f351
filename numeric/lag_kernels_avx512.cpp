// The AVX-512F lag-sum kernel: 8 lags to a register of doubles. Compiled with
// -mavx512f (numeric/CMakeLists.txt) and called only when the processor and the
// operating system support AVX-512F. Contraction stays off: the multiply and the
// add must remain two separately rounded instructions.
#include <immintrin.h>

#include "numeric/lag_kernel_blocks.h"
#include "numeric/lag_kernel_wide.h"

#if !defined(__AVX512F__)
#error "lag_kernels_avx512.cpp must be compiled with -mavx512f"
#endif

namespace {

struct Avx512 {
  static constexpr std::int32_t kLanes = 8;
  using Doubles = __m512d;
  using Floats = __m256;
  static Doubles loadDoubles(const double* p) { return _mm512_loadu_pd(p); }
  static Doubles broadcast(const double* p) { return _mm512_set1_pd(*p); }
  static Floats loadFloats(const float* p) { return _mm256_loadu_ps(p); }
  static void storeFloats(float* p, Floats v) { _mm256_storeu_ps(p, v); }
  // The zero-masked conversions with every lane selected are the plain ones;
  // the unmasked intrinsics trip a false maybe-uninitialized warning in GCC 12.
  static Doubles widen(Floats v) { return _mm512_maskz_cvtps_pd(0xFF, v); }
  static Floats narrow(Doubles v) { return _mm512_maskz_cvtpd_ps(0xFF, v); }
  static Doubles sub(Doubles x, Doubles y) { return _mm512_sub_pd(x, y); }
  static Doubles mul(Doubles x, Doubles y) { return _mm512_mul_pd(x, y); }
  static Doubles add(Doubles x, Doubles y) { return _mm512_add_pd(x, y); }
  // v narrowed into the first `lanes` (1..8) lanes of s; the others keep s.
  static Floats narrowLanes(Floats s, std::int32_t lanes, Doubles v) {
    const auto mask = static_cast<__mmask8>(0xFFu >> (8 - lanes));
    return _mm512_mask_cvtpd_ps(s, mask, v);
  }
};

}  // namespace

namespace lagsf::kernels {

void addLagBlockAvx512(const float* series, std::int32_t count, float* sums, std::int32_t firstLag,
                       std::int32_t lagCount, std::int32_t firstTerm, std::int32_t lastTerm) {
  addBlock<Avx512>(series, count, sums, firstLag, lagCount, firstTerm, lastTerm);
}

}  // namespace lagsf::kernels
