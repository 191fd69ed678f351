// Processor feature detection. See cpu_features.h.
#include "platform/cpu_features.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define LAGSF_X86 1
// glibc's header spells its flags' type _Bool, which clang (14) does not take
// in C++; a clang build (the fuzz targets) asks the processor itself.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#define LAGSF_GLIBC_CPU_FEATURES 1
#endif
#endif

namespace lagsf::platform {

namespace {

#if defined(LAGSF_GLIBC_CPU_FEATURES)
// glibc has already asked the processor and the operating system (which
// register state it saves) at start-up; reading its answer costs nothing,
// while every cpuid instruction traps to the hypervisor in a virtual machine.
bool detect(CpuFeature feature) {
  switch (feature) {
    case CpuFeature::kAvx2:
      return CPU_FEATURE_ACTIVE(AVX2);
    case CpuFeature::kAvx512F:
      return CPU_FEATURE_ACTIVE(AVX512F);
  }
  return false;
}
#elif defined(LAGSF_X86)
// The register state the operating system saves on a thread switch (XCR0).
std::uint64_t savedRegisterState() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  if ((ecx & bit_OSXSAVE) == 0) return 0;
  std::uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

bool detect(CpuFeature feature) {
  __builtin_cpu_init();
  const std::uint64_t state = savedRegisterState();
  constexpr std::uint64_t kSseAvx = 0x6;   // XMM and YMM state
  constexpr std::uint64_t kAvx512 = 0xE0;  // opmask, ZMM0-15 upper halves, ZMM16-31
  switch (feature) {
    case CpuFeature::kAvx2:
      return __builtin_cpu_supports("avx2") && (state & kSseAvx) == kSseAvx;
    case CpuFeature::kAvx512F:
      return __builtin_cpu_supports("avx512f") &&
             (state & (kSseAvx | kAvx512)) == (kSseAvx | kAvx512);
  }
  return false;
}
#else
bool detect(CpuFeature) {
  return false;
}
#endif

}  // namespace

bool cpuHas(CpuFeature feature) {
  // The processor does not change under a running process.
  static const bool avx2 = detect(CpuFeature::kAvx2);
  static const bool avx512f = detect(CpuFeature::kAvx512F);
  switch (feature) {
    case CpuFeature::kAvx2:
      return avx2;
    case CpuFeature::kAvx512F:
      return avx512f;
  }
  return false;
}

}  // namespace lagsf::platform
