// Reading a log-log table as lagsf writes it: one record per lag k = 1, 2, ...
// (the line number is the lag), each 30 characters and a line end, two
// 15-character real fields, ln k then ln S(k). A lag whose sum overflowed has
// " Infinity      " in its second field; such a line is kept but marked, so the
// fit can leave it out and say so.
//
// Anything else is refused with a message that says what is wrong and where:
// this reader never guesses at a file that lagsf did not write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "statistics/error.h"

namespace lagsf::stats {

inline constexpr int kMaxTableLags = 1000;
// The largest table: 1000 records of 30 characters and CR LF.
inline constexpr std::size_t kMaxTableBytes = 32000;
// ln of the smallest positive and of the largest finite single-precision
// value, widened by a little more than the table's last written digit.
inline constexpr double kLowestLnSum = -103.2790;
inline constexpr double kHighestLnSum = 88.7229;

struct TableLine {
  int lag = 0;         // the line number
  double lnLag = 0.0;  // the first field as written
  double lnSum = 0.0;  // the second field; +Infinity for an infinite sum
  bool infinite = false;
};

struct Table {
  std::string name;              // as given by the user
  std::vector<TableLine> lines;  // lines[i].lag == i + 1
  int lastLag() const { return static_cast<int>(lines.size()); }
};

// Parses the bytes of a table. `name` only goes into messages.
// Accepted: 1 to 1000 records of exactly 30 characters, each ended by CR LF
// (LF alone is accepted too, for a table that passed through a tool that
// drops the CR); the first field must be ln k of the line number k, the
// second a finite real or +Infinity, both in the list output field form.
// Refused (Error): an empty file, a record of another length, a last
// record without its line end (a cut-off file), a field in another form,
// a first field that is not ln of the line number, NaN or -Infinity, more
// than 1000 records, an ln S(k) outside [kLowestLnSum, kHighestLnSum], a
// UTF-16 or UTF-32 file (named as such). A field quoted in a message has its
// NUL, control and invalid bytes escaped (input_text.h).
Table parseTable(std::string_view bytes, const std::string& name);

// Reads and parses the file at `path` ("-": standard input); a file that
// cannot be opened or read gives an Error naming it and the system's reason;
// one larger than kMaxTableBytes is refused after reading only that much.
Table readTable(const std::string& path);

// Parses one 15-character real field. Returns false when the text is not in
// the field form: fixed ("  0.6931472    ", "   6.907755    ", "   9999999.    "),
// exponent ("  0.0000000E+00", " -5.1293295E-02") or " Infinity      ".
bool parseRealField(std::string_view field, double& value);

}  // namespace lagsf::stats
