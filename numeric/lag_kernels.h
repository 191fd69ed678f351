// The lag-sum kernels: for every lag k = 1..L and j = 1..N-k in increasing
// order,
//
//   sums[k] = float( double(double(s[j+k]) - double(s[j]))^2 + double(sums[k]) )
//
// with the difference, the square and the sum each rounded to double on its
// own (never fused) and the sum stored to single precision after every term.
// Lags are independent, so the fast kernels give lags to SIMD lanes and to
// threads; each lag still adds its own terms in increasing j, so every kernel
// gives the reference kernel's bits, whatever N and L. The program calls them
// with its 50,000-position buffer and L = 1,000.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace lagsf {

// The program's sizes, part of the library's interface (the program uses
// them too, and a library user sizes buffers by them to get the program's
// table): kSeriesCapacity is the most points the program analyses (the
// positions of its series buffer; take the first kSeriesCapacity values of
// a longer file for what it analyses), kLagCount the lags of its table, lags
// 1..kLagCount (a sums span of kLagCount entries gives the program's sums).
inline constexpr std::int32_t kSeriesCapacity = 50000;
inline constexpr std::int32_t kLagCount = 1000;

// The longest series the kernels take (2^30 values, 4 GiB): positions and
// lags are counted in 32 bits with room to spare.
inline constexpr std::size_t kMaxSeriesLength = std::size_t{1} << 30;

enum class LagKernel {
  kReference,  // the plain sequential loop
  kAvx2,       // 4 lags per lane group, AVX2
  kAvx512,     // 8 lags per lane group, AVX-512F
};

// Adds the terms of every lag onto `sums`: sums[k - 1] is lag k, for
// k = 1..L with L = sums.size(), and series[i - 1] is position i, for
// i = 1..N with N = series.size(). Entries are added onto, not cleared first.
// Nothing outside the two spans is read or written; they must not overlap.
// The calling thread must compute under FpEnvironment's settings (a thread's
// start-up state unless something turned on flush-to-zero); the worker
// threads put them in force themselves. Threads that call at once with
// separate sums do not disturb each other.
//
// Outside the usual 1 <= L < N: a series of fewer than 2 values adds nothing;
// a lag k >= N has no terms, so its entry keeps its value (as in the program,
// where a short series leaves the long lags at 0.0); L = 0 adds nothing.
// Throws std::length_error, before reading anything, when N exceeds
// kMaxSeriesLength. Returns the kernel that ran (or would have run, when
// there was nothing to add).
//
// Example: series {0, 1, 2, 3, 4} onto sums {0, 0, 0, 0, 0, 0} gives
// {4, 12, 18, 16, 0, 0}.
LagKernel addLagSums(std::span<const float> series, std::span<float> sums);

// The same with a chosen kernel (tests, benchmarks, the lag-sum stream). A
// kernel the processor lacks, or that failed its start-up check, gives way to
// the widest usable one.
LagKernel addLagSums(std::span<const float> series, std::span<float> sums, LagKernel kernel);

// Threads: a series of 4,096 values or more is summed on the calling thread
// and more, one a core the caller may use (its affinity mask: taskset, a
// container's cpuset), as many as the blocks of lags keep busy (at most 8).
// addLagSumsOnThreads uses at most `threads` of them, the caller among them
// (threads < 1: no limit of its own), for a caller that shares the machine.
// The count changes no bit.
LagKernel addLagSumsOnThreads(std::span<const float> series, std::span<float> sums, int threads);

// addLagSums that another thread can stop: `stop` is read before each block
// of lags a thread begins (before each lag with the reference kernel), and
// once it reads true no further block begins. Returns false when `stop` was
// set (the sums are then partly formed and of no use), true otherwise, with
// addLagSums's bits. A caller that must stay responsive while a long series
// is summed (the Python module, to Ctrl-C) runs it on a thread of its own.
// At most `threads` threads, as addLagSumsOnThreads.
bool addLagSumsUnlessStopped(std::span<const float> series, std::span<float> sums,
                             const std::atomic<bool>& stop, int threads = 0);

// The terms j = 1 .. min(N - k, pairStarts) of every lag, added onto `sums`
// as addLagSumsUnlessStopped adds them: the pairs that start in the first
// `pairStarts` positions of `series`, which holds after them the next values
// of a longer series (its halo: as many as there are lags, or what is left).
// A series cut into blocks, each given with its halo and the sums the blocks
// before it left, gets the bits of one call on the whole series: each lag
// still adds its terms in increasing j. Positions are counted from the
// block, so a block of at most kMaxSeriesLength values with its halo is
// taken whatever the whole series' length. Returns false when `stop` was set.
bool addBlockLagSums(std::span<const float> series, std::size_t pairStarts, std::span<float> sums,
                     const std::atomic<bool>& stop, int threads = 0);

// The kernel addLagSums uses: the widest usable one, unless the environment
// variable LAGSF_KERNEL (reference, avx2, avx512) names a narrower one.
LagKernel selectedLagKernel();

// True when this build has the kernel and the processor (and operating
// system) can run it.
bool lagKernelSupported(LagKernel kernel);

const char* lagKernelName(LagKernel kernel);

}  // namespace lagsf
