// What the processor offers beyond the x86-64 baseline, as far as the lag-sum
// kernels need to know.
//
// A feature counts only when the processor has the instructions and the
// operating system saves the registers they use on a thread switch; a kernel
// run without both would fault or lose its registers. Must never: report a
// feature on a processor of another family, or ask the processor again on
// every call (in a virtual machine each query traps to the hypervisor).
#pragma once

namespace lagsf::platform {

enum class CpuFeature {
  kAvx2,     // 256-bit integer and floating-point vectors
  kAvx512F,  // 512-bit vectors, the foundation subset
};

// True when the processor and the operating system support the feature.
// Asked once per process; false on every processor that is not x86.
bool cpuHas(CpuFeature feature);

}  // namespace lagsf::platform
