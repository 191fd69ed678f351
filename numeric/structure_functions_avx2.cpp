// The structure functions' run loop for AVX2: the eight lanes as two
// registers of four doubles, the same operations in the same order as the
// baseline build, so the same bits. Called only when the processor and the
// operating system support AVX2.
#include <immintrin.h>

#include "numeric/structure_kernel.h"

#if !defined(__AVX2__)
#error "structure_functions_avx2.cpp must be compiled with -mavx2"
#endif

namespace lagsf::structure {
namespace {

struct Avx2Lanes {
  static constexpr int kRegisters = 2;
  __m256d a, b;
  static Avx2Lanes load(const double* p) { return {_mm256_loadu_pd(p), _mm256_loadu_pd(p + 4)}; }
  static Avx2Lanes zero() { return {_mm256_setzero_pd(), _mm256_setzero_pd()}; }
  friend Avx2Lanes operator-(const Avx2Lanes& x, const Avx2Lanes& y) {
    return {_mm256_sub_pd(x.a, y.a), _mm256_sub_pd(x.b, y.b)};
  }
  friend Avx2Lanes operator+(const Avx2Lanes& x, const Avx2Lanes& y) {
    return {_mm256_add_pd(x.a, y.a), _mm256_add_pd(x.b, y.b)};
  }
  friend Avx2Lanes operator*(const Avx2Lanes& x, const Avx2Lanes& y) {
    return {_mm256_mul_pd(x.a, y.a), _mm256_mul_pd(x.b, y.b)};
  }
  static Avx2Lanes abs(const Avx2Lanes& x) {
    const __m256d sign = _mm256_set1_pd(-0.0);
    return {_mm256_andnot_pd(sign, x.a), _mm256_andnot_pd(sign, x.b)};
  }
  static Avx2Lanes present(const Avx2Lanes& x) {
    const __m256d one = _mm256_set1_pd(1.0);
    return {_mm256_and_pd(_mm256_cmp_pd(x.a, x.a, _CMP_ORD_Q), one),
            _mm256_and_pd(_mm256_cmp_pd(x.b, x.b, _CMP_ORD_Q), one)};
  }
  static Avx2Lanes withoutGaps(const Avx2Lanes& x) {
    return {_mm256_and_pd(_mm256_cmp_pd(x.a, x.a, _CMP_ORD_Q), x.a),
            _mm256_and_pd(_mm256_cmp_pd(x.b, x.b, _CMP_ORD_Q), x.b)};
  }
  void store(double* p) const {
    _mm256_storeu_pd(p, a);
    _mm256_storeu_pd(p + 4, b);
  }
};

}  // namespace

void addRunAvx2(int powers, bool keepSigned, bool gaps, const double* x, int k, std::int64_t first,
                std::int64_t last, const double* realOrders, int realCount, RunSums& out) {
  addRunWith<Avx2Lanes>(powers, keepSigned, gaps, x, k, first, last, realOrders, realCount, out);
}

}  // namespace lagsf::structure
