// Processor feature detection agrees with what the kernel of the operating
// system says of the processor: a feature mapped to the wrong bit would send
// a wide lag-sum kernel to a processor that faults on it, or keep the fast
// kernel from one that has it.
#include "platform/cpu_features.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace lagsf::platform {
namespace {

// The flags of the first processor in /proc/cpuinfo; empty when there is none.
std::set<std::string> cpuinfoFlags() {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string word; words >> word;)
      flags.insert(word);
    return flags;
  }
  return {};
}

TEST(CpuFeatures, AgreeWithTheOperatingSystem) {
  const std::set<std::string> flags = cpuinfoFlags();
#if defined(__x86_64__)
  if (flags.empty()) GTEST_SKIP() << "no processor flags in /proc/cpuinfo";
  // Linux lists a vector extension only when it saves its registers.
  EXPECT_EQ(cpuHas(CpuFeature::kAvx2), flags.count("avx2") == 1);
  EXPECT_EQ(cpuHas(CpuFeature::kAvx512F), flags.count("avx512f") == 1);
#else
  EXPECT_FALSE(cpuHas(CpuFeature::kAvx2));
  EXPECT_FALSE(cpuHas(CpuFeature::kAvx512F));
#endif
}

}  // namespace
}  // namespace lagsf::platform
