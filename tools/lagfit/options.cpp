// The option table, the help text built from it, and the command line parsed
// by CLI11. Each option has one check that reads the value as typed: it
// throws the Error with the option, the value and an example (CLI11's own
// messages name neither the value nor a correct form), and converts the text
// where the target is not a plain number (a choice to its enum), so that
// CLI11 stores the typed value.
#include "tools/lagfit/options.h"

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

#include <CLI/CLI.hpp>

namespace lagsf::lagfit {
namespace {

// The order here is the order of the help text, and an empty value marks an option that takes no
// argument. The table only describes: what is accepted is set by the add_option and add_flag calls
// in parseCommandLine, so a new option needs an entry here and a call there, and limits given in
// words (such as 10 to 100000 resamples) must be changed in both places.
const std::vector<OptionSpec> kOptions = {
    {"--lags", "FIRST:LAST",
     "fit lags FIRST to LAST only (default: 1 to 100, or to N/20 when that is smaller, at "
     "least 3 lags, never past the table's last lag; without N, 1 to 100). A range past N/10 "
     "draws a warning: the sums of far lags have few independent terms",
     "lagfit --lags 10:300 --points 5000 run.table"},
    {"--points", "N",
     "the series length N (the point count typed into lagsf). The table's sums have N - k terms, "
     "which bends the line by ln(N - k); with N, ln(S(k) / (N - k)) is fitted instead, and the "
     "95 % interval and the line check are made. Without N there is neither",
     "lagfit --points 5000 run.table"},
    {"--weights", "none|log",
     "log: weight lag k by ln((k + 1/2) / (k - 1/2)), its share of ln k, so that every decade "
     "of lags counts alike (unweighted, the far lags rule the fit) (default: none)",
     "lagfit --weights log --points 5000 run.table"},
    {"--series", "FILE",
     "the raw series the table was made from (any file lagsf reads, read the same way): its "
     "length is N, and --interval block can resample it. One table only; its sums must match "
     "the series' (give --points N when lagsf was given fewer points than the file holds). A "
     "value lagsf cannot read is refused with its line and lagsf's report number (e.g. "
     "\"line 101: list-directed I/O syntax error (lagsf report 59)\")",
     "lagfit --series run.dat run.table"},
    {"--csv", "FILE",
     "analyse one column of a CSV file instead of a table: lagfit forms the lag sums of its "
     "values itself (any length, lags up to 1000 or N - 1) as lagsf would and fits them, with N "
     "the number of values. The separator is found on the first line: a tab, else a semicolon, "
     "else a comma, else blanks. The first line is a header when a field of it is not a number. "
     "Values are converted by std::from_chars to the correctly rounded single-precision value; "
     "an empty field, a text that is not a number, a value beyond single precision or a row "
     "with another number of fields is refused with its line and column. FILE - reads "
     "standard input. Needs --column; no table, --series or --points with it",
     "lagfit --csv data.csv --column value"},
    {"--column", "NAME|NUMBER",
     "the column of --csv: a name of the header line, matched exactly, or a number counted "
     "from 1 (all digits is a number)",
     "lagfit --csv data.csv --column 2"},
    {"--interval", "parametric|block",
     "how the 95 % interval is made. parametric (the default): a parametric bootstrap that "
     "simulates fractional Brownian motion at the fitted H with the table's N and lags, valid "
     "for fBm-like series at any H; needs only N. block: a moving-block bootstrap of the "
     "series' increments, for series that are not fBm-like; needs --series or --csv",
     "lagfit --series run.dat --interval block run.table"},
    {"--resamples", "R", "bootstrap resamples, 10 to 100000 (default: 200)",
     "lagfit --points 5000 --resamples 1000 run.table"},
    {"--seed", "S",
     "bootstrap seed, 0 to 9223372036854775807; the same seed gives the same interval "
     "(default: 1)",
     "lagfit --points 5000 --seed 7 run.table"},
    {"--block", "L",
     "block length of --interval block, in increments (default: the fit range's last lag, at "
     "least the cube root of the series length, at most a quarter of it); at most N - 2, so "
     "that a block has two places or more to start",
     "lagfit --series run.dat --interval block --block 200 run.table"},
    {"--json", "", "print one JSON object per table (an array for several) instead of text",
     "lagfit --json --points 5000 run.table"},
    {"--plot", "FILE",
     "draw the log-log points, the fitted line over the fit range (shaded) and a panel of the "
     "local slope d ln S / d ln k; several tables are overlaid with a legend. The format "
     "follows the name: .svg, .png or .pdf. It may not name an input file",
     "lagfit --plot fit.png --points 5000 run.table"},
    {"--ref", "LIST",
     "reference slopes to draw in the plot, numbers or fractions separated by commas",
     "lagfit --plot fit.svg --ref 2/3,1 run.table"},
    {"-h, --help", "", "show this text", "lagfit --help"},
    {"--version", "", "show lagfit's version", "lagfit --version"},
};

// Printed as it stands, without wrapping, so the line breaks here are those the user sees. It ends
// in a line break so that the first option starts on a line of its own.
constexpr const char* kUsage = R"(Usage: lagfit [OPTIONS] TABLE...
       lagfit [OPTIONS] --csv FILE --column NAME|NUMBER

Fits the scaling exponent to log-log tables written by lagsf: the slope of
ln S(k) against ln k by least squares over a range of lags, R², and
H = slope / 2. With the series length N (--points or --series) it gives a
95 % interval for both and checks that the log-log curve is a line in the
fit range. A lag whose sum is Infinity is left out and listed. A file that
is not such a table is refused (exit status 2). TABLE - reads standard input.
With --csv, the series is a column of a CSV file and lagfit makes its table.

  lagfit --points 5000 run.table
  lagfit --json --points 5000 run.table a.table
  lagfit --csv data.csv --column value

Options:
)";

// The raw string begins with a line break, which leaves a blank line between the last option's
// example and this text.
constexpr const char* kTrailer = R"(
Output: "slope" is the fitted slope and "95% CI" its interval, with the
method and the model it assumes in brackets; "H" is half of each. "warning"
lines say when the curve bends, the exponent is at the edge of the model or
the range reaches far lags. Exit status: 0 done; 2 a bad option, a file that
is not a table, a series or CSV value that cannot be read, a request the
table cannot serve, or output that cannot be written.
)";

// Words of `text` on lines of at most `width` characters, each line after
// the first indented by `indent` blanks.
std::string wrap(std::string_view text, std::size_t width, std::size_t indent) {
  // The caller has already placed the cursor at column indent, so the first line gets no blanks of
  // its own and every line has width - indent characters for text: 80 - 22 = 58 in helpText.
  std::string out, line;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(pos, end - pos);
    // The + 1 is the blank that would join the word to the line. A word longer than the whole
    // space is not split: with the line empty the test fails, and the word stands alone on an
    // overlong line.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(indent, ' ');
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    pos = end + 1;
  }
  return out + line;
}

// The whole text must be one decimal number. from_chars skips no blanks and takes no plus sign, so
// " 5" and "+5" fail; "5.0" fails because the parse stops at the point, short of the end. A number
// beyond long long sets ec and fails too.
bool wholeNumber(std::string_view text, long long& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// As wholeNumber, but from_chars also reads "inf" and "nan" as numbers, which isfinite then turns
// away. An exponent form such as 1e-3 is accepted.
bool realNumber(std::string_view text, double& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A check that throws (see the file's head) and may rewrite the text.
CLI::Validator check(const std::function<void(std::string&)>& body) {
  // CLI11 takes an empty string from a validator as acceptance, so the lambda returns one whenever
  // body comes back without throwing. An Error from body is not a CLI::ParseError, so it passes
  // the catch in parseCommandLine and reaches the caller with its message unchanged. The lambda
  // holds its own copy of body because it runs later, during app.parse.
  return CLI::Validator(
      [body](std::string& text) {
        body(text);
        return std::string();
      },
      "");
}

// Both bounds are included and the text is left as typed, for CLI11 to convert afterwards. The
// caller must choose bounds that fit the target variable, hence INT_MAX for the int options. The
// option and example pointers are kept until parsing, so they must outlive this call, as string
// literals do.
CLI::Validator wholeIn(const char* option, long long low, long long high, const char* example) {
  return check([=](std::string& text) {
    long long value = 0;
    if (!wholeNumber(text, value) || value < low || value > high) {
      throw Error(std::string(option) + " " + text + ": give a whole number from " +
                  std::to_string(low) + " to " + std::to_string(high) + " (e.g. " + option + " " +
                  example + ")");
    }
  });
}

// One of `names`; the text becomes its index, which CLI11 stores as the enum.
CLI::Validator choice(const char* option, const std::vector<std::string>& names,
                      const char* example) {
  // The names are copied into the lambda, since the caller's list is a temporary that is gone when
  // parsing starts.
  return check([=](std::string& text) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (text == names[i]) {
        // The names must stand in the order of the enum's values: "log" is second in {"none",
        // "log"}, becomes "1", and is stored as the enum value 1. Reordering either side alone
        // would silently select the wrong choice.
        text = std::to_string(i);
        return;
      }
    }
    // The message spells out exactly two names, so a list needs at least two and a third would go
    // unmentioned.
    throw Error(std::string(option) + " " + text + ": give " + names[0] + " or " + names[1] +
                " (e.g. " + option + " " + example + ")");
  });
}

// States that an option, when given, requires a condition; passing true for given makes the
// condition unconditional. The message is an ordinary argument and is built on every call, even
// when the rule holds, so its expression must be valid when the option is absent.
void needs(bool given, bool condition, const std::string& message) {
  if (given && !condition) throw Error(message);
}

}  // namespace

// Returns a reference to the table itself, which lives as long as the program. It is filled during
// static initialisation, so the initialiser of a global in another source file must not rely on
// it.
const std::vector<OptionSpec>& optionTable() {
  return kOptions;
}

std::string helpText() {
  // The column where the help words begin; the example below them is set two further in.
  constexpr std::size_t kColumn = 22;
  std::string out = kUsage;
  for (const OptionSpec& o : kOptions) {
    std::string head = std::string("  ") + o.name + (*o.value ? " " : "") + o.value;
    // At least two blanks must separate the option from its help. "  --weights none|log" has 20
    // characters and just fits before column 22; "  --column NAME|NUMBER" has 22, so its help
    // starts on the next line.
    if (head.size() + 2 > kColumn) {
      out += head + "\n" + std::string(kColumn, ' ');
    } else {
      out += head + std::string(kColumn - head.size(), ' ');
    }
    out += wrap(o.help, 80, kColumn) + "\n";
    out += std::string(kColumn + 2, ' ') + o.example + "\n";
  }
  return out + kTrailer;
}

// Serves twice: as the check while CLI11 parses, where the result is dropped, and afterwards to
// get the two values. It knows no table, so it cannot tell whether the lags asked for are really
// there.
LagRange parseLags(const std::string& text) {
  const std::string head = "--lags " + text + ": ";
  const std::string example = " (e.g. --lags 10:300)";
  const std::size_t colon = text.find(':');
  long long first = 0, last = 0;
  // The missing colon is tested first, because the substr calls after it rely on its position. The
  // split is at the first colon, so "1:2:3" leaves "2:3" as the last lag and is refused, as are
  // "10:" and ":300" with their empty halves.
  if (colon == std::string::npos || !wholeNumber(std::string_view(text).substr(0, colon), first) ||
      !wholeNumber(std::string_view(text).substr(colon + 1), last)) {
    throw Error(head + "give the first and the last lag as FIRST:LAST" + example);
  }
  if (first < 1 || last > kMaxTableLags) {
    throw Error(head + "lags run from 1 to " + std::to_string(kMaxTableLags) + example);
  }
  // Both ends count, so 10:12 holds three lags and passes, while 10:11 and the reversed 300:10 are
  // refused.
  if (first + 2 > last) {
    throw Error(head + "the range must hold at least 3 lags, first below last" + example);
  }
  return {static_cast<int>(first), static_cast<int>(last)};
}

// For "2/3,1" the first pass takes "2/3" up to the comma at position 3 and stores 0.6667; the
// second starts at 4, takes "1", finds no further comma and stops. The label keeps the text as
// typed, so the fraction is not lost in the quotient.
std::vector<ReferenceSlope> parseReferences(const std::string& text) {
  std::vector<ReferenceSlope> slopes;
  std::size_t pos = 0;
  while (true) {
    const std::size_t comma = text.find(',', pos);
    const std::string item = text.substr(pos, comma == std::string::npos ? comma : comma - pos);
    ReferenceSlope slope;
    slope.label = item;
    const std::size_t slash = item.find('/');
    bool ok;
    if (slash == std::string::npos) {
      ok = realNumber(item, slope.value);
    } else {
      double p = 0, q = 0;
      // Only the first slash splits, so "1/2/3" fails on its denominator "2/3". A zero denominator
      // is refused here, before the division.
      ok = realNumber(std::string_view(item).substr(0, slash), p) &&
           realNumber(std::string_view(item).substr(slash + 1), q) && q != 0.0;
      if (ok) slope.value = p / q;
    }
    // An empty item is no number either, so an empty list, a doubled comma or a comma at the end
    // is refused rather than skipped.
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

// Only the name is looked at; no file is opened. The lower-case copy is for comparing alone, so
// the message shows the path as typed. The cast to unsigned char is needed because tolower is
// undefined for negative values, which bytes outside ASCII can have as char.
PlotFormat plotFormatOf(const std::string& path) {
  std::string lower;
  for (char c : path)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto ends = [&](const char* suffix) {
    const std::string s(suffix);
    // The strict comparison demands something before the ending, so a file named just ".svg" is
    // refused.
    return lower.size() > s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".svg")) return PlotFormat::kSvg;
  if (ends(".png")) return PlotFormat::kPng;
  if (ends(".pdf")) return PlotFormat::kPdf;
  throw Error("--plot " + path +
              ": the file name must end in .svg, .png or .pdf (e.g. --plot fit.png)");
}

Options parseCommandLine(int argc, const char* const* argv) {
  Options o;
  // Help and version win over anything else on the line, as in most tools.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // What follows "--" is a positional argument, for CLI11 as well, so "lagfit -- --help" names a
    // table called --help.
    if (a == "--") break;
    if (a == "-h" || a == "--help") o.help = true;
    if (a == "--version") o.version = true;
  }
  // Returning before CLI11 runs means that a line with a mistake elsewhere, such as an unknown
  // option, still gets its help or version.
  if (o.help || o.version) return o;

  CLI::App app{"lagfit"};
  // Called without a name, this removes the help flag CLI11 adds by itself; the scan above has
  // dealt with help.
  app.set_help_flag();
  int points = 0, block = 0;
  std::string lags, series, plot, refs;
  // Collects every positional argument. It is not marked as required, because with --csv there
  // must be none; the rules after the parse decide.
  app.add_option("tables", o.tables);
  std::string csv;
  auto* csvOption = app.add_option("--csv", csv);
  auto* columnOption = app.add_option("--column", o.column);
  // transform is used for the checks throughout because it lets a validator rewrite the text,
  // which choice depends on. This one only refuses and leaves the text alone.
  auto* lagsOption =
      app.add_option("--lags", lags)->transform(check([](std::string& t) { parseLags(t); }));
  auto* pointsOption =
      app.add_option("--points", points)->transform(wholeIn("--points", 2, INT_MAX, "5000"));
  app.add_option("--weights", o.weights)->transform(choice("--weights", {"none", "log"}, "log"));
  auto* seriesOption = app.add_option("--series", series)->transform(check([](std::string& t) {
    // The empty text is tested first, since front() may not be called on it. Blanks inside or at
    // the end of the name are let through.
    if (t.empty() || t.find_first_not_of(' ') == std::string::npos || t.front() == ' ') {
      throw Error("--series \"" + t + "\": give a file name without leading blanks");
    }
  }));
  auto* intervalOption = app.add_option("--interval", o.interval)
                             ->transform(choice("--interval", {"parametric", "block"}, "block"));
  auto* resamplesOption = app.add_option("--resamples", o.resamples)
                              ->transform(wholeIn("--resamples", 10, 100000, "1000"));
  auto* seedOption =
      app.add_option("--seed", o.seed)->transform(wholeIn("--seed", 0, LLONG_MAX, "7"));
  // Only the range of an int is checked here, because the limit N - 2 depends on a length that may
  // come from a file not yet read.
  auto* blockOption =
      app.add_option("--block", block)->transform(wholeIn("--block", 1, INT_MAX, "200"));
  app.add_flag("--json", o.json);
  auto* plotOption =
      app.add_option("--plot", plot)->transform(check([](std::string& t) { plotFormatOf(t); }));
  auto* refOption =
      app.add_option("--ref", refs)->transform(check([](std::string& t) { parseReferences(t); }));
  try {
    // Conversion and the checks of single values happen in here, in CLI11; rules between options
    // must wait until it has returned.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    if (what.find("tables is required") != std::string::npos) {
      what = "give at least one table file (e.g. lagfit run.table)";
    }
    throw Error(what + "\nRun 'lagfit --help' for the options.");
  }

  // This cannot refuse anything new, as the same text passed the same function during the parse.
  if (lagsOption->count() > 0) o.lags = parseLags(lags);
  if (pointsOption->count() > 0) o.points = points;
  if (seriesOption->count() > 0) o.series = series;
  if (csvOption->count() > 0) o.csv = csv;
  // A CSV column stands in for the table and the series: it is the series,
  // its length is N, and lagfit makes the table from it.
  needs(true, o.csv.has_value() || !o.tables.empty(),
        "give at least one table file (e.g. lagfit run.table)\nRun 'lagfit --help' for the "
        "options.");
  // The rules run in order and the first one broken is the one reported. Once the --csv rules have
  // passed, a CSV run is known to have a column and no table, series or --points, which the later
  // rules build on.
  needs(o.csv.has_value(), columnOption->count() > 0,
        "--csv " + csv + ": give the column to analyse too (e.g. --column value or --column 2)");
  needs(columnOption->count() > 0, o.csv.has_value(),
        "--column " + o.column + ": a column is taken from a CSV file; give --csv FILE too");
  // The message is built even without --csv or tables, so front() has to be guarded against an
  // empty list.
  needs(o.csv.has_value(), o.tables.empty(),
        "--csv " + csv + ": lagfit makes the table from the column; give no table file with it (" +
            (o.tables.empty() ? std::string() : o.tables.front()) + " given)");
  needs(o.csv.has_value(), seriesOption->count() == 0,
        "--csv " + csv + ": the column is the series; give --csv or --series, not both");
  needs(o.csv.has_value(), pointsOption->count() == 0,
        "--points " + std::to_string(points) +
            ": with --csv the number of values in the column is N; leave --points out");
  if (blockOption->count() > 0) o.block = block;
  if (plotOption->count() > 0) {
    o.plot = plot;
    o.plotFormat = plotFormatOf(plot);
  }
  if (refOption->count() > 0) o.references = parseReferences(refs);

  const bool lengthKnown = o.points || o.series || o.csv;
  // The underscore keeps it apart from block, the length typed with --block.
  const bool block_ = o.interval == IntervalMethod::kBlock;
  for (CLI::Option* option : {resamplesOption, seedOption}) {
    // The value is read back from CLI11 as text, so one message serves both options whatever the
    // type of their targets.
    needs(option->count() > 0, lengthKnown,
          option->get_name() + " " + option->as<std::string>() +
              ": the bootstrap needs the series length; give --points N or --series FILE too");
  }
  // Only an explicit request is refused. A plain "lagfit run.table" has no known length and
  // passes, since without N no interval is made.
  needs(intervalOption->count() > 0 && !block_, lengthKnown,
        "--interval parametric: the parametric bootstrap needs the series length; give --points "
        "N or --series FILE too");
  needs(intervalOption->count() > 0 && block_, o.series.has_value() || o.csv.has_value(),
        "--interval block: the block bootstrap resamples the series; give --series FILE too");
  // With the rule before it, a --block that passes here always comes with a series or a CSV
  // column.
  needs(blockOption->count() > 0, block_,
        "--block " + std::to_string(block) +
            ": a block length is for the block bootstrap; give --interval block --series FILE "
            "too");
  // With --series and two tables the message ends in "(2 given)", with none in "(0 given)" had the
  // first rule not already refused that line.
  needs(o.series.has_value(), o.tables.size() == 1,
        "--series " + series + ": give exactly one table with a series (" +
            std::to_string(o.tables.size()) + " given)");
  needs(refOption->count() > 0, o.plot.has_value(),
        "--ref " + refs + ": reference slopes are drawn in the plot; give --plot FILE too");
  // Each "-" adds one, the comparison counting as 0 or 1. A second one would find standard input
  // already read to its end by the first.
  int stdinTables = 0;
  for (const std::string& t : o.tables)
    stdinTables += t == "-";
  needs(true, stdinTables <= 1, "-: standard input can be read as one table only");
  return o;
}

}  // namespace lagsf::lagfit
