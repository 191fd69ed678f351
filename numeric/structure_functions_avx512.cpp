// The structure functions' run loop for AVX-512: the eight lanes in one
// register, the same operations in the same order as the baseline build, so
// the same bits. Called only when the processor and the operating system
// support AVX-512F.
#include <immintrin.h>

#include "numeric/structure_kernel.h"

#if !defined(__AVX512F__)
#error "structure_functions_avx512.cpp must be compiled with -mavx512f"
#endif

namespace lagsf::structure {
namespace {

struct Avx512Lanes {
  static constexpr int kRegisters = 1;
  __m512d v;
  static Avx512Lanes load(const double* p) { return {_mm512_loadu_pd(p)}; }
  static Avx512Lanes zero() { return {_mm512_setzero_pd()}; }
  friend Avx512Lanes operator-(const Avx512Lanes& x, const Avx512Lanes& y) {
    return {_mm512_sub_pd(x.v, y.v)};
  }
  friend Avx512Lanes operator+(const Avx512Lanes& x, const Avx512Lanes& y) {
    return {_mm512_add_pd(x.v, y.v)};
  }
  friend Avx512Lanes operator*(const Avx512Lanes& x, const Avx512Lanes& y) {
    return {_mm512_mul_pd(x.v, y.v)};
  }
  static Avx512Lanes abs(const Avx512Lanes& x) { return {_mm512_abs_pd(x.v)}; }
  static Avx512Lanes present(const Avx512Lanes& x) {
    return {_mm512_maskz_mov_pd(_mm512_cmp_pd_mask(x.v, x.v, _CMP_ORD_Q), _mm512_set1_pd(1.0))};
  }
  static Avx512Lanes withoutGaps(const Avx512Lanes& x) {
    return {_mm512_maskz_mov_pd(_mm512_cmp_pd_mask(x.v, x.v, _CMP_ORD_Q), x.v)};
  }
  void store(double* p) const { _mm512_storeu_pd(p, v); }
};

}  // namespace

void addRunAvx512(int powers, bool keepSigned, bool gaps, const double* x, int k,
                  std::int64_t first, std::int64_t last, const double* realOrders, int realCount,
                  RunSums& out) {
  addRunWith<Avx512Lanes>(powers, keepSigned, gaps, x, k, first, last, realOrders, realCount, out);
}

}  // namespace lagsf::structure
