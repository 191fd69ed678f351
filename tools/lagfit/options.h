// lagfit's command line: one table of options (name, value, help, example)
// from which the --help text is built and against which the README's option
// table and the man page are checked, and the parsing of a command line into
// typed values by CLI11 with a check per option.
//
// Every refusal is an Error whose message names the option and the value as
// typed and shows a correct form, e.g.
//   --lags 300:10: the range must hold at least 3 lags, first below last (e.g. --lags 10:300)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lagfit/error.h"
#include "tools/lagfit/fit.h"

namespace lagsf::lagfit {

struct OptionSpec {
  const char* name;     // "--lags"; "-h, --help" for the help flag
  const char* value;    // "FIRST:LAST"; empty for a flag
  const char* help;     // one paragraph, wrapped by the help text
  const char* example;  // a whole command: "lagfit --lags 10:300 run.table"
};

// Every option of lagfit, in the order --help shows them.
const std::vector<OptionSpec>& optionTable();

// The --help text.
std::string helpText();

struct LagRange {
  int first = 1;
  int last = 0;
};

struct ReferenceSlope {
  double value = 0.0;
  std::string label;  // as typed: "2/3"
};

enum class PlotFormat { kSvg, kPng, kPdf };

enum class IntervalMethod {
  kParametric,  // parametric bootstrap under fractional Brownian motion (the default)
  kBlock,       // moving-block bootstrap of the series' increments (needs --series)
};

struct Options {
  std::vector<std::string> tables;  // "-" is standard input
  std::optional<LagRange> lags;
  std::optional<int> points;
  Weights weights = Weights::kNone;
  std::optional<std::string> series;
  IntervalMethod interval = IntervalMethod::kParametric;
  int resamples = 200;
  std::uint64_t seed = 1;
  std::optional<int> block;
  bool json = false;
  std::optional<std::string> plot;
  PlotFormat plotFormat = PlotFormat::kSvg;
  std::vector<ReferenceSlope> references;
  bool help = false;
  bool version = false;
};

// Parses the command line. With -h/--help or --version it sets that flag and
// checks nothing else. Anything wrong is an Error; an unknown option or a
// missing table ends its message with a pointer to --help.
Options parseCommandLine(int argc, const char* const* argv);

// FIRST:LAST, whole numbers with 1 <= FIRST, FIRST + 2 <= LAST <= 1000.
LagRange parseLags(const std::string& text);

// A comma-separated list of slopes, each a number or a fraction P/Q:
// "2/3,1" -> {0.6667 "2/3", 1 "1"}.
std::vector<ReferenceSlope> parseReferences(const std::string& text);

// The format from the file name's ending: .svg, .png or .pdf (any case).
PlotFormat plotFormatOf(const std::string& path);

}  // namespace lagsf::lagfit
