// One column of a CSV file. See csv_column.h.
//
// A small parser of its own: the distribution's CSV libraries either need
// the column count at compile time or know nothing of runs of blanks as a
// separator, and a column of numbers needs no more of CSV than fields,
// quoting and exact line and column numbers for every refusal.
#include "statistics/csv_column.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>

#include "platform/platform.h"
#include "statistics/input_text.h"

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

// A field's text, unquoted: a view of the file's bytes, or of `unescaped`
// where a doubled quotation mark stood for one. No field is copied, so a
// line of a gigabyte costs no second gigabyte.
struct Field {
  std::string_view text;
  bool quoted = false;
};

// Where a refusal is: "--csv FILE: line N", formed only when one is made.
struct Where {
  const std::string& file;
  std::size_t index = 0;  // 0-based
  std::string operator()() const { return file + ": line " + std::to_string(index + 1); }
};

// Splits one line into fields. An unclosed quotation mark, or text between
// a closing mark and the next separator, gives an Error.
std::vector<Field> splitLine(std::string_view line, CsvSeparator separator, const Where& where,
                             std::deque<std::string>& unescaped) {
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
      const std::size_t open = ++i;
      bool doubled = false;
      for (;;) {
        if (i >= line.size()) {
          throw Error(where() + ": a quotation mark opened in column " +
                      std::to_string(fields.size() + 1) + " is not closed on its line");
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            doubled = true;
            i += 2;
            continue;
          }
          break;
        }
        ++i;
      }
      field.text = line.substr(open, i - open);
      ++i;  // the closing mark
      if (doubled) {
        std::string text;
        for (std::size_t at = 0; at < field.text.size(); ++at) {
          text += field.text[at];
          if (field.text[at] == '"') ++at;  // the second mark of a pair
        }
        unescaped.push_back(std::move(text));
        field.text = unescaped.back();
      }
      // Between blanks a separator must follow at once; otherwise blanks
      // may stand before it.
      if (separator != CsvSeparator::kBlanks) skipPadding();
      if (i < line.size() && !atSeparator(i)) {
        throw Error(where() + ": column " + std::to_string(fields.size() + 1) +
                    " has text after its closing quotation mark");
      }
    } else {
      const std::size_t start = i;
      while (i < line.size() && !atSeparator(i))
        ++i;
      field.text = trimmed(line.substr(start, i - start));
    }
    fields.push_back(field);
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
  const auto lower = [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  if (text.empty()) return true;
  if (text.size() == 2) return lower(text[0]) == 'n' && lower(text[1]) == 'a';
  if (text.size() == 3)
    return lower(text[0]) == 'n' && lower(text[1]) == 'a' && lower(text[2]) == 'n';
  return false;
}

// The file's lines one after another, a CR before each LF dropped; the empty
// lines at its end are none of them. Nothing is held per line, so a file of
// many short lines costs only its values.
class Lines {
 public:
  explicit Lines(std::string_view bytes) : bytes_(withoutEmptyEnd(bytes)) {}

  // The next line, or false after the last.
  bool next(std::string_view& line) {
    if (at_ >= bytes_.size()) return false;
    std::size_t end = bytes_.find('\n', at_);
    if (end == std::string_view::npos) end = bytes_.size();
    line = bytes_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    at_ = end + 1;
    return true;
  }

  // How many lines there are at most (for the values' room).
  std::size_t most() const {
    return static_cast<std::size_t>(std::count(bytes_.begin(), bytes_.end(), '\n')) + 1;
  }

 private:
  // The bytes up to the end of the last line that is not empty (blanks only).
  static std::string_view withoutEmptyEnd(std::string_view bytes) {
    while (!bytes.empty()) {
      std::string_view body = bytes;
      if (body.back() == '\n') body.remove_suffix(1);
      const std::size_t lf = body.rfind('\n');
      const std::size_t start = lf == std::string_view::npos ? 0 : lf + 1;
      std::string_view line = body.substr(start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!trimmed(line).empty()) break;
      bytes = bytes.substr(0, start);
    }
    return bytes;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
};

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
  const std::string asked = "--column " + shownName(column);
  long long number = 0;
  const WholeRead read = readWhole(column, number, LLONG_MAX);
  if (read != WholeRead::kNotDigits) {
    if (read == WholeRead::kTooLarge || number < 1 || static_cast<std::size_t>(number) > width) {
      throw Error(asked + ": " + fileName + " has " + std::to_string(width) +
                  (width == 1 ? " column" : " columns") + " (separator: " +
                  separatorName(out.separator) + "); give 1 to " + std::to_string(width));
    }
    out.number = static_cast<int>(number);
    if (out.header) out.name = shownName(first[out.number - 1].text);
    return;
  }
  if (!out.header) {
    throw Error(asked + ": " + fileName + " has no header line (" +
                (header == CsvHeader::kNo ? std::string("--header no")
                                          : std::string("its first line is all numbers")) +
                "); give the column by number (e.g. --column 2)");
  }
  std::string names;
  for (std::size_t i = 0; i < width; ++i) {
    if (i < kListedNames) names += (i ? ", " : "") + quoted(first[i].text);
    if (i == kListedNames) names += " and " + std::to_string(width - kListedNames) + " more";
    if (first[i].text != column) continue;
    if (out.number != 0) {
      throw Error(asked + ": the header of " + fileName + " names columns " +
                  std::to_string(out.number) + " and " + std::to_string(i + 1) +
                  " so; give the column by number (e.g. --column " + std::to_string(i + 1) + ")");
    }
    out.number = static_cast<int>(i + 1);
  }
  if (out.number == 0) {
    throw Error(asked + ": the header of " + fileName + " has no such column (separator: " +
                separatorName(out.separator) + "; columns " + names + ")");
  }
  out.name = shownName(column);
}

// The value of the column's field on one line, to single precision (and to
// double precision in `wide`); a gap (NaN) where allowed.
float valueOf(const Field& f, bool gaps, const Where& where, const std::string& columnText,
              CsvColumn& out, double& wide) {
  if (gaps && isGap(f.text)) {
    ++out.missing;
    wide = std::numeric_limits<double>::quiet_NaN();
    return std::numeric_limits<float>::quiet_NaN();
  }
  if (f.text.empty()) throw Error(where() + ", " + columnText + ": the field is empty");
  float value = 0.0f;
  switch (convert(f.text, value)) {
    case Conversion::kValue:
      break;
    case Conversion::kNotANumber:
      throw Error(where() + ", " + columnText + ": " + quoted(f.text) +
                  " is not a number (e.g. -1.25 or 2.5e-3)");
    case Conversion::kOutOfRange:
      throw Error(where() + ", " + columnText + ": " + quoted(f.text) +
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
  if (const WideEncoding wide = wideEncoding(bytes)) {
    throw Error(file + ": the file is " + wide.name +
                " text, and lagfit reads ASCII or UTF-8; convert it first (e.g. iconv -f " +
                wide.iconvName + " -t UTF-8)");
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  Lines lines(bytes);
  std::string_view firstLine;
  if (!lines.next(firstLine)) throw Error(file + ": the file holds no rows");
  if (trimmed(firstLine).empty()) {
    throw Error(file + ": line 1 is empty; the first line must hold the header or the first row");
  }

  CsvColumn out;
  out.separator = detectSeparator(firstLine);
  std::deque<std::string> headerText, rowText;
  const std::vector<Field> first = splitLine(firstLine, out.separator, {file, 0}, headerText);
  const std::size_t width = first.size();
  decideHeader(first, header, gaps, out);
  findColumn(first, column, fileName, header, out);

  const std::string columnText =
      "column " + std::to_string(out.number) + (out.name.empty() ? "" : " (" + out.name + ")");
  const std::size_t most = lines.most();
  out.values.reserve(most);
  out.wide.reserve(most);
  const std::size_t column0 = static_cast<std::size_t>(out.number - 1);
  if (!out.header) {
    double wide = 0.0;
    out.values.push_back(valueOf(first[column0], gaps, {file, 0}, columnText, out, wide));
    out.wide.push_back(wide);
  }
  std::string_view line;
  for (std::size_t index = 1; lines.next(line); ++index) {
    const Where where{file, index};
    if (trimmed(line).empty()) {
      // In a file of one column an empty line is that column's empty field.
      if (gaps && width == 1) {
        out.values.push_back(std::numeric_limits<float>::quiet_NaN());
        out.wide.push_back(std::numeric_limits<double>::quiet_NaN());
        ++out.missing;
        continue;
      }
      throw Error(where() + " is empty; every row must hold a value in " + columnText);
    }
    rowText.clear();
    const std::vector<Field> fields = splitLine(line, out.separator, where, rowText);
    if (fields.size() != width) {
      throw Error(where() + " has " + std::to_string(fields.size()) + " fields but line 1 has " +
                  std::to_string(width) + " (separator: " + separatorName(out.separator) +
                  "); a separator inside a value would shift the columns");
    }
    double wide = 0.0;
    out.values.push_back(valueOf(fields[column0], gaps, where, columnText, out, wide));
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
