// The message catalogue of the program's reports: the error numbers, their
// severity and each number's message template. Pure data: nothing here writes
// or ends the process, so the non-fatal series reader (which names the
// program's report for a failure) shares it with the fatal reports.
#pragma once

#include <cstdint>

namespace lagsf {

// Severity in the top two bits of an error code.
inline constexpr std::uint32_t kSeverityInfo = 0x40000000u;
inline constexpr std::uint32_t kSeverityError = 0x80000000u;
inline constexpr std::uint32_t kSeveritySevere = 0xC0000000u;

// Error numbers of the message catalogue.
enum ErrorNumber : std::uint16_t {
  kPermissionDenied = 9,
  kCannotOverwrite = 10,
  kRecordTooLong = 22,
  kEndOfFileDuringRead = 24,
  kCloseError = 28,
  kFileNotFound = 29,
  kOpenFailure = 30,
  kWriteError = 38,
  kReadError = 39,
  kNoVirtualMemory = 41,
  kNoSuchDevice = 42,
  kNameSpecificationError = 43,
  kListSyntaxError = 59,
  kInputConversionError = 64,
  kArrayBoundsExceeded = 161,
  kProgramAborting = 200,
};

constexpr std::uint32_t severeCode(std::uint16_t number) {
  return kSeveritySevere | number;
}

// The message template of a code (printf-style, ending in CR LF), or nullptr
// when the code is not in the catalogue.
const char* messageTemplate(std::uint32_t code);

}  // namespace lagsf
