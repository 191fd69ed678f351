// The inner loop of the structure functions, one template compiled once per
// instruction set (structure_functions*.cpp); every build runs the same
// double operations in the same order, so they give the same bits.
//
// Must never: read outside x[0, n), reorder a lane's additions, or fuse a
// multiply with an add (the files are compiled with -ffp-contract=off).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace lagsf::structure {

// Interleaved partial sums per run: the lanes a vector unit adds at once.
inline constexpr int kLanes = 8;
// Positions per run: 4,096 terms, 512 to a lane, then compensated.
inline constexpr std::int64_t kRun = 4096;

// What one run of one lag adds: for whole powers p = 1..P the sum of |d|^p
// (abs[p - 1]) and, for odd p when signed sums are kept, of d^p
// (signedSums[p - 1]; left as they are otherwise); for each other order q
// the sum of |d|^q (real[i]); and the number of pairs without a gap.
struct RunSums {
  double abs[8];
  double signedSums[8];
  double real[16];
  double pairs;
};

// Eight lanes of doubles, plainly: the baseline build's vector. A build for
// a wider instruction set gives the same operations on registers.
struct PlainLanes {
  static constexpr int kRegisters = 4;  // registers of the baseline build a vector takes
  double v[kLanes];
  static PlainLanes load(const double* p) {
    PlainLanes r;
    for (int l = 0; l < kLanes; ++l)
      r.v[l] = p[l];
    return r;
  }
  static PlainLanes zero() { return PlainLanes{}; }
  friend PlainLanes operator-(const PlainLanes& a, const PlainLanes& b) {
    PlainLanes r;
    for (int l = 0; l < kLanes; ++l)
      r.v[l] = a.v[l] - b.v[l];
    return r;
  }
  friend PlainLanes operator+(const PlainLanes& a, const PlainLanes& b) {
    PlainLanes r;
    for (int l = 0; l < kLanes; ++l)
      r.v[l] = a.v[l] + b.v[l];
    return r;
  }
  friend PlainLanes operator*(const PlainLanes& a, const PlainLanes& b) {
    PlainLanes r;
    for (int l = 0; l < kLanes; ++l)
      r.v[l] = a.v[l] * b.v[l];
    return r;
  }
  static PlainLanes abs(const PlainLanes& a) {
    PlainLanes r;
    for (int l = 0; l < kLanes; ++l)
      r.v[l] = std::fabs(a.v[l]);
    return r;
  }
  // 1.0 where a lane holds a number, 0.0 where it holds a NaN (a gap); and
  // the lanes with the gaps made 0.0.
  static PlainLanes present(const PlainLanes& a) {
    PlainLanes r;
    for (int l = 0; l < kLanes; ++l)
      r.v[l] = a.v[l] == a.v[l] ? 1.0 : 0.0;
    return r;
  }
  static PlainLanes withoutGaps(const PlainLanes& a) {
    PlainLanes r;
    for (int l = 0; l < kLanes; ++l)
      r.v[l] = a.v[l] == a.v[l] ? a.v[l] : 0.0;
    return r;
  }
  void store(double* p) const {
    for (int l = 0; l < kLanes; ++l)
      p[l] = v[l];
  }
};

// The terms j = first .. last - 1 of lag k (last + k <= n), in lanes: term
// j goes to lane (j - first) mod 8.
//
// The loops over the powers are unrolled whatever the optimisation level,
// so that the sums stay in registers (rolled, at -O2, they went through
// memory and the kernel ran three times slower).
//
// Two paths give the same bits. With Gaps, a difference that touches a NaN
// is made 0.0 and counted out, lane by lane; without (a run whose values
// hold no NaN), no mask, no count (the pairs are last - first) and no
// spare lanes' NaN. Without signed sums every power is formed from |d|,
// one abs a difference: |d|^p is |d^p| to the bit, since a product's
// rounding does not depend on the signs (round to nearest is symmetric),
// so |d| * |d| * |d| is |d * d * d| exactly, overflow and underflow
// included. A lane that takes nothing (the spare lanes of the last vector)
// adds +0.0, which changes no sum: a sum that starts at +0.0 is never
// -0.0 in round to nearest.
template <class V, int P, bool Signed, bool Gaps>
void addRun(const double* x, int k, std::int64_t first, std::int64_t last, const double* realOrders,
            int realCount, RunSums& out) {
  V acc[P], sacc[1 + static_cast<int>(Signed) * (P - 1)];  // P with signed sums, else 1
#pragma GCC unroll 8
  for (int q = 0; q < P; ++q)
    acc[q] = V::zero();
  for (V& s : sacc)
    s = V::zero();
  V count = V::zero();
  const auto add = [&](const V& difference) {
    V d = difference;
    if constexpr (Gaps) {
      count = count + V::present(difference);
      d = V::withoutGaps(difference);
    }
    if constexpr (Signed) {
      V p = d;
#pragma GCC unroll 8
      for (int q = 0; q < P; ++q) {
        if (q > 0) p = p * d;
        if (q % 2 == 1) {
          acc[q] = acc[q] + p;  // an even power
        } else {
          acc[q] = acc[q] + V::abs(p);
          sacc[q] = sacc[q] + p;
        }
      }
    } else {
      const V a = V::abs(d);
      V p = a;
#pragma GCC unroll 8
      for (int q = 0; q < P; ++q) {
        if (q > 0) p = p * a;
        acc[q] = acc[q] + p;
      }
    }
  };
  std::int64_t j = first;
  if constexpr (!Signed && !Gaps && P >= 3 && V::kRegisters == 1) {
    // The hot path, skewed by a vector: |d| and |d|^2 of the next vector
    // are formed before the rest of this one's powers, so that the long
    // chain of multiplications of one vector overlaps the next one's
    // (the same operations, so the same bits). Only where a vector is one
    // register: with two (AVX2) or four, the second vector's powers spill.
    if (j + kLanes <= last) {
      V a = V::abs(V::load(x + j + k) - V::load(x + j));
      V square = a * a;
      for (;;) {
        const bool more = j + 2 * kLanes <= last;
        V nextA = a, nextSquare = square;
        if (more) {
          nextA = V::abs(V::load(x + j + kLanes + k) - V::load(x + j + kLanes));
          nextSquare = nextA * nextA;
        }
        acc[0] = acc[0] + a;
        acc[1] = acc[1] + square;
        V p = square;
#pragma GCC unroll 8
        for (int q = 2; q < P; ++q) {
          p = p * a;
          acc[q] = acc[q] + p;
        }
        j += kLanes;
        if (!more) break;
        a = nextA;
        square = nextSquare;
      }
    }
  }
  for (; j + kLanes <= last; j += kLanes)
    add(V::load(x + j + k) - V::load(x + j));
  double tail[kLanes];
  if (j < last) {
    for (int l = 0; l < kLanes; ++l)
      tail[l] = j + l < last ? x[j + l + k] - x[j + l] : Gaps ? NAN : 0.0;
    add(V::load(tail));
  }
  // The lanes in a fixed order.
  double lanes[kLanes];
  const auto lanesSum = [&lanes](const V& v) {
    v.store(lanes);
    double s = 0.0;
    for (int l = 0; l < kLanes; ++l)
      s += lanes[l];
    return s;
  };
  for (int q = 0; q < P; ++q) {
    out.abs[q] = lanesSum(acc[q]);
    if constexpr (Signed) out.signedSums[q] = lanesSum(sacc[q]);
  }
  if constexpr (Gaps) {
    out.pairs = lanesSum(count);
  } else {
    out.pairs = static_cast<double>(last - first);
  }
  // Other orders by pow, lane by lane in the same way.
  for (int r = 0; r < realCount; ++r) {
    double racc[kLanes] = {};
    for (std::int64_t i = first; i < last; ++i) {
      const double d = x[i + k] - x[i];
      if (!Gaps || d == d) racc[(i - first) % kLanes] += std::pow(std::fabs(d), realOrders[r]);
    }
    double s = 0.0;
    for (int l = 0; l < kLanes; ++l)
      s += racc[l];
    out.real[r] = s;
  }
}

// addRun for the P of a request (1..8), with or without signed sums.
template <class V, bool Signed, bool Gaps>
void addRunFor(int powers, const double* x, int k, std::int64_t first, std::int64_t last,
               const double* realOrders, int realCount, RunSums& out) {
  switch (powers) {
    case 1:
      return addRun<V, 1, Signed, Gaps>(x, k, first, last, realOrders, realCount, out);
    case 2:
      return addRun<V, 2, Signed, Gaps>(x, k, first, last, realOrders, realCount, out);
    case 3:
      return addRun<V, 3, Signed, Gaps>(x, k, first, last, realOrders, realCount, out);
    case 4:
      return addRun<V, 4, Signed, Gaps>(x, k, first, last, realOrders, realCount, out);
    case 5:
      return addRun<V, 5, Signed, Gaps>(x, k, first, last, realOrders, realCount, out);
    case 6:
      return addRun<V, 6, Signed, Gaps>(x, k, first, last, realOrders, realCount, out);
    case 7:
      return addRun<V, 7, Signed, Gaps>(x, k, first, last, realOrders, realCount, out);
    default:
      return addRun<V, 8, Signed, Gaps>(x, k, first, last, realOrders, realCount, out);
  }
}

// The terms of lag k from first to last - 1 onto `out`; `gaps` false
// promises that x[first .. last + k - 1] holds no NaN.
using RunRoutine = void (*)(int powers, bool keepSigned, bool gaps, const double* x, int k,
                            std::int64_t first, std::int64_t last, const double* realOrders,
                            int realCount, RunSums& out);

template <class V>
void addRunWith(int powers, bool keepSigned, bool gaps, const double* x, int k, std::int64_t first,
                std::int64_t last, const double* realOrders, int realCount, RunSums& out) {
  if (keepSigned) {
    if (gaps)
      return addRunFor<V, true, true>(powers, x, k, first, last, realOrders, realCount, out);
    return addRunFor<V, true, false>(powers, x, k, first, last, realOrders, realCount, out);
  }
  if (gaps) return addRunFor<V, false, true>(powers, x, k, first, last, realOrders, realCount, out);
  return addRunFor<V, false, false>(powers, x, k, first, last, realOrders, realCount, out);
}

inline void addRunAny(int powers, bool keepSigned, bool gaps, const double* x, int k,
                      std::int64_t first, std::int64_t last, const double* realOrders,
                      int realCount, RunSums& out) {
  addRunWith<PlainLanes>(powers, keepSigned, gaps, x, k, first, last, realOrders, realCount, out);
}

// The routine of each instruction set (structure_functions_avx2.cpp,
// _avx512.cpp); the baseline one lives with the dispatch.
void addRunAvx2(int powers, bool keepSigned, bool gaps, const double* x, int k, std::int64_t first,
                std::int64_t last, const double* realOrders, int realCount, RunSums& out);
void addRunAvx512(int powers, bool keepSigned, bool gaps, const double* x, int k,
                  std::int64_t first, std::int64_t last, const double* realOrders, int realCount,
                  RunSums& out);

}  // namespace lagsf::structure
