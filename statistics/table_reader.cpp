// Table reading: checks every record against the exact form lagsf writes,
// so that a file of some other kind is refused with the reason instead of
// being fitted.
#include "statistics/table_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/platform.h"
#include "statistics/input_text.h"

namespace lagsf::stats {
namespace {

constexpr std::size_t kField = 15;
constexpr std::size_t kRecord = 2 * kField;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool allBlank(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos;
}

// The end == last test makes the conversion cover the whole token: from_chars stops without an
// error at the first character it cannot use, so "1.5x" would otherwise pass as 1.5.
bool toDouble(std::string_view token, double& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last;
}

// "d.dddddddE+dd" with an optional minus, right-aligned in 15 columns.
bool parseExponentForm(std::string_view field, double& value) {
  std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  std::string_view token = field.substr(start);
  std::string_view body = token.front() == '-' ? token.substr(1) : token;
  // With 13 characters in the body, a positive number starts at column 2 and a negative one at
  // column 1, counted from 0. The fixed field "  0.6931472    " also leaves 13 characters here,
  // trailing blanks included, and is turned away only at i = 9, where a blank stands instead of
  // the E.
  if (body.size() != 13 || start + token.size() != kField || start == 0) return false;
  for (std::size_t i = 0; i < 13; ++i) {
    char c = body[i];
    bool ok = (i == 1)    ? c == '.'
              : (i == 9)  ? c == 'E'
              : (i == 10) ? (c == '+' || c == '-')
                          : isDigit(c);
    if (!ok) return false;
  }
  return toDouble(token, value);
}

// Seven significant digits with a point, right-aligned in 11 columns, then 4
// blanks: "0.6931472", "-23.02585", "9999999.".
bool parseFixedForm(std::string_view field, double& value) {
  // substr(11) throws on a field shorter than 11 characters, so the length must be checked first,
  // as parseRealField does.
  if (!allBlank(field.substr(11))) return false;
  std::string_view text = field.substr(0, 11);
  std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos || start == 0) return false;
  std::string_view token = text.substr(start);
  std::string_view body = token.front() == '-' ? token.substr(1) : token;
  std::size_t point = body.find('.');
  if (point == std::string_view::npos || point == 0) return false;
  std::string_view whole = body.substr(0, point);
  std::string_view decimals = body.substr(point + 1);
  for (char c : whole)
    if (!isDigit(c)) return false;
  for (char c : decimals)
    if (!isDigit(c)) return false;
  // A lone 0 before the point is not significant, so seven decimals must follow it. Otherwise the
  // digits on both sides count together: "23.02585" has 2 + 5. A whole part such as "07" takes the
  // second branch and is refused for its leading zero.
  if (whole == "0") {
    if (decimals.size() != 7) return false;
  } else {
    if (whole.front() == '0' || whole.size() + decimals.size() != 7) return false;
  }
  return toDouble(token, value);
}

// A UTF-16 or UTF-32 file is named as such: its lines would otherwise be
// refused for their length or their NUL bytes, which says nothing of why.
void refuseWideText(std::string_view bytes, const std::string& notTable) {
  if (const WideEncoding wide = wideEncoding(bytes))
    throw Error(notTable + "the file is " + wide.name + " text, and a table is ASCII");
}

std::string lineText(int line) {
  return "line " + std::to_string(line);
}

}  // namespace

bool parseRealField(std::string_view field, double& value) {
  if (field.size() != kField) return false;
  // This exact match is the only way to get an infinity: "NaN" and "-Infinity" fail the digit and
  // point tests of both forms below.
  if (field == " Infinity      ") {
    value = INFINITY;
    return true;
  }
  // The order of the two forms does not matter, since no field fits both: the last column must be
  // blank in the fixed form and a digit in the exponent form.
  return parseFixedForm(field, value) || parseExponentForm(field, value);
}

Table parseTable(std::string_view bytes, const std::string& name) {
  const std::string notTable = name + ": not a log-log table written by lagsf: ";
  if (bytes.empty()) throw Error(notTable + "the file is empty");
  refuseWideText(bytes, notTable);
  Table table;
  table.name = name;
  std::size_t pos = 0;
  int line = 0;
  while (pos < bytes.size()) {
    ++line;
    std::size_t lf = bytes.find('\n', pos);
    if (lf == std::string_view::npos) {
      throw Error(notTable + lineText(line) + " has no line end (the file is cut off)");
    }
    std::string_view record = bytes.substr(pos, lf - pos);
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    pos = lf + 1;
    if (line > kMaxTableLags) {
      throw Error(notTable + "it has more than " + std::to_string(kMaxTableLags) + " lines");
    }
    if (record.size() != kRecord) {
      throw Error(notTable + lineText(line) + " has " + std::to_string(record.size()) +
                  " characters, a table line has 30");
    }
    TableLine entry;
    entry.lag = line;
    if (!parseRealField(record.substr(0, kField), entry.lnLag) || std::isinf(entry.lnLag)) {
      throw Error(notTable + lineText(line) + ": " + quoted(record.substr(0, kField)) +
                  " is not ln k in the table's number field");
    }
    // The first field is ln k of the line number, rounded to single precision
    // and written with seven or eight significant digits: 2e-6 is ample.
    double expected = std::log(static_cast<double>(line));
    if (std::fabs(entry.lnLag - expected) > 2e-6) {
      throw Error(notTable + lineText(line) +
                  " holds ln k = " + std::string(record.substr(0, kField)) + ", but ln " +
                  std::to_string(line) + " is " + std::to_string(expected) +
                  " (the line number is the lag; is a line missing?)");
    }
    if (!parseRealField(record.substr(kField), entry.lnSum)) {
      throw Error(notTable + lineText(line) + ": " + quoted(record.substr(kField)) +
                  " is not ln S(k) in the table's number field");
    }
    entry.infinite = std::isinf(entry.lnSum);
    // Every positive single-precision sum has its logarithm between ln 2^-149
    // and ln of the largest float; anything past them (rounding aside) is not
    // from lagsf.
    if (!entry.infinite && (entry.lnSum < kLowestLnSum || entry.lnSum > kHighestLnSum)) {
      throw Error(notTable + lineText(line) + ": ln S(k) = " + std::string(record.substr(kField)) +
                  " is outside the logarithms of single-precision sums (-103.27893 to "
                  "88.72284)");
    }
    table.lines.push_back(entry);
  }
  return table;
}

Table readTable(const std::string& path) {
  const platform::WholeFile file = platform::readWholeFile(path, kMaxTableBytes);
  if (file.openError != 0)
    throw Error(path + ": cannot open the table (" + std::strerror(file.openError) + ")");
  if (file.folder) throw Error(path + ": cannot read the table (it is a folder)");
  if (file.readError != 0)
    throw Error(path + ": cannot read the table (" + std::strerror(file.readError) + ")");
  refuseWideText(file.bytes, path + ": not a log-log table written by lagsf: ");
  if (file.tooLarge) {
    throw Error(path + ": not a log-log table written by lagsf: it is larger than " +
                std::to_string(kMaxTableBytes) + " bytes, the size of a table of " +
                std::to_string(kMaxTableLags) + " lines");
  }
  return parseTable(file.bytes, path);
}

}  // namespace lagsf::stats
