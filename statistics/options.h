// The options of a fit, and their rules, as one table.
//
// Every option lagfit takes has one row (optionTable): its command-line
// flag, its name as a library field, the form of its value, its range for
// whole numbers, what it needs, a help paragraph and an example. lagfit's
// command line, its --help and the man page's list come from these rows, and
// the library's checks of FitOptions use the same ranges and the same needs,
// so that no rule is written twice.
//
// Checks throw Error whose message names each option by its key
// (message.h), so that the same rule reads in the words of the caller who
// broke it: on the command line the option as typed,
//   --seed 7: the bootstrap needs the series length; give --points N or --series FILE too
// and for a library caller the option's name,
//   seed: the bootstrap needs the series length; give points or series too
//
// Nothing here writes to a standard stream or ends the process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statistics/csv_column.h"
#include "statistics/error.h"
#include "statistics/log_log_line.h"
#include "statistics/message.h"

namespace lagsf::stats {

// What an option needs besides itself.
enum class Needs {
  kNothing,
  kLength,         // the series length N: --points, --series or --csv
  kSeries,         // the series itself: --series or --csv
  kSeriesOrCsv,    // the same, remedied by either
  kBlockInterval,  // --interval block (and so the series)
  kPlot,           // --plot
  kOrders,         // --orders
};

struct OptionRule {
  const char* flag;   // "--lags"; "-h, --help" for the help flag
  const char* field;  // its name in the library's FitOptions ("" when it has none)
  const char* value;  // "FIRST:LAST"; empty for a flag
  long long low = 0;  // the range of a whole number (low == high == 0: not one)
  long long high = 0;
  const char* sample;  // a value in messages: "1000" (--resamples 1000)
  Needs needs = Needs::kNothing;
  const char* why;      // why it needs that: "the bootstrap needs the series length"
  const char* help;     // one paragraph, wrapped by the help text
  const char* example;  // a whole command: "lagfit --lags 10:300 run.table"
};

// Every option of lagfit, in the order --help shows them.
const std::vector<OptionRule>& optionTable();

// The option's summary in one line, what --help shows beside its name
// (at most 49 characters); "" for a row that has none.
const char* optionSummary(const OptionRule& rule);

// The row of `flag` ("--points"). Precondition: the table holds it.
const OptionRule& optionRule(std::string_view flag);
// The row of `flag`, or null when the table has none.
const OptionRule* findOptionRule(std::string_view flag);

// The C++ package's words (message.h): each option by its FitOptions field,
// "lags=(300, 10)", "signedOrders: ...".
const Words& packageWords();

// A whole number in the row's range: `text` as typed on the command line,
// read by readWhole (input_text.h): decimal digits only, leading zeros
// decimal ("08" is 8), the range checked on the value read ("--resamples 5:
// give a whole number from 10 to 100000 (e.g. --resamples 1000)"); or a
// library caller's `value` ("resamples must be from 10 to 100000, not 5").
long long wholeOption(const OptionRule& rule, std::string_view text);
long long wholeOption(const OptionRule& rule, long long value);

// Refuses an option that was given without what it needs (`needMet` false):
// "HEAD: WHY; give REMEDY too". `head` names the option, with its value as
// typed where the command line shows it: Message::option("--seed",
// OptionValue::typed("7")) is "--seed 7" on the command line, "seed" for a
// library caller. The first form takes the row's own need and reason; the
// second a need that depends on the value ("--interval block").
void requireNeeds(const OptionRule& rule, const Message& head, bool needMet);
void requireNeeds(Needs needs, const char* why, const Message& head, bool needMet);

struct Options;

// The rules of --ess and --signed on the orders asked for: ess needs 3
// among them, signedOrders an odd whole order (1, 3, 5, 7). `ordersText`
// is the list as typed ("1,2,4"), shown on the command line:
//   --ess: extended self-similarity takes each order against the third, and --orders 1,2,4 ...
// a library caller reads "ess: ..., and orders holds no 3; ...".
void requireOrdersFor(const Options& options, const std::string& ordersText);

// --lags auto's line check ranks the curve among the resamples' curves: it
// needs at least 19 of them.
void requireLineCheckResamples(int resamples);

struct LagRange {
  int first = 1;
  int last = 0;
};

enum class IntervalMethod {
  kParametric,  // parametric bootstrap under fractional Brownian motion (the default)
  kBlock,       // moving-block bootstrap of the series' increments (needs --series)
};

// What is analysed and how: the sources and the fit's options.
struct Options {
  std::vector<std::string> tables;  // "-" is standard input
  std::optional<LagRange> lags;
  // --lags auto: the fit range is the longest range of lags that the line
  // check accepts as a line (needs N); `lags` is then empty.
  bool autoLags = false;
  std::optional<int> points;
  Weights weights = Weights::kNone;
  std::optional<std::string> series;
  std::optional<std::string> csv;          // a CSV file whose column is the series (no tables then)
  std::string column;                      // its column: a header name, or a 1-based number
  CsvHeader csvHeader = CsvHeader::kAuto;  // whether its first line holds the column names
  IntervalMethod interval = IntervalMethod::kParametric;
  int resamples = 200;
  std::uint64_t seed = 1;
  std::optional<int> block;
  // --profile: the series analysed is the cumulative sum of the given one
  // less its mean (its table made from it); needs the series.
  bool profile = false;
  // Threads that draw the simulated series at once: lagfit gives its usable
  // cores (platform::usableCores, at most --threads). The results do not
  // depend on it.
  int threads = 1;
  // --orders: structure functions of these orders (each in (0, kLargestOrder]) from the
  // series, their exponents zeta(q), the intermittency and the test of
  // multifractality. Empty: not asked for. Needs the series.
  std::vector<double> orders;
  // --ess: also each order's exponent against the third's (needs 3 among
  // the orders); --signed: the signed means of the odd whole orders (needs
  // one); --integral-scale: T of the walks behind the orders' intervals
  // (empty: N).
  bool ess = false;
  bool signedOrders = false;
  std::optional<long long> integralScale;
};

// FIRST:LAST, whole numbers with 1 <= FIRST, FIRST + 2 <= LAST <= 1000.
LagRange parseLags(const std::string& text);

// The same rule for a range given as two numbers; the message shows the
// range as --lags FIRST:LAST, or for a library caller as lags=(FIRST, LAST).
LagRange checkLags(long long first, long long last);

}  // namespace lagsf::stats
