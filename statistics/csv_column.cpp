// One column of a CSV file. See csv_column.h.
//
// A small parser of its own: the distribution's CSV libraries either need
// the column count at compile time or know nothing of runs of blanks as a
// separator, and a column of numbers needs no more of CSV than fields,
// quoting and exact line and column numbers for every refusal.
#include "statistics/csv_column.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/platform.h"

namespace lagsf::stats {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

struct Field {
  std::string text;  // unquoted
  bool quoted = false;
};

// Splits one line into fields. An unclosed quotation mark, or text between
// a closing mark and the next separator, gives an Error.
std::vector<Field> splitLine(std::string_view line, CsvSeparator separator,
                             const std::string& where) {
  std::vector<Field> fields;
  std::size_t i = 0;
  const auto atSeparator = [&](std::size_t at) {
    if (separator == CsvSeparator::kBlanks) return isBlank(line[at]);
    const char sep = separator == CsvSeparator::kComma       ? ','
                     : separator == CsvSeparator::kSemicolon ? ';'
                                                             : '\t';
    return line[at] == sep;
  };
  const auto skipPadding = [&] {
    // Blanks around a field; a tab is padding only where it is no separator.
    while (i < line.size() &&
           (line[i] == ' ' || (line[i] == '\t' && separator != CsvSeparator::kTab)))
      ++i;
  };
  if (separator == CsvSeparator::kBlanks) skipPadding();
  for (;;) {
    Field field;
    skipPadding();
    if (i < line.size() && line[i] == '"') {
      field.quoted = true;
      ++i;
      for (;;) {
        if (i >= line.size()) {
          throw Error(where + ": a quotation mark opened in column " +
                      std::to_string(fields.size() + 1) + " is not closed on its line");
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field.text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field.text += line[i++];
      }
      // Between blanks a separator must follow at once; otherwise blanks
      // may stand before it.
      if (separator != CsvSeparator::kBlanks) skipPadding();
      if (i < line.size() && !atSeparator(i)) {
        throw Error(where + ": column " + std::to_string(fields.size() + 1) +
                    " has text after its closing quotation mark");
      }
    } else {
      const std::size_t start = i;
      while (i < line.size() && !atSeparator(i))
        ++i;
      field.text = std::string(trimmed(line.substr(start, i - start)));
    }
    fields.push_back(std::move(field));
    if (separator == CsvSeparator::kBlanks) {
      skipPadding();
      if (i >= line.size()) return fields;
      continue;
    }
    if (i >= line.size()) return fields;
    ++i;  // the separator
  }
}

// The separator of the file, from its first line (outside quotation marks).
CsvSeparator detectSeparator(std::string_view line) {
  bool quoted = false, comma = false, semicolon = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\t') return CsvSeparator::kTab;
    semicolon = semicolon || c == ';';
    comma = comma || c == ',';
  }
  if (semicolon) return CsvSeparator::kSemicolon;
  if (comma) return CsvSeparator::kComma;
  return CsvSeparator::kBlanks;
}

enum class Conversion { kValue, kNotANumber, kOutOfRange };

// The decimal text as the nearest float or double (see the header for the
// form).
template <typename Real>
Conversion convert(std::string_view text, Real& value) {
  // from_chars takes no "+" and would take "inf", "nan" and the "0" of
  // "0x10": one sign at most, then a digit or a point.
  const bool signed_ = !text.empty() && (text.front() == '+' || text.front() == '-');
  const std::string_view magnitude = text.substr(signed_ ? 1 : 0);
  if (magnitude.empty() ||
      !(std::isdigit(static_cast<unsigned char>(magnitude.front())) || magnitude.front() == '.')) {
    return Conversion::kNotANumber;
  }
  const std::string_view number = text.front() == '+' ? magnitude : text;
  const char* first = number.data();
  const char* last = first + number.size();
  Real parsed = 0;
  const auto [end, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
  if (ec == std::errc::invalid_argument || end != last) return Conversion::kNotANumber;
  if (ec == std::errc::result_out_of_range) {
    // Beyond the largest float, or so small that the nearest float is zero:
    // a negative exponent, or no exponent and a zero integer part, is small.
    const std::size_t e = magnitude.find_first_of("eE");
    const bool tiny = e != std::string_view::npos
                          ? e + 1 < magnitude.size() && magnitude[e + 1] == '-'
                          : magnitude.substr(0, magnitude.find('.')).find_first_not_of('0') ==
                                std::string_view::npos;
    if (!tiny) return Conversion::kOutOfRange;
    value = text.front() == '-' ? -Real(0) : Real(0);
    return Conversion::kValue;
  }
  value = parsed;
  return Conversion::kValue;
}

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// A text of the file in a message, in quotation marks. A long one (a file
// whose line ends were not seen, a value without separators) is cut to its
// start and its length, so that a message never copies the file.
constexpr std::size_t kQuotedLength = 40;
std::string quote(std::string_view s) {
  if (s.size() <= kQuotedLength) return '"' + std::string(s) + '"';
  return '"' + std::string(s.substr(0, kQuotedLength)) + "...\" (" + std::to_string(s.size()) +
         " characters)";
}

// The names of a header in a message: the first few, and how many more.
constexpr std::size_t kListedNames = 8;

}  // namespace

const char* separatorName(CsvSeparator separator) {
  switch (separator) {
    case CsvSeparator::kComma:
      return "comma";
    case CsvSeparator::kSemicolon:
      return "semicolon";
    case CsvSeparator::kTab:
      return "tab";
    case CsvSeparator::kBlanks:
      break;
  }
  return "blanks";
}

namespace {

// A missing value where gaps are allowed: an empty field, NA or NaN (any case).
bool isGap(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.empty() || lower == "na" || lower == "nan";
}

}  // namespace

namespace {

// The lines of the file, a CR before each LF dropped, and the empty lines
// at its end.
std::vector<std::string_view> linesOf(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  while (!lines.empty() && trimmed(lines.back()).empty())
    lines.pop_back();
  return lines;
}

// Whether the first line holds the column names: told, or (kAuto) when a
// field of it is neither empty, a gap where gaps are allowed, nor a number.
void decideHeader(const std::vector<Field>& first, CsvHeader header, bool gaps, CsvColumn& out) {
  if (header != CsvHeader::kAuto) {
    out.header = header == CsvHeader::kYes;
    return;
  }
  for (const Field& f : first) {
    float ignored = 0.0f;
    if (!f.text.empty() && !(gaps && isGap(f.text)) &&
        convert(f.text, ignored) != Conversion::kValue) {
      out.header = true;
    }
  }
  out.headerGuessed = out.header;
}

// The column asked for, by number (all digits) or by its header name.
void findColumn(const std::vector<Field>& first, const std::string& column,
                const std::string& fileName, CsvHeader header, CsvColumn& out) {
  const std::size_t width = first.size();
  if (allDigits(column)) {
    const unsigned long long number = std::strtoull(column.c_str(), nullptr, 10);
    if (number < 1 || number > width) {
      throw Error("--column " + column + ": " + fileName + " has " + std::to_string(width) +
                  (width == 1 ? " column" : " columns") + " (separator: " +
                  separatorName(out.separator) + "); give 1 to " + std::to_string(width));
    }
    out.number = static_cast<int>(number);
    if (out.header) out.name = first[out.number - 1].text;
    return;
  }
  if (!out.header) {
    throw Error("--column " + column + ": " + fileName + " has no header line (" +
                (header == CsvHeader::kNo ? std::string("--header no")
                                          : std::string("its first line is all numbers")) +
                "); give the column by number (e.g. --column 2)");
  }
  std::string names;
  for (std::size_t i = 0; i < width; ++i) {
    if (i < kListedNames) names += (i ? ", " : "") + quote(first[i].text);
    if (i == kListedNames) names += " and " + std::to_string(width - kListedNames) + " more";
    if (first[i].text != column) continue;
    if (out.number != 0) {
      throw Error("--column " + column + ": the header of " + fileName + " names columns " +
                  std::to_string(out.number) + " and " + std::to_string(i + 1) +
                  " so; give the column by number (e.g. --column " + std::to_string(i + 1) + ")");
    }
    out.number = static_cast<int>(i + 1);
  }
  if (out.number == 0) {
    throw Error("--column " + column + ": the header of " + fileName +
                " has no such column (separator: " + separatorName(out.separator) + "; columns " +
                names + ")");
  }
  out.name = column;
}

// The value of the column's field on one line, to single precision (and to
// double precision in `wide`); a gap (NaN) where allowed.
float valueOf(const Field& f, bool gaps, const std::string& where, const std::string& columnText,
              CsvColumn& out, double& wide) {
  if (gaps && isGap(f.text)) {
    ++out.missing;
    wide = std::numeric_limits<double>::quiet_NaN();
    return std::numeric_limits<float>::quiet_NaN();
  }
  if (f.text.empty()) throw Error(where + ", " + columnText + ": the field is empty");
  float value = 0.0f;
  switch (convert(f.text, value)) {
    case Conversion::kValue:
      break;
    case Conversion::kNotANumber:
      throw Error(where + ", " + columnText + ": " + quote(f.text) +
                  " is not a number (e.g. -1.25 or 2.5e-3)");
    case Conversion::kOutOfRange:
      throw Error(where + ", " + columnText + ": " + quote(f.text) +
                  " is beyond the single-precision range (about 3.4e38)");
  }
  // Within the float range, the text is a double too.
  convert(f.text, wide);
  return value;
}

}  // namespace

CsvColumn parseCsvColumn(std::string_view bytes, const std::string& fileName,
                         const std::string& column, CsvHeader header, bool gaps) {
  const std::string file = "--csv " + fileName;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  const std::vector<std::string_view> lines = linesOf(bytes);
  if (lines.empty()) throw Error(file + ": the file holds no rows");
  if (trimmed(lines.front()).empty()) {
    throw Error(file + ": line 1 is empty; the first line must hold the header or the first row");
  }

  CsvColumn out;
  out.separator = detectSeparator(lines.front());
  const auto where = [&](std::size_t index) {
    return file + ": line " + std::to_string(index + 1);
  };
  const std::vector<Field> first = splitLine(lines.front(), out.separator, where(0));
  const std::size_t width = first.size();
  decideHeader(first, header, gaps, out);
  findColumn(first, column, fileName, header, out);

  const std::string columnText =
      "column " + std::to_string(out.number) + (out.name.empty() ? "" : " (" + out.name + ")");
  out.values.reserve(lines.size());
  out.wide.reserve(lines.size());
  for (std::size_t index = out.header ? 1 : 0; index < lines.size(); ++index) {
    if (trimmed(lines[index]).empty()) {
      // In a file of one column an empty line is that column's empty field.
      if (gaps && width == 1) {
        out.values.push_back(std::numeric_limits<float>::quiet_NaN());
        out.wide.push_back(std::numeric_limits<double>::quiet_NaN());
        ++out.missing;
        continue;
      }
      throw Error(where(index) + " is empty; every row must hold a value in " + columnText);
    }
    const std::vector<Field> fields = splitLine(lines[index], out.separator, where(index));
    if (fields.size() != width) {
      throw Error(where(index) + " has " + std::to_string(fields.size()) +
                  " fields but line 1 has " + std::to_string(width) +
                  " (separator: " + separatorName(out.separator) +
                  "); a separator inside a value would shift the columns");
    }
    double wide = 0.0;
    out.values.push_back(valueOf(fields[static_cast<std::size_t>(out.number - 1)], gaps,
                                 where(index), columnText, out, wide));
    out.wide.push_back(wide);
  }
  if (out.values.empty()) {
    throw Error(file + ": " + columnText + " holds no values (the file has only its header)");
  }
  return out;
}

CsvColumn readCsvColumn(const std::string& path, const std::string& column, CsvHeader header,
                        bool gaps) {
  const std::string file = "--csv " + path;
  const platform::WholeFile read = platform::readWholeFile(path, kMaxCsvBytes);
  if (read.openError != 0)
    throw Error(file + ": cannot open it (" + std::strerror(read.openError) + ")");
  if (read.folder) throw Error(file + ": that is a folder; give a CSV file");
  if (read.readError != 0)
    throw Error(file + ": cannot read it (" + std::strerror(read.readError) + ")");
  if (read.tooLarge)
    throw Error(file + ": it is larger than " + std::to_string(kMaxCsvBytes) +
                " bytes, the most lagfit reads of a CSV file");
  return parseCsvColumn(read.bytes, path, column, header, gaps);
}

}  // namespace lagsf::stats
