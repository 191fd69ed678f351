// Fuzz target for lagfit's reader of lagsf's log-log tables
// (statistics/table_reader), on arbitrary bytes. What must hold:
//
//   read      1 to 1000 lines, line i the lag i + 1; ln k within 2e-6 of
//             the logarithm of the lag; ln S(k) +Infinity (marked infinite)
//             or finite and within the logarithms of single-precision sums;
//             one line a line end of the bytes
//   refused   a stats::Error, nothing else, whose message names the table
//             as "not a log-log table written by lagsf", is printable UTF-8
//             (a field's NUL or invalid bytes escaped) and at most 512 bytes
//
// A failed check aborts. Built with clang and -fsanitize=fuzzer it is a
// libFuzzer target; built otherwise it is linked with replay_main.cpp.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "fuzz/message_check.h"
#include "statistics/table_reader.h"

using lagsf::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace stats = lagsf::stats;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const stats::Table table = stats::parseTable(bytes, "fuzz.table");
    check(!table.lines.empty() && table.lines.size() <= stats::kMaxTableLags, "1 to 1000 lines");
    const auto records = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    check(records == table.lines.size(), "one line a record");
    for (std::size_t i = 0; i < table.lines.size(); ++i) {
      const stats::TableLine& line = table.lines[i];
      check(line.lag == static_cast<int>(i + 1), "the line number is the lag");
      check(std::fabs(line.lnLag - std::log(static_cast<double>(line.lag))) <= 2e-6,
            "ln k is the logarithm of the lag");
      if (line.infinite) {
        check(line.lnSum == INFINITY, "an infinite sum is +Infinity");
      } else {
        check(line.lnSum >= stats::kLowestLnSum && line.lnSum <= stats::kHighestLnSum,
              "ln S(k) is the logarithm of a single-precision sum");
      }
    }
  } catch (const stats::Error& e) {
    lagsf::fuzz::checkMessage(e.what(), "fuzz.table: not a log-log table written by lagsf: ", 512);
  }
  return 0;
}
