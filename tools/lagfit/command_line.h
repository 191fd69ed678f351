// lagfit's command line: the --help text and the parsing of a command line
// into typed values by CLI11, both from the statistics' option table (name,
// value, range, needs, help, example), against which the README's option
// table and the man page are checked too.
//
// Every refusal is an Error whose message names the option and the value as
// typed and shows a correct form, e.g.
//   --lags 300:10: the range must hold at least 3 lags, first below last (e.g. --lags 10:300)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/error.h"
#include "statistics/options.h"

namespace lagsf::lagfit {

using stats::Error;

// The --help text, built from the option table (statistics/options.h):
// the usage and each option in one line, with where the whole texts are.
std::string helpText();

// Every option's whole text with its example, as the manual page gives
// them (--help-all).
std::string fullHelpText();

// One option's whole text with its example (--help OPTION).
std::string optionHelpText(const stats::OptionRule& rule);

// The option `typed` names ("--lags", "lags", "-h"), or null.
const stats::OptionRule* namedOption(std::string_view typed);

// The options nearest to a misspelt one ("--lag": "--lags"), as "--lags"
// or "--interval or --integral-scale"; empty when none is near.
std::string nearestOptions(std::string_view typed);

struct ReferenceSlope {
  double value = 0.0;
  std::string label;  // as typed: "2/3"
};

enum class PlotFormat { kSvg, kPng, kPdf };

// The plot's page and type. Sizes are in points (1/72 inch). The default
// fits a single journal column: 3.4 x 2.8 in with 8 pt text.
struct PlotStyle {
  double width = 3.4 * 72;
  double height = 2.8 * 72;
  double fontSize = 8.0;  // the axis titles; numbers, legend and labels are 0.9 of it
  int dpi = 300;          // pixels per inch of a PNG
};

// The smallest page for a font size: the panels, the numbers on their axes
// and the titles need about 16 font sizes across and 13 down.
constexpr double kPageWidthInFonts = 16.0;
constexpr double kPageHeightInFonts = 13.0;
// The PNG's pixels on a side, at most (an image that large already takes a
// gigabyte of memory).
constexpr long kMaxPngSide = 16384;

// lagfit's command line: what to analyse and how (the statistics' options),
// and what to show.
struct CommandLine {
  stats::Options analysis;
  bool json = false;
  std::optional<std::string> plot;
  PlotFormat plotFormat = PlotFormat::kSvg;
  std::vector<ReferenceSlope> references;
  PlotStyle plotStyle;
  // --threads: at most this many threads (0: one a usable core).
  int threads = 0;
  // --jobs: the inputs (tables, or --csv columns) analysed in this many
  // processes at once, each written as one JSON line (0: not asked for).
  int jobs = 0;
  // Every --column given (several with --jobs); analysis.column is the first.
  std::vector<std::string> columns;
  bool help = false;
  // --help OPTION: the option's row; --help-all: every option's whole text.
  const stats::OptionRule* helpTopic = nullptr;
  bool helpAll = false;
  bool version = false;
};

// What -h, --help [OPTION] or --help-all print.
std::string helpFor(const CommandLine& line);

// Parses the command line. With -h/--help (and the option after it, when
// it names one), --help-all or --version it sets that flag and checks
// nothing else. Anything wrong is an Error; an unknown option (named with
// the nearest ones: "--lag: no such option; did you mean --lags?") or a
// missing table ends its message with a pointer to --help.
CommandLine parseCommandLine(int argc, const char* const* argv);

// A comma-separated list of slopes, each a number or a fraction P/Q:
// "2/3,1" -> {0.6667 "2/3", 1 "1"}.
std::vector<ReferenceSlope> parseReferences(const std::string& text);

// A page size WxH with a unit in, cm, mm or pt (none: inches), in points:
// "3.4x2.6in" -> {244.8, 187.2}. Each side 1 to 40 in.
struct PageSize {
  double width = 0.0, height = 0.0;
};
PageSize parsePageSize(const std::string& text);

// A comma-separated list of orders, each from kLeastOrder (0.01) to 8 and
// no two closer than kLeastOrder: "1,2,3,4" -> {1, 2, 3, 4}.
std::vector<double> parseOrders(const std::string& text);

// The format from the file name's ending: .svg, .png or .pdf (any case).
PlotFormat plotFormatOf(const std::string& path);

}  // namespace lagsf::lagfit
