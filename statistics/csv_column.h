// One numeric column of a CSV (or blank-separated) file, as single-precision
// values.
//
// The file: lines end at LF (one CR before it dropped); a UTF-8 byte-order
// mark at the start is passed over. The separator is found on the first
// line: a tab when it holds one, else a semicolon, else a comma, else runs
// of blanks and tabs ("1.5  2.5"). A field may be quoted with double
// quotation marks ("" inside stands for one); blanks around a field are
// dropped. By default (CsvHeader::kAuto) the first line is a header when one
// of its fields is not empty and not a number, and otherwise the first row
// of data; kYes and kNo say which it is (a first row holding a date is data
// under kNo, and refused as not a number).
//
// A value is converted by std::from_chars to float: the correctly rounded
// binary32 value of the decimal text ("0.1" -> 0x3DCCCCCD). Accepted: an
// optional sign, digits with at most one point, an optional exponent with
// e or E ("-1.5", "+2", ".5", "5.", "2.5e-3"). A value too small for
// single precision becomes a zero of its sign, as correct rounding gives.
//
// Refused (Error naming the file, the line, the column and the text): an
// empty or missing field in the column, a text that is not such a number
// ("1,5", "abc", "nan", "inf", "0x10", "1.5d3"), a number beyond the
// single-precision range, a row whose number of fields differs from the
// first line's (a thousands separator or a stray separator would otherwise
// shift the columns silently), an empty line between rows (empty lines at
// the end of the file are passed over), an unclosed quotation mark, a
// column name the header does not hold or holds twice, a name without a
// header, a column number beyond the row, a UTF-16 or UTF-32 file (named as
// such: its encoding and iconv's name for it). A message quotes at most 40
// bytes of a field or name, with its length when longer and its NUL,
// control and invalid bytes escaped (input_text.h); no field is copied, so
// a line of any length costs no memory of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/error.h"

namespace lagsf::stats {

enum class CsvSeparator { kComma, kSemicolon, kTab, kBlanks };

// Whether the first line holds the column names: decided from its fields
// (kAuto), or said by the caller (--header yes|no).
enum class CsvHeader { kAuto, kYes, kNo };

struct CsvColumn {
  std::vector<float> values;  // in file order, to single precision, as lagsf keeps them
  std::vector<double> wide;   // the same values to double precision, for long series
  CsvSeparator separator = CsvSeparator::kComma;
  bool header = false;         // the first line held the column names
  bool headerGuessed = false;  // ... as decided from its fields (CsvHeader::kAuto)
  int number = 0;              // the column, 1-based
  std::string name;  // its header name as messages show it (shownName); empty without a header
  int missing = 0;   // gaps (NaN in values), when they are allowed
};

// Takes column `column` of `bytes`: all digits is a 1-based number ("2",
// "02": read by readWhole, decimal), anything else a header name matched
// exactly ("value"). `fileName` only
// goes into messages.
//
// With `gaps`, an empty field, NA or NaN (any case) in the column is a
// missing value: a NaN in `values`, counted in `missing` (and not a sign of
// a header line).
CsvColumn parseCsvColumn(std::string_view bytes, const std::string& fileName,
                         const std::string& column, CsvHeader header = CsvHeader::kAuto,
                         bool gaps = false);

// The largest CSV file read: 1 GiB, about 50 million rows of a date and a
// value. It bounds what a stray /dev/zero, or a file without line ends, can
// cost in memory.
inline constexpr std::size_t kMaxCsvBytes = std::size_t{1} << 30;

// Reads the file at `path` ("-": standard input) and parses it; a file that
// cannot be read, or is larger than kMaxCsvBytes, is an Error naming it and
// the reason.
CsvColumn readCsvColumn(const std::string& path, const std::string& column,
                        CsvHeader header = CsvHeader::kAuto, bool gaps = false);

// "comma", "semicolon", "tab", "blanks".
const char* separatorName(CsvSeparator separator);

}  // namespace lagsf::stats
