// The option table, the help text built from it, and the command line parsed
// by CLI11. Each option has one check that reads the value as typed: it
// throws the Error with the option, the value and an example (CLI11's own
// messages name neither the value nor a correct form), and converts the text
// where the target is not a plain number (a choice to its enum), so that
// CLI11 stores the typed value.
#include "tools/lagfit/command_line.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string_view>

#include <CLI/CLI.hpp>

#include "statistics/constants.h"
#include "statistics/input_text.h"

namespace lagsf::lagfit {
namespace {

constexpr const char* kUsage = R"(Usage: lagfit [OPTIONS] TABLE...
       lagfit [OPTIONS] --csv FILE --column NAME|NUMBER

Fits the scaling exponent to log-log tables written by lagsf: the slope of
ln S(k) against ln k by least squares over a range of lags, R², and
H = slope / 2. With the series length N (--points or --series) it gives a
{level} interval for both and checks that the log-log curve is a line in the
fit range. A lag whose sum is Infinity is left out and listed. A file that
is not such a table is refused (exit status 2). TABLE - reads standard input.
With --csv, the series is a column of a CSV file and lagfit makes its table.

  lagfit --points 5000 run.table
  lagfit --json --points 5000 run.table a.table
  lagfit --csv data.csv --column value
  lagfit --csv flows.csv --column flow --profile    (a stationary noise)

Options:
)";

// The short help's close: where the whole texts are.
constexpr const char* kWhereTheTextIs = R"(
Each option's whole text and an example: lagfit --help OPTION (lagfit --help
--lags), all of them: lagfit --help-all, or the manual page: man lagfit.
)";

constexpr const char* kTrailer = R"(
Output: "slope" is the fitted slope and "95% CI" its interval, with the
method and the model it assumes in brackets; "H" is half of each. "warning"
lines say when the curve bends, the exponent is at the edge of the model or
the range reaches far lags; when the series looks like a stationary noise
(its exponent is that of its cumulative sum: --profile), carries a floor of
measurement noise, a cycle or spikes, or its increments' variance comes in
spells. Exit status: 0 done; 2 a bad option, a file that
is not a table, a series or CSV value that cannot be read, a request the
table cannot serve, or output that cannot be written.
)";

// Words of `text` on lines of at most `width` characters, each line after
// the first indented by `indent` blanks.
std::string wrap(std::string_view text, std::size_t width, std::size_t indent) {
  std::string out, line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(pos, end - pos);
    // The indent counts for the first line too, because helpText() starts the text at that column.
    // With width 80 and indent 22 a line holds up to 58 characters; a longer word is not cut but
    // gets a line to itself.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    pos = end + 1;
  }
  // The last line has no newline of its own; the caller adds it.
  return out + line;
}

bool realNumber(std::string_view text, double& value) {
  if (text.empty()) return false;
  // from_chars takes no leading blank or plus sign and ignores the locale, so the point is the
  // decimal mark everywhere. It stops at the first character it cannot use, so "1.5x" is caught by
  // comparing the end, and "inf" and "nan", which it does accept, by isfinite. After a failure
  // `value` may already have been changed.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A check that throws (see the file's head) and may rewrite the text.
CLI::Validator check(const std::function<void(std::string&)>& body) {
  // An empty string is CLI11's sign that the value passed, so a refusal leaves through the
  // exception that `body` throws. The body is captured by copy because the validator outlives this
  // call and runs later, during app.parse().
  return CLI::Validator(
      [body](std::string& text) {
        body(text);
        return std::string();
      },
      "");
}

// A whole number in the option's range, from the option table, read by the
// one decimal reader; the text becomes the value's own decimal digits, so
// that CLI11's conversion (which takes a leading 0 for octal, 0x for hex)
// stores the value read.
CLI::Validator wholeIn(const char* flag) {
  const stats::OptionRule& rule = stats::optionRule(flag);
  return check(
      [&rule](std::string& text) { text = std::to_string(stats::wholeOption(rule, text)); });
}

// One of `names`; the text becomes its index, which CLI11 stores as the enum.
CLI::Validator choice(const char* option, const std::vector<std::string>& names,
                      const char* example) {
  // The names are captured by copy, since callers pass temporary lists that are gone when the
  // parse runs. The comparison is exact, so "Log" is refused. The order of the names matters where
  // the target is an enum: "--weights log" becomes "1", which must be the value of the matching
  // enumerator.
  return check([=](std::string& text) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (text == names[i]) {
        text = std::to_string(i);
        return;
      }
    }
    // The last name is joined with "or" and the middle ones with commas: "yes, no or auto", or
    // "none or log" when there are two.
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
      list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    throw Error(std::string(option) + " " + text + ": give " + list + " (e.g. " + option + " " +
                example + ")");
  });
}

void needs(bool given, bool condition, const std::string& message) {
  // This checks an implication: if `given` holds, `condition` must hold too. Callers pass true for
  // a rule without a premise.
  if (given && !condition) throw Error(message);
}

// A plain decimal number as sizes are typed: digits with at most one point
// ("3.4", "86", ".5"); no sign, exponent or blanks.
bool plainDecimal(std::string_view text, double& value) {
  std::size_t digits = 0, points = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return false;
    }
  }
  // The digit count refuses an empty text and a lone point, and the point count refuses "1.2.3".
  // realNumber() then turns away a row of digits too long for a double.
  return digits > 0 && points <= 1 && realNumber(text, value);
}

// Points as inches for a message, rounded up to hundredths so that "at
// least" holds: 128 -> "1.78".
std::string inchesAtLeast(double points) {
  char buf[32];
  // 128 points are 1.777... inches, which the ceiling lifts to 1.78. The small subtraction keeps a
  // value that is already exact from being pushed up a hundredth by rounding noise.
  std::snprintf(buf, sizeof buf, "%.2f", std::ceil(points / 72.0 * 100.0 - 1e-9) / 100.0);
  std::string s = buf;
  // Two decimals are printed, so the loop meets the point before it can reach zeros of the whole
  // part: 720 points go from "10.00" to "10." and then to "10".
  while (s.back() == '0')
    s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// 4 to 36 points, typed as a plain decimal.
double parseFontSize(const std::string& text) {
  double value = 0.0;
  if (!plainDecimal(text, value) || value < 4.0 || value > 36.0) {
    throw Error("--font-size " + text +
                ": give a size in points from 4 to 36 (e.g. --font-size 8)");
  }
  return value;
}

// The page must hold the panels at the font size, and a PNG of it at most
// kMaxPngSide pixels on a side.
void checkPlotStyle(const PlotStyle& style, const std::string& sizeGiven,
                    const std::string& fontGiven, const std::string& dpiGiven, PlotFormat format) {
  // The least page grows in proportion to the font size, so either option can make the pair
  // impossible. The slack of 1e-9 below lets a page pass that equals the limit but came out a hair
  // smaller when its unit was converted to points.
  const double minWidth = kPageWidthInFonts * style.fontSize;
  const double minHeight = kPageHeightInFonts * style.fontSize;
  if (style.width < minWidth - 1e-9 || style.height < minHeight - 1e-9) {
    const std::string least = inchesAtLeast(minWidth) + "x" + inchesAtLeast(minHeight) + "in";
    // An empty string means that the option was not typed. When a font size was typed the message
    // blames it and says which page it was held against; otherwise the page is blamed.
    if (!fontGiven.empty()) {
      throw Error("--font-size " + fontGiven + ": text of that size needs a page of at least " +
                  least + " (" +
                  (sizeGiven.empty() ? std::string("the default page is 3.4x2.8in")
                                     : "--size " + sizeGiven + " given") +
                  "); give a smaller --font-size or a larger --size (e.g. --font-size 8)");
    }
    throw Error("--size " + sizeGiven + ": the page is too small for 8 pt text, which needs at " +
                "least " + least + "; give a larger page or a smaller --font-size (e.g. --size " +
                "3.4x2.6in)");
  }
  if (dpiGiven.empty()) return;
  if (format != PlotFormat::kPng) {
    throw Error("--dpi " + dpiGiven + ": " + (format == PlotFormat::kSvg ? "an SVG" : "a PDF") +
                " plot is lines and text at its --size, without pixels; --dpi is for a .png plot "
                "(e.g. --plot fit.png --dpi " +
                dpiGiven + ")");
  }
  // Points over 72 are inches, and inches times dots per inch are pixels: a page 3.4 in wide at
  // 300 dpi is 1020 pixels wide. The dpi suggested in the message is cut down to a whole number,
  // so it stays within the limit for the same page.
  const double largest = std::max(style.width, style.height) / 72.0;
  const long pixels = std::lround(largest * style.dpi);
  if (pixels > kMaxPngSide) {
    throw Error("--dpi " + dpiGiven + ": the PNG would be " + std::to_string(pixels) +
                " pixels on its longer side, more than " + std::to_string(kMaxPngSide) +
                "; give a smaller --dpi or --size, or draw an .svg or .pdf (e.g. --dpi " +
                std::to_string(static_cast<long>(kMaxPngSide / largest)) + ")");
  }
}

}  // namespace

namespace {

constexpr std::size_t kHelpWidth = 80;

std::string optionHead(const stats::OptionRule& o) {
  return std::string(o.flag) + (*o.value ? " " : "") + o.value;
}

// The usage and description that lead both help texts.
std::string usageText() {
  std::string out = kUsage;
  const std::string level = "{level}";
  out.replace(out.find(level), level.size(), stats::levelText());
  return out;
}

// An option's head, whole text and example, as --help-all lists them.
std::string optionBlock(const stats::OptionRule& o) {
  constexpr std::size_t kColumn = 22;
  std::string head = "  " + optionHead(o);
  std::string out;
  if (head.size() + 2 > kColumn) {
    out += head + "\n" + std::string(kColumn, ' ');
  } else {
    out += head + std::string(kColumn - head.size(), ' ');
  }
  out += wrap(o.help, kHelpWidth, kColumn) + "\n";
  out += std::string(kColumn + 2, ' ') + o.example + "\n";
  return out;
}

// The bare name of an option as typed or as the table writes it, without
// its dashes and value: "--lags" and "lags" are "lags".
std::string_view bareName(std::string_view name) {
  while (!name.empty() && name.front() == '-')
    name.remove_prefix(1);
  return name.substr(0, name.find('='));
}

// The long names of an option's row ("-h, --help" has "help" and "h").
std::vector<std::string_view> namesOf(const stats::OptionRule& o) {
  std::vector<std::string_view> names;
  std::string_view flag = o.flag;
  while (!flag.empty()) {
    const std::size_t comma = flag.find(", ");
    names.push_back(bareName(flag.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    flag.remove_prefix(comma + 2);
  }
  return names;
}

// The optimal string alignment distance of two names: edits, each an
// insertion, a deletion, a change or a swap of two neighbours.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i)
    d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j)
    d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// A name as it is typed: "--lags", "-h".
std::string typedName(std::string_view bare) {
  return (bare.size() == 1 ? "-" : "--") + std::string(bare);
}

}  // namespace

std::string helpText() {
  std::size_t column = 0;
  for (const stats::OptionRule& o : stats::optionTable())
    column = std::max(column, optionHead(o).size() + 4);
  std::string out = usageText();
  for (const stats::OptionRule& o : stats::optionTable()) {
    const std::string head = "  " + optionHead(o);
    out += head + std::string(column - head.size(), ' ') + stats::optionSummary(o) + "\n";
  }
  return out + kWhereTheTextIs;
}

std::string fullHelpText() {
  std::string out = usageText();
  for (const stats::OptionRule& o : stats::optionTable())
    out += optionBlock(o);
  return out + kTrailer;
}

std::string optionHelpText(const stats::OptionRule& rule) {
  return optionBlock(rule);
}

const stats::OptionRule* namedOption(std::string_view typed) {
  const std::string_view bare = bareName(typed);
  if (bare.empty() || typed.find('=') != std::string_view::npos) return nullptr;
  // As typed on the line, one dash before a letter, two before a word; a
  // bare word names either.
  const std::size_t dashes = typed.size() - bare.size();
  if (dashes != 0 && typedName(bare) != typed) return nullptr;
  for (const stats::OptionRule& o : stats::optionTable())
    for (std::string_view name : namesOf(o))
      if (name == bare) return &o;
  return nullptr;
}

std::string nearestOptions(std::string_view typed) {
  const std::string_view bare = bareName(typed);
  if (bare.empty()) return "";
  // The names within two edits (and fewer than half the name's letters),
  // nearest first; else those the name begins.
  std::vector<std::string_view> names;
  for (const stats::OptionRule& o : stats::optionTable())
    for (std::string_view name : namesOf(o))
      if (name.size() > 1) names.push_back(name);
  std::size_t best = 3;
  for (std::string_view name : names) {
    const std::size_t d = editDistance(bare, name);
    if (d < best && 2 * d < bare.size()) best = d;
  }
  std::vector<std::string_view> near;
  for (std::string_view name : names) {
    const std::size_t d = editDistance(bare, name);
    if (best < 3 && d == best) near.push_back(name);
  }
  if (near.empty() && bare.size() >= 2) {
    for (std::string_view name : names)
      if (name.substr(0, bare.size()) == bare) near.push_back(name);
  }
  if (near.empty() || near.size() > 3) return "";
  std::string out;
  for (std::size_t i = 0; i < near.size(); ++i)
    out += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + typedName(near[i]);
  return out;
}

std::string helpFor(const CommandLine& line) {
  if (line.helpAll) return fullHelpText();
  if (line.helpTopic) return optionHelpText(*line.helpTopic);
  return helpText();
}

std::vector<ReferenceSlope> parseReferences(const std::string& text) {
  std::vector<ReferenceSlope> slopes;
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = text.find(',', pos);
    // Without a further comma the count is npos, which takes the rest of the text. A trailing
    // comma leaves `pos` at the end, where substr() still gives an empty item, so "1," is refused
    // instead of being read as one slope.
    const std::string item = text.substr(pos, comma == std::string::npos ? comma : comma - pos);
    ReferenceSlope slope;
    // The label keeps the text as typed, so "2/3" stays "2/3" while the value becomes 0.6667.
    slope.label = item;
    const std::size_t slash = item.find('/');
    bool ok;
    if (slash == std::string::npos) {
      ok = realNumber(item, slope.value);
    } else {
      double p = 0, q = 0;
      // The split is at the first slash, so "1/2/3" fails because "2/3" is not a number. A zero
      // denominator is refused before the division.
      ok = realNumber(std::string_view(item).substr(0, slash), p) &&
           realNumber(std::string_view(item).substr(slash + 1), q) && q != 0.0;
      if (ok) slope.value = p / q;
    }
    if (!ok) {
      throw Error("--ref " + text + ": \"" + item +
                  "\" is not a slope; give numbers or fractions P/Q separated by commas "
                  "(e.g. --ref 2/3,1)");
    }
    slopes.push_back(slope);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return slopes;
}

std::vector<double> parseOrders(const std::string& text) {
  std::vector<double> orders;
  std::vector<std::string> typed;
  const std::string head = "--orders " + stats::shownName(text) + ": ";
  const std::string least = stats::shortestText(stats::kLeastOrder);
  const std::string largest = std::to_string(stats::kLargestOrder);
  const std::string example = " (e.g. --orders 1,2,3,4)";
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = text.find(',', pos);
    const std::string item = text.substr(pos, comma == std::string::npos ? comma : comma - pos);
    double q = 0.0;
    if (!realNumber(item, q) || !(q > 0.0 && q <= stats::kLargestOrder)) {
      throw Error(head + stats::quoted(item) + " is not an order; give numbers from " + least +
                  " to " + largest + " separated by commas" + example);
    }
    if (stats::belowLeastOrder(q)) {
      throw Error(head + item + " is below the least order " + least +
                  ": the moment of so small an order is 1 + q E ln|x[j+k] - x[j]| to the "
                  "precision of the sums, and its exponent carries no scaling information; give "
                  "orders from " +
                  least + " to " + largest + example);
    }
    for (std::size_t i = 0; i < orders.size(); ++i) {
      if (orders[i] == q)
        throw Error(head + item + " is given twice; give each order once" + example);
      if (stats::ordersTooClose(orders[i], q)) {
        throw Error(head + typed[i] + " and " + item + " are closer than " + least +
                    ": the intermittency is the curvature of zeta(q), which orders so close "
                    "cannot measure; give orders at least " +
                    least + " apart" + example);
      }
    }
    orders.push_back(q);
    typed.push_back(item);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return orders;
}

PageSize parsePageSize(const std::string& text) {
  static constexpr struct {
    const char* name;
    double points;
  } kUnits[] = {{"in", 72.0}, {"cm", 72.0 / 2.54}, {"mm", 72.0 / 25.4}, {"pt", 1.0}};
  std::string_view body = text;
  double unit = 72.0;  // no unit: inches, as figure sizes are usually given
  // One unit after the height serves both sides: "10x5cm" loses its "cm" and gives 283.5 by 141.7
  // points. In "3.4inx2.6in" the first "in" stays in the width, which plainDecimal() then refuses.
  // Units must be in lower case.
  for (const auto& u : kUnits) {
    const std::string_view name = u.name;
    if (body.size() > name.size() && body.substr(body.size() - name.size()) == name) {
      body.remove_suffix(name.size());
      unit = u.points;
      break;
    }
  }
  const std::size_t x = body.find('x');
  PageSize size;
  // The split is at the first x, so a second one lands in the height and is refused there.
  // plainDecimal() also keeps out signs and exponents.
  if (x == std::string_view::npos || !plainDecimal(body.substr(0, x), size.width) ||
      !plainDecimal(body.substr(x + 1), size.height)) {
    throw Error("--size " + text +
                ": give the width and height as WxH with a unit in, cm, mm or pt, or none for "
                "inches (e.g. --size 3.4x2.6in)");
  }
  size.width *= unit;
  size.height *= unit;
  // 1 to 40 in, with a little slack for the rounding of 2.54 cm to points.
  const auto inRange = [](double points) {
    return points >= 72.0 - 1e-9 && points <= 2880.0 + 1e-9;
  };
  if (!inRange(size.width) || !inRange(size.height)) {
    throw Error("--size " + text +
                ": each side must be from 1 to 40 in, 2.54 to 101.6 cm, 25.4 to 1016 mm or 72 "
                "to 2880 pt (e.g. --size 3.4x2.6in)");
  }
  return size;
}

PlotFormat plotFormatOf(const std::string& path) {
  std::string lower;
  // Lower-casing makes "FIT.PNG" work as well. The cast to unsigned char is needed because
  // tolower() is undefined for negative values, which bytes outside ASCII can have where char is
  // signed.
  for (char c : path)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto ends = [&](const char* suffix) {
    const std::string s(suffix);
    // The strict comparison asks for at least one character before the suffix, so a path of just
    // ".png" is refused.
    return lower.size() > s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".svg")) return PlotFormat::kSvg;
  if (ends(".png")) return PlotFormat::kPng;
  if (ends(".pdf")) return PlotFormat::kPdf;
  throw Error("--plot " + path +
              ": the file name must end in .svg, .png or .pdf (e.g. --plot fit.png)");
}

namespace {

// The values of the options as CLI11 stored them (typed, or converted by
// their checks) and the options' handles, for what is checked after the
// parse.
struct Typed {
  int points = 0, block = 0, dpi = 0;
  long long integralScale = 0;
  std::string lags, series, plot, refs, csv, header, orders, size, fontSize;
  // Each option, to ask whether it was given.
  struct {
    CLI::Option *csv, *column, *lags, *points, *series, *header, *interval, *resamples, *seed,
        *block, *plot, *ref, *orders, *ess, *signedOrders, *integralScale, *size, *fontSize, *dpi,
        *jobs;
    CLI::Option* profile;
  } option{};
};

// "--name VALUE" as the option was given.
std::string given(CLI::Option* option) {
  return option->get_name() + " " + option->as<std::string>();
}

// Every option, in the order CLI11 checks their values (the order given
// here): a line with two bad values is refused for the first.
void declareOptions(CLI::App& app, CommandLine& line, Typed& t) {
  stats::Options& o = line.analysis;
  app.add_option("tables", o.tables);
  t.option.csv = app.add_option("--csv", t.csv);
  // One name a --column, the names of every --column kept in turn.
  t.option.column =
      app.add_option("--column", line.columns)->expected(1)->allow_extra_args(false)->take_all();
  t.option.lags = app.add_option("--lags", t.lags)->transform(check([](std::string& text) {
    if (text != "auto") stats::parseLags(text);
  }));
  t.option.points = app.add_option("--points", t.points)->transform(wholeIn("--points"));
  app.add_option("--weights", o.weights)->transform(choice("--weights", {"none", "log"}, "log"));
  t.option.series = app.add_option("--series", t.series)->transform(check([](std::string& text) {
    if (text.empty() || text.find_first_not_of(' ') == std::string::npos || text.front() == ' ') {
      throw Error("--series \"" + text + "\": give a file name without leading blanks");
    }
  }));
  t.option.header = app.add_option("--header", t.header)
                        ->transform(choice("--header", {"yes", "no", "auto"}, "no"));
  t.option.profile = app.add_flag("--profile", o.profile);
  t.option.interval = app.add_option("--interval", o.interval)
                          ->transform(choice("--interval", {"parametric", "block"}, "block"));
  t.option.resamples =
      app.add_option("--resamples", o.resamples)->transform(wholeIn("--resamples"));
  t.option.seed = app.add_option("--seed", o.seed)->transform(wholeIn("--seed"));
  t.option.block = app.add_option("--block", t.block)->transform(wholeIn("--block"));
  app.add_option("--threads", line.threads)->transform(wholeIn("--threads"));
  t.option.jobs = app.add_option("--jobs", line.jobs)->transform(wholeIn("--jobs"));
  app.add_flag("--json", line.json);
  t.option.plot = app.add_option("--plot", t.plot)->transform(check([](std::string& text) {
    plotFormatOf(text);
  }));
  t.option.ref = app.add_option("--ref", t.refs)->transform(check([](std::string& text) {
    parseReferences(text);
  }));
  t.option.orders = app.add_option("--orders", t.orders)->transform(check([](std::string& text) {
    parseOrders(text);
  }));
  t.option.ess = app.add_flag("--ess", o.ess);
  t.option.signedOrders = app.add_flag("--signed", o.signedOrders);
  t.option.integralScale =
      app.add_option("--integral-scale", t.integralScale)->transform(wholeIn("--integral-scale"));
  t.option.size = app.add_option("--size", t.size)->transform(check([](std::string& text) {
    parsePageSize(text);
  }));
  t.option.fontSize =
      app.add_option("--font-size", t.fontSize)->transform(check([](std::string& text) {
        parseFontSize(text);
      }));
  t.option.dpi = app.add_option("--dpi", t.dpi)->transform(wholeIn("--dpi"));
}

// The option --help is asked about: the word after it when it names one
// ("--lags", "lags"); null for a word that is no option's name (a table:
// the list is shown). A word that looks like an option but names none is
// refused with the nearest ones.
const stats::OptionRule* helpTopicOf(std::string_view word) {
  if (const stats::OptionRule* rule = namedOption(word)) return rule;
  if (word.size() < 2 || word.front() != '-') return nullptr;
  const std::string near = nearestOptions(word);
  throw Error("--help " + std::string(word) + ": no such option" +
              (near.empty() ? std::string() : "; did you mean " + near + "?") +
              "\nRun 'lagfit --help' for the options.");
}

// An argument that looks like an option (a dash and a letter, or two
// dashes) but names none, up to a "--" after which every argument is a
// table: refused with the options nearest to it ("--lag: no such option;
// did you mean --lags?").
void refuseUnknownOptions(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") return;
    const bool looksLikeOption = a.size() >= 2 && a[0] == '-' &&
                                 (a[1] == '-' || std::isalpha(static_cast<unsigned char>(a[1])));
    if (!looksLikeOption) continue;
    const std::string_view name = a.substr(0, a.find('='));
    if (namedOption(name) != nullptr) continue;
    const std::string near = nearestOptions(name);
    throw Error(std::string(name) + ": no such option" +
                (near.empty() ? std::string() : "; did you mean " + near + "?") +
                "\nRun 'lagfit --help' for the options.");
  }
}

// CLI11's parse; its refusal (an unknown option, a missing table) becomes an
// Error that points to --help.
void parseWithCli11(CLI::App& app, int argc, const char* const* argv) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    if (what.find("tables is required") != std::string::npos) {
      what = "give at least one table file (e.g. lagfit run.table)";
    }
    throw Error(what + "\nRun 'lagfit --help' for the options.");
  }
}

// The inputs: the lags, N, the series or the CSV column (which stands in for
// the table and the series: it is the series, its length is N, and lagfit
// makes the table from it), its header, and the block.
void takeInputs(stats::Options& o, const Typed& t) {
  if (t.option.lags->count() > 0) {
    if (t.lags == "auto")
      o.autoLags = true;
    else
      o.lags = stats::parseLags(t.lags);
  }
  if (t.option.points->count() > 0) o.points = t.points;
  if (t.option.series->count() > 0) o.series = t.series;
  if (t.option.csv->count() > 0) o.csv = t.csv;
  needs(true, o.csv.has_value() || !o.tables.empty(),
        "give at least one table file (e.g. lagfit run.table)\nRun 'lagfit --help' for the "
        "options.");
  needs(o.csv.has_value(), t.option.column->count() > 0,
        "--csv " + t.csv + ": give the column to analyse too (e.g. --column value or --column 2)");
  needs(t.option.column->count() > 0, o.csv.has_value(),
        "--column " + o.column + ": a column is taken from a CSV file; give --csv FILE too");
  needs(o.csv.has_value(), o.tables.empty(),
        "--csv " + t.csv +
            ": lagfit makes the table from the column; give no table file with it (" +
            (o.tables.empty() ? std::string() : o.tables.front()) + " given)");
  needs(o.csv.has_value(), t.option.series->count() == 0,
        "--csv " + t.csv + ": the column is the series; give --csv or --series, not both");
  needs(o.csv.has_value(), t.option.points->count() == 0,
        "--points " + std::to_string(t.points) +
            ": with --csv the number of values in the column is N; leave --points out");
  if (t.option.header->count() > 0) {
    // The choice left its index: yes, no, auto.
    const int index = std::stoi(t.header);
    const char* const headerNames[] = {"yes", "no", "auto"};
    needs(true, o.csv.has_value(),
          std::string("--header ") + headerNames[index] +
              ": a header is the first line of a CSV file; give --csv FILE too");
    const stats::CsvHeader kinds[] = {stats::CsvHeader::kYes, stats::CsvHeader::kNo,
                                      stats::CsvHeader::kAuto};
    o.csvHeader = kinds[index];
  }
  if (t.option.block->count() > 0) o.block = t.block;
}

// --jobs writes a JSON line per input: several columns of one CSV file are
// several inputs, a plot of them all is not its to draw, and standard input
// can be read by one job only.
void checkJobs(const CommandLine& line, const Typed& t) {
  const std::string jobs = t.option.jobs->count() > 0 ? given(t.option.jobs) : "";
  needs(line.columns.size() > 1, !jobs.empty(),
        "--column given " + std::to_string(line.columns.size()) +
            " times: several columns are analysed with --jobs N, one JSON line each (e.g. "
            "--jobs 2 --csv data.csv --column a --column b)");
  if (jobs.empty()) return;
  needs(true, t.option.plot->count() == 0,
        jobs + ": each input is written as a JSON line; draw a plot without --jobs (--plot " +
            t.plot + " given)");
  needs(line.columns.size() > 1, line.analysis.csv != "-",
        jobs + ": standard input (--csv -) can be read by one job only; give the CSV as a file");
}

// The orders, which are formed from the series, and what --orders' own
// options need: the orders, and among them those the option works on.
void takeOrders(stats::Options& o, const Typed& t) {
  if (t.option.orders->count() > 0) {
    o.orders = parseOrders(t.orders);
    needs(true, o.series.has_value() || o.csv.has_value(),
          "--orders " + t.orders +
              ": the structure functions of every order are formed from the series; give "
              "--series FILE or --csv FILE too");
  }
  if (t.option.integralScale->count() > 0) o.integralScale = t.integralScale;
  for (CLI::Option* option : {t.option.ess, t.option.signedOrders, t.option.integralScale}) {
    if (option->count() > 0)
      stats::requireNeeds(
          stats::optionRule(option->get_name()),
          option->get_name() +
              (option == t.option.integralScale ? " " + option->as<std::string>() : std::string()),
          !o.orders.empty());
  }
  stats::requireOrdersFor(o, t.orders);
}

// What the resamples, the seed, the interval, --lags auto, the block and a
// series need: the series' length, the series itself, the block bootstrap,
// one table.
void checkAnalysisNeeds(const stats::Options& o, const Typed& t) {
  const bool lengthKnown = o.points || o.series || o.csv;
  const bool seriesGiven = o.series.has_value() || o.csv.has_value();
  const bool block = o.interval == stats::IntervalMethod::kBlock;
  for (CLI::Option* option : {t.option.resamples, t.option.seed}) {
    if (option->count() > 0)
      stats::requireNeeds(stats::optionRule(option->get_name()), given(option), lengthKnown);
  }
  if (t.option.interval->count() > 0) {
    if (block) {
      stats::requireNeeds(stats::Needs::kSeries, "the block bootstrap resamples the series",
                          "--interval block", seriesGiven);
    } else {
      stats::requireNeeds(stats::Needs::kLength, "the parametric bootstrap needs the series length",
                          "--interval parametric", lengthKnown);
    }
  }
  if (t.option.profile->count() > 0)
    stats::requireNeeds(stats::optionRule("--profile"), "--profile", seriesGiven);
  if (o.autoLags) {
    stats::requireNeeds(stats::Needs::kLength,
                        "the scaling range is found by the line check, which needs the series "
                        "length",
                        "--lags auto", lengthKnown);
  }
  if (t.option.block->count() > 0)
    stats::requireNeeds(stats::optionRule("--block"), "--block " + std::to_string(t.block), block);
  needs(o.series.has_value(), o.tables.size() == 1,
        "--series " + t.series + ": give exactly one table with a series (" +
            std::to_string(o.tables.size()) + " given)");
}

// The plot's page, references and type, each of which needs the plot; the
// page must hold the text (checkPlotStyle).
void takePlotStyle(CommandLine& line, const Typed& t) {
  PlotStyle& style = line.plotStyle;
  if (t.option.size->count() > 0) {
    const PageSize page = parsePageSize(t.size);
    style.width = page.width;
    style.height = page.height;
  }
  if (t.option.fontSize->count() > 0) style.fontSize = parseFontSize(t.fontSize);
  if (t.option.dpi->count() > 0) style.dpi = t.dpi;
}

void checkPlotNeeds(const CommandLine& line, const Typed& t) {
  for (CLI::Option* option : {t.option.ref, t.option.size, t.option.fontSize, t.option.dpi}) {
    if (option->count() > 0)
      stats::requireNeeds(stats::optionRule(option->get_name()), given(option),
                          line.plot.has_value());
  }
  if (line.plot) {
    checkPlotStyle(line.plotStyle, t.option.size->count() > 0 ? t.size : "",
                   t.option.fontSize->count() > 0 ? t.fontSize : "",
                   t.option.dpi->count() > 0 ? t.option.dpi->as<std::string>() : "",
                   line.plotFormat);
  }
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  // Help and version win over anything else on the line, as in most tools.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--") break;
    if (a == "-h" || a == "--help") {
      line.help = true;
      if (i + 1 < argc && !line.helpTopic) line.helpTopic = helpTopicOf(argv[i + 1]);
    }
    if (a == "--help-all") line.help = line.helpAll = true;
    if (a == "--version") line.version = true;
  }
  if (line.help || line.version) return line;
  refuseUnknownOptions(argc, argv);

  CLI::App app{"lagfit"};
  app.set_help_flag();
  Typed t;
  declareOptions(app, line, t);
  parseWithCli11(app, argc, argv);

  // What each option needs is checked in the order of this list, so that a
  // line with several faults is refused for the same one every time.
  stats::Options& o = line.analysis;
  if (!line.columns.empty()) o.column = line.columns.front();
  takeInputs(o, t);
  checkJobs(line, t);
  if (t.option.plot->count() > 0) {
    line.plot = t.plot;
    line.plotFormat = plotFormatOf(t.plot);
  }
  if (t.option.ref->count() > 0) line.references = parseReferences(t.refs);
  takeOrders(o, t);
  takePlotStyle(line, t);
  checkAnalysisNeeds(o, t);
  checkPlotNeeds(line, t);
  int stdinTables = 0;
  for (const std::string& table : o.tables)
    stdinTables += table == "-";
  needs(true, stdinTables <= 1, "-: standard input can be read as one table only");
  return line;
}

}  // namespace lagsf::lagfit
