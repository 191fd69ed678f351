// portableLogs and portableExps for AVX-512: the lane kernels of
// portable_lanes.h compiled with -mavx512f, the eight lanes in one register.
// Called only when the processor and the operating system support AVX-512F.
#include "statistics/portable_lanes.h"

#if !defined(__AVX512F__)
#error "portable_lanes_avx512.cpp must be compiled with -mavx512f"
#endif

namespace lagsf::stats {

void portableLogsAvx512(const double* in, double* out, std::size_t count) {
  lanes::logsInLanes(in, out, count);
}

void portableExpsAvx512(const double* in, double* out, std::size_t count) {
  lanes::expsInLanes(in, out, count);
}

}  // namespace lagsf::stats
