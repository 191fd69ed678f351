// The lane kernels of portableLog and portableExp (fgn.h): eight values at
// once in the same operations, in the same order, as one at a time, so the
// same bits. Every file that includes this header compiles a copy of its
// own, for its own instruction set (internal linkage: the copies never meet
// at link time): fgn.cpp for the x86-64 baseline, whose vector units take
// the lanes two at a time, and portable_lanes_avx512.cpp for AVX-512, which
// takes all eight in one register and divides them at once (the
// exponential's series divides 14 times a value). The wide copy is chosen
// at run time with the lag sums' kernel (the processor's features, and
// LAGSF_KERNEL), never by a resolver (which would run before a sanitizer's
// runtime is ready). Contraction stays off
// in both, so no product and sum is fused.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "statistics/fgn.h"

namespace lagsf::stats {

// The AVX-512 copies of portableLogs and portableExps (of raw arrays of
// `count` values); call them only where the processor has AVX-512F (where
// selectedLagKernel() is the AVX-512 kernel).
void portableLogsAvx512(const double* in, double* out, std::size_t count);
void portableExpsAvx512(const double* in, double* out, std::size_t count);

namespace lanes {
namespace {

using Lanes = double __attribute__((vector_size(64)));  // 8 doubles
using LaneBits = std::int64_t __attribute__((vector_size(64)));
constexpr std::size_t kLanes = 8;

// ln 2 split so that n * kLn2High is exact for the exponents of doubles
// (the constants of portableLog and portableExp).
constexpr double kLn2High = 0x1.62e42fefa3800p-1;
constexpr double kLn2Low = 0x1.ef35793c76730p-45;
constexpr double kSqrtHalf = 0.70710678118654752440;

// portableLog of blocks of 8 positive normal numbers: the same operations in
// the same order on every lane, so the same bits as one at a time (the
// exponent and mantissa taken from the bits, as frexp gives them for normal
// numbers).
void logLanes(const double* in, double* out, int blocks) {
  for (int b = 0; b < blocks; ++b) {
    Lanes x;
    std::memcpy(&x, in + kLanes * static_cast<std::size_t>(b), sizeof x);
    LaneBits bits;
    std::memcpy(&bits, &x, sizeof bits);
    LaneBits e = ((bits >> 52) & 0x7ff) - 1022;
    const LaneBits mantissa = (bits & 0x000fffffffffffffLL) | 0x3fe0000000000000LL;
    Lanes m;
    std::memcpy(&m, &mantissa, sizeof m);
    const LaneBits small = m < kSqrtHalf;  // -1 where m < sqrt(1/2)
    m = small ? m * 2.0 : m;
    e += small;
    const Lanes f = (m - 1.0) / (m + 1.0);
    const Lanes f2 = f * f;
    Lanes series = {};
    for (int k = 25; k >= 3; k -= 2)
      series = (series + 1.0 / k) * f2;
    const Lanes lnM = 2.0 * f + 2.0 * f * series;
    const Lanes ed = __builtin_convertvector(e, Lanes);
    const Lanes result = (ed * kLn2High + lnM) + ed * kLn2Low;
    std::memcpy(out + kLanes * static_cast<std::size_t>(b), &result, sizeof result);
  }
}

// portableExp of blocks of 8 numbers of |x| < 700 in the same operations
// on every lane: nearbyint by adding and taking off 1.5 2^52 (the same
// rounding to nearest for |x / ln 2| < 2^51), ldexp by a product with 2^n
// built from its bits (exact, as ldexp is, while 2^n is a normal number:
// |n| <= 1010 here).
void expLanes(const double* in, double* out) {
  constexpr double kRound = 0x1.8p52;
  Lanes x;
  std::memcpy(&x, in, sizeof x);
  Lanes n = x / 0.69314718055994530942;
  n = (n + kRound) - kRound;
  const Lanes r = (x - n * kLn2High) - n * kLn2Low;
  Lanes sum = Lanes{} + 1.0;
  // Unrolled, the divisions by 16, 8, 4, 2 and 1 become the exact products
  // the compiler may put for them: the same bits, five divisions fewer.
#pragma GCC unroll 18
  for (int k = 18; k >= 1; --k)
    sum = 1.0 + sum * r / static_cast<double>(k);
  const LaneBits powerBits = (__builtin_convertvector(n, LaneBits) + 1023) << 52;
  Lanes power;
  std::memcpy(&power, &powerBits, sizeof power);
  const Lanes result = sum * power;
  std::memcpy(out, &result, sizeof result);
}

bool positiveNormal(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const std::uint64_t exponent = (bits >> 52) & 0x7ff;
  return (bits >> 63) == 0 && exponent != 0 && exponent != 0x7ff;
}

// portableLogs and portableExps of `count` values, eight at a time where
// the lanes allow, the others by the scalar functions.
void logsInLanes(const double* in, double* out, std::size_t count) {
  std::size_t i = 0;
  alignas(64) double block[kLanes];
  for (; i + kLanes <= count; i += kLanes) {
    bool lanes = true;
    for (std::size_t l = 0; l < kLanes; ++l)
      lanes = lanes && positiveNormal(in[i + l]);
    if (lanes) {
      std::memcpy(block, in + i, sizeof block);
      logLanes(block, block, 1);
      std::memcpy(out + i, block, sizeof block);
    } else {
      for (std::size_t j = i; j < i + kLanes; ++j)
        out[j] = portableLog(in[j]);
    }
  }
  for (; i < count; ++i)
    out[i] = portableLog(in[i]);
}

void expsInLanes(const double* in, double* out, std::size_t count) {
  std::size_t i = 0;
  alignas(64) double block[kLanes];
  for (; i + kLanes <= count; i += kLanes) {
    bool lanes = true;
    for (std::size_t l = 0; l < kLanes; ++l)
      lanes = lanes && std::fabs(in[i + l]) < 700.0;
    if (lanes) {
      std::memcpy(block, in + i, sizeof block);
      expLanes(block, block);
      std::memcpy(out + i, block, sizeof block);
    } else {
      for (std::size_t j = i; j < i + kLanes; ++j)
        out[j] = portableExp(in[j]);
    }
  }
  for (; i < count; ++i)
    out[i] = portableExp(in[i]);
}

}  // namespace
}  // namespace lanes
}  // namespace lagsf::stats
