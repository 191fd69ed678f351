// The body of the wide lag-sum kernels, shared by the files that compile it
// for one instruction set each (lag_kernels_avx2.cpp, lag_kernels_avx512.cpp).
//
// Include only from such a file, and only after <immintrin.h>. Everything here
// has internal linkage: a function compiled for AVX-512 must never be picked
// by the linker for a caller in the baseline build, so nothing of the
// standard library is used either (its inline functions are shared symbols).
//
// How a block of lags is formed. A block holds G lane groups of W lags each
// (W doubles to a register). For one j the lanes of a group take the terms
//   b = position j + k, a = position j   for the W consecutive lags k,
// so b comes from W consecutive positions and a is one value for all lanes.
// Every lag adds its own terms in increasing j: the lanes of all groups share
// j while every lag of the block still has a term there, and go on sharing it
// after that, each lane only while its lag still has a term (the others keep
// their sums untouched). Each term is the evaluation rule itself:
// difference, square and sum rounded to double one by one (contraction is off
// for these files too), the sum stored to single precision.
//
// The G groups are independent, so G convert-add-convert chains are in flight
// at once and their latency hides behind one another. The series values are
// widened to double once per tile of j, into two small tiles on the stack (a
// few kilobytes, not a copy of the series), so the inner loop loads doubles
// instead of converting every value again for every lag.
#pragma once

#include <cstdint>

namespace {

// Terms of j a tile covers.
constexpr std::int32_t kTileTerms = 256;

// One term of the evaluation rule.
inline float addTerm(float sum, float a, float b) {
  const double d = static_cast<double>(b) - static_cast<double>(a);
  const double square = d * d;
  return static_cast<float>(square + static_cast<double>(sum));
}

inline std::int32_t lesser(std::int32_t a, std::int32_t b) {
  return a < b ? a : b;
}

// Lag k's terms j = first .. min(count - k, last), in order.
inline void finishLag(const float* series, std::int32_t count, float* sums, std::int32_t k,
                      std::int32_t first, std::int32_t last) {
  float sum = sums[k - 1];
  const std::int32_t end = lesser(count - k, last);
  for (std::int32_t j = first; j <= end; ++j)
    sum = addTerm(sum, series[j - 1], series[j + k - 1]);
  sums[k - 1] = sum;
}

// The end of a block, from term j = firstTerm on, where its lags run out of
// terms one after another (lag k has terms up to count - k): all groups still
// go on together, each lane of a group only while its lag has a term, the
// others keeping their sums untouched (a masked narrowing, or a blend). One
// pass of interleaved chains, in place of each group alone and then each lag
// alone, whose single long chains were a measurable share of a short run. Positions past the
// series are never read: the tile of b values holds 0.0 there, for lanes that
// are masked off anyway. Needs lastTerm <= count - firstLag.
template <class Ops, int G>
void addMaskedTail(const float* series, std::int32_t count, float* sums, std::int32_t firstLag,
                   std::int32_t firstTerm, std::int32_t lastTerm) {
  constexpr std::int32_t W = Ops::kLanes;
  typename Ops::Floats s[G];
  for (int g = 0; g < G; ++g)
    s[g] = Ops::loadFloats(sums + firstLag - 1 + g * W);
  alignas(64) double aTile[kTileTerms];
  alignas(64) double bTile[kTileTerms + G * W];
  std::int32_t j = firstTerm;
  while (j <= lastTerm) {
    const std::int32_t left = lastTerm - j + 1;
    const std::int32_t n = left < kTileTerms ? left : kTileTerms;
    for (std::int32_t i = 0; i < n; ++i)
      aTile[i] = static_cast<double>(series[j - 1 + i]);
    // b: positions j + firstLag + i, inside the series while i <= count - j - firstLag.
    const std::int32_t inside = count - j - firstLag + 1;
    const float* bSource = series + j - 1 + firstLag;
    for (std::int32_t i = 0; i < n + G * W - 1; ++i)
      bTile[i] = i < inside ? static_cast<double>(bSource[i]) : 0.0;
    for (std::int32_t i = 0; i < n; ++i) {
      const typename Ops::Doubles a = Ops::broadcast(aTile + i);
      // The lags of the block with a term at this j: firstLag .. count - (j + i).
      const std::int32_t withTerm = count - (j + i) - firstLag + 1;
      for (int g = 0; g < G; ++g) {
        const std::int32_t lanes = withTerm - g * W;
        if (lanes <= 0) break;  // the later groups' lags are larger still
        const typename Ops::Doubles d = Ops::sub(Ops::loadDoubles(bTile + i + g * W), a);
        const typename Ops::Doubles sum = Ops::add(Ops::mul(d, d), Ops::widen(s[g]));
        s[g] = Ops::narrowLanes(s[g], lanes < W ? lanes : W, sum);
      }
    }
    j += n;
  }
  for (int g = 0; g < G; ++g)
    Ops::storeFloats(sums + firstLag - 1 + g * W, s[g]);
}

// Every lag k of the block takes its terms j = firstTerm .. min(count - k,
// lastTerm): a stretch of the unbroken loop, which may start where an earlier
// call stopped, since the sums are kept in single precision between terms.
template <class Ops, int G>
void addGroups(const float* series, std::int32_t count, float* sums, std::int32_t firstLag,
               std::int32_t firstTerm, std::int32_t lastTerm) {
  constexpr std::int32_t W = Ops::kLanes;
  const std::int32_t lastLag = firstLag + G * W - 1;
  // The last j at which every lag of the block has a term.
  const std::int32_t commonEnd = lesser(count - lastLag, lastTerm);
  std::int32_t j = firstTerm;
  if (commonEnd >= j) {
    typename Ops::Floats s[G];
    for (int g = 0; g < G; ++g)
      s[g] = Ops::loadFloats(sums + firstLag - 1 + g * W);
    alignas(64) double aTile[kTileTerms];
    alignas(64) double bTile[kTileTerms + G * W];
    while (j <= commonEnd) {
      const std::int32_t left = commonEnd - j + 1;
      const std::int32_t n = left < kTileTerms ? left : kTileTerms;
      // a: positions j .. j + n - 1; b: positions j + firstLag .. j + n - 1 + lastLag.
      for (std::int32_t i = 0; i < n; ++i)
        aTile[i] = static_cast<double>(series[j - 1 + i]);
      const float* bSource = series + j - 1 + firstLag;
      for (std::int32_t i = 0; i < n + G * W - 1; ++i)
        bTile[i] = static_cast<double>(bSource[i]);
      for (std::int32_t i = 0; i < n; ++i) {
        const typename Ops::Doubles a = Ops::broadcast(aTile + i);
        for (int g = 0; g < G; ++g) {
          const typename Ops::Doubles d = Ops::sub(Ops::loadDoubles(bTile + i + g * W), a);
          const typename Ops::Doubles square = Ops::mul(d, d);
          s[g] = Ops::narrow(Ops::add(square, Ops::widen(s[g])));
        }
      }
      j += n;
    }
    for (int g = 0; g < G; ++g)
      Ops::storeFloats(sums + firstLag - 1 + g * W, s[g]);
  }
  const std::int32_t tailEnd = lesser(count - firstLag, lastTerm);
  if (j <= tailEnd) addMaskedTail<Ops, G>(series, count, sums, firstLag, j, tailEnd);
}

// The last lags of a block, fewer than a lane group (`lags` < W from
// firstLag): they run in one group all the same, so that their chains do not
// run one after another. The group's other lanes form the sums of the lags
// just after them, from real positions of the series, and are thrown away;
// lanes never mix, so they change no bit of the lags kept. Those lanes read
// positions up to j + firstLag + W - 1, so the group runs only while that is
// inside the series; each lag then finishes its last terms alone.
template <class Ops>
void addPartialGroup(const float* series, std::int32_t count, float* sums, std::int32_t firstLag,
                     std::int32_t lags, std::int32_t firstTerm, std::int32_t lastTerm) {
  constexpr std::int32_t W = Ops::kLanes;
  const std::int32_t end = lesser(count - (firstLag + W - 1), lastTerm);
  std::int32_t j = firstTerm;
  if (j <= end) {
    alignas(64) float lanes[W];
    for (std::int32_t i = 0; i < W; ++i)
      lanes[i] = i < lags ? sums[firstLag - 1 + i] : 0.0f;
    typename Ops::Floats s = Ops::loadFloats(lanes);
    for (; j <= end; ++j) {
      const double aValue = static_cast<double>(series[j - 1]);
      const typename Ops::Doubles a = Ops::broadcast(&aValue);
      const typename Ops::Doubles b = Ops::widen(Ops::loadFloats(series + j - 1 + firstLag));
      const typename Ops::Doubles d = Ops::sub(b, a);
      s = Ops::narrow(Ops::add(Ops::mul(d, d), Ops::widen(s)));
    }
    Ops::storeFloats(lanes, s);
    for (std::int32_t i = 0; i < lags; ++i)
      sums[firstLag - 1 + i] = lanes[i];
  }
  for (std::int32_t k = firstLag; k < firstLag + lags; ++k)
    finishLag(series, count, sums, k, j, lastTerm);
}

// A block of lagCount lags from firstLag: whole lane groups, then the lags
// left over in a group of their own.
template <class Ops>
void addBlock(const float* series, std::int32_t count, float* sums, std::int32_t firstLag,
              std::int32_t lagCount, std::int32_t firstTerm, std::int32_t lastTerm) {
  constexpr std::int32_t W = Ops::kLanes;
  const std::int32_t groups = lagCount / W;
  switch (groups) {
    case 8:
      addGroups<Ops, 8>(series, count, sums, firstLag, firstTerm, lastTerm);
      break;
    case 7:
      addGroups<Ops, 7>(series, count, sums, firstLag, firstTerm, lastTerm);
      break;
    case 6:
      addGroups<Ops, 6>(series, count, sums, firstLag, firstTerm, lastTerm);
      break;
    case 5:
      addGroups<Ops, 5>(series, count, sums, firstLag, firstTerm, lastTerm);
      break;
    case 4:
      addGroups<Ops, 4>(series, count, sums, firstLag, firstTerm, lastTerm);
      break;
    case 3:
      addGroups<Ops, 3>(series, count, sums, firstLag, firstTerm, lastTerm);
      break;
    case 2:
      addGroups<Ops, 2>(series, count, sums, firstLag, firstTerm, lastTerm);
      break;
    case 1:
      addGroups<Ops, 1>(series, count, sums, firstLag, firstTerm, lastTerm);
      break;
    default:
      break;
  }
  const std::int32_t left = lagCount - groups * W;
  if (left > 0)
    addPartialGroup<Ops>(series, count, sums, firstLag + groups * W, left, firstTerm, lastTerm);
}

}  // namespace
