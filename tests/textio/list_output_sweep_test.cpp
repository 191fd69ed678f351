// Every float32 value through the real field, against glibc's exact printf.
// Long (about eight minutes on two cores): registered only when LAGSF_FLOAT_SWEEP is ON.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/textio/real_field_reference.h"
#include "textio/list_output.h"

namespace lagsf {
namespace {

TEST(FormatListRealSweep, EveryFloatMatchesExactPrintf) {
  // The negative half shares the digits of the positive half, so each
  // magnitude is printed once by the reference and checked with both signs.
  constexpr std::uint64_t kMagnitudes = 0x80000000u;
  constexpr std::uint64_t kChunk = 1u << 20;
  std::atomic<std::uint64_t> next{0};
  std::atomic<std::uint64_t> failures{0};
  std::mutex reportLock;
  std::vector<std::string> firstFailures;

  auto work = [&] {
    for (;;) {
      const std::uint64_t begin = next.fetch_add(kChunk);
      if (begin >= kMagnitudes) return;
      for (std::uint64_t b = begin; b < begin + kChunk; ++b) {
        const float v = test::fromBits(static_cast<std::uint32_t>(b));
        std::string want;
        std::string wantNegative;
        if (std::isfinite(v) && v != 0.0f) {
          bool fixedForm = false;
          const std::string text = test::referenceText(v, false, &fixedForm);
          want = test::padField(text, fixedForm);
          wantNegative = test::padField("-" + text, fixedForm);
        } else {
          want = test::referenceField(v);
          wantNegative = test::referenceField(-v);
        }
        std::string got = test::asString(formatListReal(v));
        std::string gotNegative = test::asString(formatListReal(-v));
        if (got != want || gotNegative != wantNegative) {
          if (failures.fetch_add(1) < 20) {
            std::ostringstream line;
            line << "bits 0x" << std::hex << b << ": |" << got << "| vs |" << want << "|, |"
                 << gotNegative << "| vs |" << wantNegative << "|";
            std::lock_guard<std::mutex> hold(reportLock);
            firstFailures.push_back(line.str());
          }
        }
      }
    }
  };
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < threads; ++i)
    pool.emplace_back(work);
  for (std::thread& t : pool)
    t.join();
  for (const std::string& f : firstFailures)
    ADD_FAILURE() << f;
  EXPECT_EQ(failures.load(), 0u);
}

}  // namespace
}  // namespace lagsf
