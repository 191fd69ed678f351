// The magnitudes' lagged sums for AVX-512: eight lags in one register, a
// lag a lane, so that each lag's sums are the same chain of additions as
// one lag at a time (a pair left out is masked out: its lane keeps its sum).
// Called only when the processor and the operating system support AVX-512F.
#include "statistics/magnitude_sums_avx512.h"

#include <immintrin.h>

#include <cstdint>

#if !defined(__AVX512F__)
#error "magnitude_sums_avx512.cpp must be compiled with -mavx512f"
#endif

namespace lagsf::stats {
namespace {

template <bool kMeans, bool kGaps>
void sums(const double* c, const std::size_t* t, std::size_t common, double* first, double* second,
          double* product, std::size_t* pairs) {
  __m512d f = _mm512_setzero_pd(), s = _mm512_setzero_pd(), p = _mm512_setzero_pd();
  __m512i count = _mm512_setzero_si512();
  const __m512i one = _mm512_set1_epi64(1);
  const double *c0 = c + t[0], *c1 = c + t[1], *c2 = c + t[2], *c3 = c + t[3];
  const double *c4 = c + t[4], *c5 = c + t[5], *c6 = c + t[6], *c7 = c + t[7];
  for (std::size_t j = 0; j < common; ++j) {
    const __m512d a = _mm512_set1_pd(c[j]);
    const __m512d b = _mm512_set_pd(c7[j], c6[j], c5[j], c4[j], c3[j], c2[j], c1[j], c0[j]);
    const __m512d ab = _mm512_mul_pd(a, b);
    if constexpr (kGaps) {
      const __mmask8 present = _mm512_cmp_pd_mask(ab, ab, _CMP_ORD_Q);
      p = _mm512_mask_add_pd(p, present, p, ab);
      if constexpr (kMeans) {
        f = _mm512_mask_add_pd(f, present, f, a);
        s = _mm512_mask_add_pd(s, present, s, b);
      }
      count = _mm512_mask_add_epi64(count, present, count, one);
    } else {
      p = _mm512_add_pd(p, ab);
      if constexpr (kMeans) {
        f = _mm512_add_pd(f, a);
        s = _mm512_add_pd(s, b);
      }
    }
  }
  _mm512_storeu_pd(first, f);
  _mm512_storeu_pd(second, s);
  _mm512_storeu_pd(product, p);
  alignas(64) std::int64_t counted[8];
  _mm512_store_si512(counted, count);
  for (int l = 0; l < 8; ++l)
    pairs[l] = kGaps ? static_cast<std::size_t>(counted[l]) : common;
}

}  // namespace

void lagBlockSumsAvx512(const double* c, const std::size_t* t, std::size_t common, bool means,
                        bool gaps, double* first, double* second, double* product,
                        std::size_t* pairs) {
  if (means) {
    if (gaps)
      sums<true, true>(c, t, common, first, second, product, pairs);
    else
      sums<true, false>(c, t, common, first, second, product, pairs);
  } else {
    if (gaps)
      sums<false, true>(c, t, common, first, second, product, pairs);
    else
      sums<false, false>(c, t, common, first, second, product, pairs);
  }
}

}  // namespace lagsf::stats
