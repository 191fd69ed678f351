// The program's console dialogue as the end-to-end suites expect it, byte
// for byte, and the system call numbers they wait on (x86-64, as /proc shows
// them in a thread's syscall file).
#pragma once

#include <string>

namespace lagsf::test {

inline const std::string kPrompt1 = " ENDER INPUT FILENAME  \r\n";
inline const std::string kPrompt2 = " ENTER THE NUMBER OF POINTS IN THE INPUT FILE \r\n";
inline const std::string kPrompt3 = " ENDER OUTPUT FILENAME\r\n";
inline const std::string kStart = " *** START CALCULATIONS ***\r\n";
inline const std::string kCounted1500 =
    " NUMBER OF POINTS IN THE INPUT-FILENAME  =        1500\r\n";

// A series of n values lagsf reads whose lag sums are never zero (period
// 1009), one per line.
inline std::string seriesOf(int n) {
  std::string text;
  for (int i = 0; i < n; ++i)
    text += std::to_string((i * i) % 1009) + ".5\n";
  return text;
}

inline constexpr long kSyscallRead = 0;
inline constexpr long kSyscallWrite = 1;
inline constexpr long kSyscallClockNanosleep = 230;
inline constexpr long kSyscallOpenAt = 257;

}  // namespace lagsf::test
