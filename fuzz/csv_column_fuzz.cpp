// Fuzz target for lagfit's CSV column reader (statistics/csv_column).
//
// The first byte of an input chooses how the column is asked for: bits 0-1
// the header (auto, yes, no, auto), bit 2 whether gaps are allowed (as with
// --orders), bits 3-5 the column (1, 2, 3, 4, "02", the name "v", the name
// "x y", a number past 64 bits); the rest is the file. What must hold:
//
//   read      at least one value; column number 1 or more; a value is NaN
//             exactly when it is a gap (counted in `missing`, none without
//             gaps), and every other value is finite; the column's name,
//             as messages show it, is printable UTF-8 of at most a few
//             hundred bytes, and empty without a header
//   refused   a stats::Error, nothing else, whose message names the file or
//             the column, is printable UTF-8 (NUL, control and invalid
//             bytes escaped) and at most 2,048 bytes whatever the line's
//             length
//
// A failed check aborts. Built with clang and -fsanitize=fuzzer it is a
// libFuzzer target; built otherwise it is linked with replay_main.cpp.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/message_check.h"
#include "statistics/csv_column.h"

using lagsf::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  static constexpr lagsf::stats::CsvHeader kHeaders[] = {
      lagsf::stats::CsvHeader::kAuto, lagsf::stats::CsvHeader::kYes, lagsf::stats::CsvHeader::kNo,
      lagsf::stats::CsvHeader::kAuto};
  static const char* const kColumns[] = {"1",  "2", "3",   "4",
                                         "02", "v", "x y", "99999999999999999999"};
  const lagsf::stats::CsvHeader header = kHeaders[mode & 3];
  const bool gaps = (mode & 4) != 0;
  const std::string column = kColumns[(mode >> 3) & 7];
  try {
    const lagsf::stats::CsvColumn read =
        lagsf::stats::parseCsvColumn(bytes, "fuzz.csv", column, header, gaps);
    check(!read.values.empty(), "a column read holds a value");
    check(read.number >= 1, "a column number of 1 or more");
    int nan = 0;
    for (float v : read.values) {
      if (std::isnan(v)) {
        ++nan;
      } else {
        check(std::isfinite(v), "a value is finite");
      }
    }
    check(nan == read.missing, "the gaps are the NaN values");
    check(gaps || read.missing == 0, "no gap where none is allowed");
    check(read.header || read.name.empty(), "no name without a header");
    check(lagsf::fuzz::printableUtf8(read.name) && read.name.size() <= 200,
          "the name as messages show it is short and printable", read.name);
  } catch (const lagsf::stats::Error& e) {
    const std::string_view message = e.what();
    const std::string_view head =
        message.substr(0, 9) == "--column " ? "--column " : "--csv fuzz.csv: ";
    lagsf::fuzz::checkMessage(message, head, 2048);
  }
  return 0;
}
