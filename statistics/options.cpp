// The option table and the rules read from it. See options.h.
#include "statistics/options.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <utility>

#include "statistics/constants.h"
#include "statistics/input_text.h"
#include "statistics/multifractal.h"
#include "statistics/table_reader.h"

namespace lagsf::stats {
namespace {

// A help text with the shared numbers of constants.h filled in: {level} is
// the level of the intervals ("95 %"), {largest order} the largest order
// ("8"), {least order} the least order and the least distance of two ("0.01"). The texts live as
// long as the option table.
const char* help(std::string text) {
  // Being local to the function, the deque is built at the first call, which comes while kOptions
  // is still being filled. It is therefore complete before the table is and is destroyed after it,
  // so the pointers held by the rows stay good for the table's whole life. Nothing here is locked:
  // the calls all come from the initialisation of that one table.
  static std::deque<std::string> texts;  // a deque keeps every earlier text in place
  // Each pair is a placeholder, braces included, and the text that takes its place. The numbers
  // come from the constants the code itself uses, so a changed constant shows up in the help
  // without editing the texts. A placeholder with no entry here would be left in the text as it
  // stands.
  const std::pair<std::string, std::string> fills[] = {
      {"{level}", levelText()},
      {"{largest order}", std::to_string(kLargestOrder)},
      {"{least order}", shortestText(kLeastOrder)}};
  // Each placeholder may occur several times, as {least order} does in the text of --orders, so
  // the search goes on until none is left. It resumes at the start of the value just put in, not
  // behind it, so a value must never contain its own placeholder or the loop would not end.
  for (const auto& [name, value] : fills)
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
      text.replace(at, name.size(), value);
  // The string is moved in and not touched again, since the pointer returned below is into this
  // very element. Shortening, clearing or editing the deque later would leave rows of the table
  // pointing at freed or changed text.
  texts.push_back(std::move(text));
  return texts.back().c_str();
}

// A row holds the flag, the field name for library callers, the value's placeholder, the least and
// greatest whole number, a sample value, what else must be given and why, the help text and an
// example command. An empty field name marks an option that has no such field, such as --json, and
// the bounds 0, 0 stand where no whole-number range applies. A row that needs nothing has an empty
// reason. The table is filled at program start, so another file's static initialiser must not rely
// on it.
const std::vector<OptionRule> kOptions = {
    {"--lags", "lags", "FIRST:LAST|auto", 0, 0, "10:300", Needs::kNothing, "",
     "fit lags FIRST to LAST only (default: 1 to 100, or to N/20 when that is smaller, at "
     "least 3 lags, never past the table's last lag; without N, 1 to 100). A range past N/10 "
     "draws a warning: the sums of far lags have few independent terms. auto: fit the longest "
     "range of lags 1 to N/20 (at most 1000) that the line check accepts as a line, at least a "
     "decade where one passes, and give the crossover to the range beside it; needs N, and "
     "simulates the resamples at a few exponents, so it takes longer",
     "lagfit --lags 10:300 --points 5000 run.table"},
    {"--points", "points", "N", 2, INT_MAX, "5000", Needs::kNothing, "",
     help("the series length N (the point count typed into lagsf). The table's sums have N - k "
          "terms, which bends the line by ln(N - k); with N, ln(S(k) / (N - k)) is fitted "
          "instead, and the {level} interval and the line check are made. Without N there is "
          "neither"),
     "lagfit --points 5000 run.table"},
    {"--weights", "weights", "none|log", 0, 0, "log", Needs::kNothing, "",
     "log: weight lag k by ln((k + 1/2) / (k - 1/2)), its share of ln k, so that every decade "
     "of lags counts alike (unweighted, the far lags rule the fit) (default: none)",
     "lagfit --weights log --points 5000 run.table"},
    {"--series", "series", "FILE", 0, 0, "run.dat", Needs::kNothing, "",
     "the raw series the table was made from (any file lagsf reads, read the same way): its "
     "length is N, and --interval block can resample it. One table only; its sums must match "
     "the series' (give --points N when lagsf was given fewer points than the file holds). A "
     "value lagsf cannot read is refused with its line and lagsf's report number (e.g. "
     "\"line 101: list-directed I/O syntax error (lagsf report 59)\")",
     "lagfit --series run.dat run.table"},
    {"--csv", "", "FILE", 0, 0, "data.csv", Needs::kNothing, "",
     "analyse one column of a CSV file instead of a table: lagfit forms the lag sums of its "
     "values itself (any length, lags up to 1000 or N - 1) as lagsf would and fits them, with N "
     "the number of values. The separator is found on the first line: a tab, else a semicolon, "
     "else a comma, else blanks. The first line is a header when a field of it is not a number. "
     "Values are converted by std::from_chars to the correctly rounded single-precision value; "
     "an empty field, a text that is not a number, a value beyond single precision or a row "
     "with another number of fields is refused with its line and column. FILE - reads "
     "standard input. Needs --column; no table, --series or --points with it",
     "lagfit --csv data.csv --column value"},
    {"--column", "", "NAME|NUMBER", 0, 0, "value", Needs::kNothing, "",
     "the column of --csv: a name of the header line, matched exactly, or a number counted "
     "from 1 (all digits is a number, read as decimal: 02 is 2); given again with --jobs, each "
     "column is an input",
     "lagfit --csv data.csv --column 2"},
    {"--header", "", "yes|no|auto", 0, 0, "no", Needs::kNothing, "",
     "whether the first line of --csv holds the column names. auto (the default): it does when "
     "a field of it is not a number, and lagfit then says so; no: it is the first row of data "
     "(a first value that is not a number is refused); yes: it holds the names whatever they are",
     "lagfit --csv data.csv --column 1 --header no"},
    {"--profile", "profile", "", 0, 0, "", Needs::kSeriesOrCsv,
     "the cumulative sum is formed from the series",
     "analyse the cumulative sum of the mean-removed series (its profile) instead of the series: "
     "for a stationary noise (a flow, a temperature anomaly, returns, a velocity), whose "
     "exponent is that of its cumulative sum, which is a walk; lagfit warns when a series looks "
     "like such a noise. Everything is then made from the profile: its table, the interval, the "
     "checks, the orders. Needs --series or --csv; not with gaps in the column",
     "lagfit --csv flows.csv --column flow --profile"},
    {"--interval", "interval", "parametric|block", 0, 0, "block", Needs::kNothing, "",
     help(
         "how the {level} interval is made. parametric (the default): from fractional Brownian "
         "motion "
         "simulated with the table's N, valid for fBm-like series at any H; needs only N. With "
         "lagfit's own range the slope is the GLS estimate on the mean squares of lags 1 to "
         "min(20, N/20) and the interval the H whose simulated estimates hold it (test inversion, "
         "never past H = 1); with --lags, the least-squares slope of the range and the same test "
         "inversion of it. From N = 100000 on, at H up to 5/8, nothing is simulated: the "
         "estimate's "
         "normal law and the sums' exact covariance stand in for the series. block: a moving-block "
         "bootstrap of the series' increments, for series that are not fBm-like; needs --series or "
         "--csv"),
     "lagfit --series run.dat --interval block run.table"},
    {"--resamples", "resamples", "R", 10, 100000, "1000", Needs::kLength,
     "the bootstrap needs the series length",
     "simulated series, 10 to 100000 (default: 200): of the bootstrap, or of each exponent the "
     "test inversion simulates (three, up to seven near the edge of the model)",
     "lagfit --points 5000 --resamples 1000 run.table"},
    {"--seed", "seed", "S", 0, LLONG_MAX, "7", Needs::kLength,
     "the bootstrap needs the series length",
     "bootstrap seed, 0 to 9223372036854775807; the same seed gives the same interval "
     "(default: 1)",
     "lagfit --points 5000 --seed 7 run.table"},
    {"--block", "block", "L", 1, INT_MAX, "200", Needs::kBlockInterval,
     "a block length is for the block bootstrap",
     "block length of --interval block, in increments (default: the fit range's last lag, at "
     "least the cube root of the series length, at most a quarter of it); at most N - 2, so "
     "that a block has two places or more to start",
     "lagfit --series run.dat --interval block --block 200 run.table"},
    {"--orders", "orders", "LIST", 0, 0, "1,2,3,4", Needs::kNothing, "",
     help("structure functions of these orders too, numbers from {least order} to {largest "
          "order} separated by commas, no two closer than {least order} (below it an order's "
          "moment carries no scaling information), from the series (needs --series or --csv): "
          "for each order q the exponent "
          "zeta(q) of S_q(k), the mean of |x[j+k] - x[j]|^q, over the fit range (from lag 10 when "
          "lagfit's own range reaches lag 50), with its {level} interval from walks at the fitted "
          "H and lambda2, and H(q) = zeta(q) / q; the intermittency lambda2 (the curvature of "
          "zeta(q)) with its interval; the magnitudes' cumulants (lambda2, c1, c3 and the integral "
          "scale T from the covariance of ln |x[j+1] - x[j]|, which needs no high moment, with "
          "their intervals, and whether the correlations fall off as a short memory's: volatility "
          "clustering, not a cascade); and the test of multifractality, the magnitudes' lambda2 "
          "against fBm at the fitted H, shuffled increments and fGn sent through the increments' "
          "law, each null's p-value, multifractal when all reject at 5 % and the memory is no "
          "short one. An order whose moment the increments' heavy tail (heavier than the walks') "
          "may make infinite is flagged and left out of lambda2. With --csv an empty field, NA "
          "or NaN in the column is then a gap: the pairs that touch one are left out (the second "
          "order's line too, which then has no simulated interval)"),
     "lagfit --series run.dat --orders 1,2,3,4 run.table"},
    {"--ess", "ess", "", 0, 0, "", Needs::kOrders,
     "extended self-similarity compares the structure functions of the orders",
     help("extended self-similarity (with 3 among --orders): for each order also ess(q), the "
          "least-squares slope of ln S_q(k) against ln S_3(k) over the fit range, with its {level} "
          "interval from the same multifractal random walks. Where S_q(k) ~ k^zeta(q) it is "
          "zeta(q) / zeta(3); it keeps that meaning where the curves bend alike (near a crossover, "
          "or the dissipation range of turbulence)"),
     "lagfit --series run.dat --orders 1,2,3,4 --ess run.table"},
    {"--signed", "signedOrders", "", 0, 0, "", Needs::kOrders,
     "signed means are formed for the orders asked for",
     "the signed means of the odd whole orders of --orders (1, 3, 5, 7; one at least) at the "
     "lags of the fit range (from lag 1 with lagfit's own range): M_1(k), the mean increment "
     "(the drift), and for q = 3, 5, 7 "
     "M_q(k), the mean of (x[j+k] - x[j] - M_1(k))^q, taken about the drift so that a drift "
     "is not read as asymmetry (the third order gives the 4/5 law of turbulence, S_3(r) = "
     "-4/5 eps r). For each: the sign at most lags and the share of lags that have it; when "
     "every lag has it, the exponent of |M_q(k)| (the slope of ln |M_q(k)| against ln k), else "
     "none; and the asymmetry, the mean of M_q(k) / A_q(k), A_q the same mean of absolute "
     "values, from -1 to 1, with its p-value against surrogates whose increments have random "
     "signs; a sign is claimed (else 0, with no exponent) only when p <= 0.05. No interval",
     "lagfit --series run.dat --orders 1,2,3,4 --signed run.table"},
    {"--integral-scale", "integralScale", "T", 1, 1000000000, "500", Needs::kOrders,
     "the integral scale is of the walks behind the orders' intervals",
     "the integral scale T, in steps of the series, of the log-normal multifractal random "
     "walks behind the intervals of --orders (zeta(q), lambda2, ess(q), the magnitudes'), 1 "
     "to 1000000000 (default: the series length N): their intermittency acts at lags below T. "
     "A T below the fit range's last lag gives walks whose scaling stops inside the range. The "
     "test's nulls have no T",
     "lagfit --series run.dat --orders 1,2,3,4 --integral-scale 500 run.table"},
    {"--threads", "threads", "N", 1, INT_MAX, "2", Needs::kNothing, "",
     "at most N threads (default: one a core lagfit may run on, as its affinity mask allows: "
     "taskset or a container's cpuset set it), for a machine shared with other work; more "
     "than those cores are never used. The simulations, the structure functions and the lag "
     "sums are shared out among them; the results are the same to the last bit whatever N is",
     "lagfit --threads 2 --points 5000 run.table"},
    {"--jobs", "", "N", 1, 4096, "4", Needs::kNothing, "",
     "analyse the inputs (each TABLE, or each --column of --csv, which may then be given again) "
     "in N processes at once, and write one JSON object per input on a line of its own (JSON "
     "Lines), in the order of the inputs, each as soon as those before it are written, so that "
     "the lines of several runs (a shell pipeline, a cluster's array job) can be concatenated. "
     "An input that cannot be analysed gives its line {\"table\":NAME,\"error\":MESSAGE} and "
     "the others go on; the exit status is then 2. Each job takes an equal share of the cores "
     "unless --threads says otherwise. Not with --plot",
     "lagfit --jobs 4 --points 5000 a.table b.table c.table"},
    {"--json", "", "", 0, 0, "", Needs::kNothing, "",
     "print one JSON object per table (an array for several) instead of text",
     "lagfit --json --points 5000 run.table"},
    {"--plot", "", "FILE", 0, 0, "fit.png", Needs::kNothing, "",
     help("draw the log-log points, the fitted line over the fit range (shaded) and a panel of the "
          "local slope d ln S / d ln k; several tables are overlaid with a legend. With --orders, "
          "the orders instead: ln(S_q(k) / S_q(first lag)) of each order with its fitted line, and "
          "zeta(q) with its {level} intervals beside the monofractal line q H and the log-normal "
          "curve. The format follows the name: .svg, .png or .pdf; the page is one journal column "
          "unless --size says otherwise. It may not name an input file. A symbolic link is "
          "written through to its file and kept, as cp does; a FIFO, a device or a folder is "
          "refused"),
     "lagfit --plot fit.png --points 5000 run.table"},
    {"--ref", "", "LIST", 0, 0, "2/3,1", Needs::kPlot, "reference slopes are drawn in the plot",
     "reference slopes to draw in the plot, numbers or fractions separated by commas (with "
     "--orders, each slope r is the line zeta(q) = r q / 2)",
     "lagfit --plot fit.svg --ref 2/3,1 run.table"},
    {"--size", "", "WxH[unit]", 0, 0, "3.4x2.6in", Needs::kPlot, "the page size is the plot's",
     "the plot's page, WIDTHxHEIGHT and a unit: in, cm, mm or pt (3.4x2.6in, 8.6x6.6cm); "
     "without a unit the numbers are inches, as figure sizes are usually given (default: "
     "3.4x2.8in, one journal column). The panels, margins, numbers and legend are laid out to "
     "fit it. Each side 1 to 40 in, and at least 16 by 13 times the font size (1.78x1.45in for "
     "8 pt)",
     "lagfit --plot fit.pdf --size 8.6x6.6cm run.table"},
    {"--font-size", "", "PT", 0, 0, "8", Needs::kPlot, "the font size is the plot's",
     "the plot's text size in points, 4 to 36 (default: 8): the axis titles; the numbers on "
     "the axes, the legend and the reference labels are 0.9 of it",
     "lagfit --plot fit.svg --size 7x5 --font-size 11 run.table"},
    {"--dpi", "", "N", 30, 2400, "600", Needs::kPlot, "the resolution is the plot's",
     "pixels per inch of a PNG plot, 30 to 2400 (default: 300): the image is --size times this, "
     "at most 16384 pixels on a side, and its header gives this resolution, so that it is "
     "placed at its size. An SVG or PDF is drawn as lines and text at --size and takes no --dpi",
     "lagfit --plot fit.png --dpi 600 run.table"},
    {"-h, --help", "", "[OPTION]", 0, 0, "", Needs::kNothing, "",
     "list the options one line each; with an option (--lags, or lags), show its whole text and "
     "example",
     "lagfit --help --lags"},
    {"--help-all", "", "", 0, 0, "", Needs::kNothing, "",
     "show every option's whole text with an example, as the manual page (man lagfit) does",
     "lagfit --help-all"},
    {"--version", "", "", 0, 0, "", Needs::kNothing, "", "show lagfit's version",
     "lagfit --version"},
};

// What --help says of each option in one line beside its name: at most
// 49 characters, so that the widest name and its summary fit 80 columns.
const std::vector<std::pair<std::string_view, const char*>> kSummaries = {
    {"--lags", "fit these lags; auto: the longest that scales"},
    {"--points", "the series length N: the interval and line check"},
    {"--weights", "log: every decade of lags counts alike"},
    {"--series", "the table's series: N, and the block bootstrap"},
    {"--csv", "fit a column of a CSV file instead of a table"},
    {"--column", "the column of --csv, by name or number"},
    {"--header", "whether --csv's first line holds the names"},
    {"--profile", "fit the cumulative sum (for a stationary noise)"},
    {"--interval", "the interval: fBm's, or a block bootstrap"},
    {"--resamples", "simulated series, 10 to 100000 (default 200)"},
    {"--seed", "the simulations' seed (default 1)"},
    {"--block", "the block length of --interval block"},
    {"--orders", "exponents of these orders too (e.g. 1,2,3,4)"},
    {"--ess", "extended self-similarity of the orders"},
    {"--signed", "the signed means of the odd orders"},
    {"--integral-scale", "T of the orders' random walks (default N)"},
    {"--threads", "at most N threads (default: the usable cores)"},
    {"--jobs", "fit N inputs at once, one JSON line each"},
    {"--json", "JSON instead of text"},
    {"--plot", "draw the fit into FILE: .svg, .png or .pdf"},
    {"--ref", "reference slopes in the plot (e.g. 2/3,1)"},
    {"--size", "the plot's page (default 3.4x2.8in)"},
    {"--font-size", "the plot's text size (default 8)"},
    {"--dpi", "pixels per inch of a PNG plot (default 300)"},
    {"-h, --help", "this list; with an option, its whole text"},
    {"--help-all", "every option's whole text, with an example"},
    {"--version", "show lagfit's version"},
};

// Keeps the flag and its value as parts of a message and not as finished text, so that the same
// error can be worded for the command line or for a library caller, whose names for the options
// come from packageWords. Without a value the option is named alone.
Message option(std::string_view flag, OptionValue value = {}) {
  return Message::option(flag, std::move(value));
}

// A value as typed, shown as messages show input (at most 40 bytes of it,
// a NUL or control byte escaped: input_text.h).
OptionValue typed(std::string_view text) {
  return OptionValue::typed(shownName(text));
}

// What to give too.
Message remedy(Needs needs) {
  // Each phrase is set by requireNeeds between "; give " and " too", so it has to read as the
  // object of that sentence. A new kind of need wants its own case here, or the message would ask
  // for nothing.
  switch (needs) {
    case Needs::kLength:
      // Either of the two is enough, as the length can be typed or counted from the series, so
      // they are joined by "or".
      return option("--points", typed("N")) + " or " + option("--series", typed("FILE"));
    case Needs::kSeries:
      return option("--series", typed("FILE"));
    case Needs::kSeriesOrCsv:
      // A library caller has no CSV column to give.
      return option("--series", typed("FILE")) +
             Message::bySyntax(" or " + option("--csv", typed("FILE")), "");
    case Needs::kBlockInterval:
      // Here both are needed together. On the command line a blank joins them, giving "--interval
      // block --series FILE" as it would be typed; a library caller, who sets two separate fields,
      // reads "and" between them.
      return option("--interval", OptionValue::word("block")) + Message::bySyntax(" ", " and ") +
             option("--series", typed("FILE"));
    case Needs::kPlot:
      return option("--plot", typed("FILE"));
    case Needs::kOrders:
      return option("--orders", typed("LIST"));
    case Needs::kNothing:
      // requireNeeds returns before it asks for a remedy in this case, so the empty message below
      // does not reach a user through it.
      break;
  }
  return {};
}

}  // namespace

// Hands out the table itself, not a copy. It is const and lives as long as the program, so
// references and pointers to its rows can be kept.
const std::vector<OptionRule>& optionTable() {
  return kOptions;
}

// The flag must equal the row's whole text, dashes included: "--lags" is found, "lags" is not, and
// the help row answers only to "-h, --help" and not to either half. A caller that accepts other
// spellings has to turn them into the row's text first. An unknown flag gives a null pointer,
// which the caller must test; optionRule is the variant that throws.
const OptionRule* findOptionRule(std::string_view flag) {
  for (const OptionRule& rule : kOptions)
    if (flag == rule.flag) return &rule;
  return nullptr;
}

// The summaries are a list of their own, joined to the table by the flag's text and not by
// position, so the two may differ in order. A flag spelt differently in one of them gets an empty
// summary and no error, so adding or renaming an option means changing both lists.
const char* optionSummary(const OptionRule& rule) {
  for (const auto& [flag, summary] : kSummaries)
    if (flag == rule.flag) return summary;
  return "";
}

// For callers that name an option the table is expected to have: they get a reference with nothing
// to test, and a misspelt flag ends in an Error that names it.
const OptionRule& optionRule(std::string_view flag) {
  if (const OptionRule* rule = findOptionRule(flag)) return *rule;
  throw Error("no option " + std::string(flag));
}

namespace {

// Translates a flag into the name a library caller knows, for example "--signed" into
// "signedOrders" and "--integral-scale" into "integralScale". A flag outside the table is passed
// through unchanged, so a message can still name it; one with an empty field gives an empty name.
std::string fieldName(std::string_view flag) {
  const OptionRule* rule = findOptionRule(flag);
  return rule != nullptr ? rule->field : std::string(flag);
}

}  // namespace

// Built once, at the first call, and shared from then on. It holds fieldName as a function and not
// a list of names, so the table stays the one place where an option's field name is written.
const Words& packageWords() {
  static const Words words{Words::Syntax::kKeywords, fieldName};
  return words;
}

// Reads a value typed as text. The rule must be one with a whole-number range, since its bounds
// are both the test and the numbers in the message. For "--resamples 5" the row gives 10 and
// 100000, and the error reads "give a whole number from 10 to 100000 (e.g. --resamples 1000)", the
// example being the row's sample. The result is a long long because --seed goes up to LLONG_MAX.
long long wholeOption(const OptionRule& rule, std::string_view text) {
  long long value = 0;
  if (!wholeIn(text, rule.low, rule.high, value)) {
    throw Error(option(rule.flag, typed(text)) + ": give a whole number from " +
                std::to_string(rule.low) + " to " + std::to_string(rule.high) + " (e.g. " +
                option(rule.flag, OptionValue::typed(rule.sample)) + ")");
  }
  return value;
}

// The same bounds for a caller that already holds a number, so the text and the number forms of an
// option cannot drift apart. Both ends are allowed: --block takes 1 and refuses 0. The message has
// no example command, and puts the refused number at its end.
long long wholeOption(const OptionRule& rule, long long value) {
  if (value < rule.low || value > rule.high)
    throw Error(option(rule.flag) + " must be from " + std::to_string(rule.low) + " to " +
                std::to_string(rule.high) + ", not " + std::to_string(value));
  return value;
}

// The caller decides whether the need is met; this only words the refusal. A rule that needs
// nothing passes even when needMet is false, so callers can run it over every option without
// sorting them first. With the head "--seed 7" the error reads "--seed 7: the bootstrap needs the
// series length; give --points N or --series FILE too".
void requireNeeds(Needs needs, const char* why, const Message& head, bool needMet) {
  if (needMet || needs == Needs::kNothing) return;
  throw Error(head + ": " + why + "; give " + remedy(needs) + " too");
}

// Takes the need and its reason from the same row, so that the two always belong together.
void requireNeeds(const OptionRule& rule, const Message& head, bool needMet) {
  requireNeeds(rule.needs, rule.why, head, needMet);
}

// Checks the list against the options that depend on which orders are in it, beyond there being a
// list at all. The orders must already be read into options.orders, which is what gets tested;
// ordersText serves only to show the list in the messages.
void requireOrdersFor(const Options& options, const std::string& ordersText) {
  const std::vector<double>& orders = options.orders;
  // "--orders 1,2,4 lists" on the command line, "orders holds" for a library
  // caller, whose messages give no example command.
  const Message list =
      option("--orders", typed(ordersText)) + Message::bySyntax(" lists", " holds");
  // The suggested list 1,2,3,4 satisfies both tests below, as it holds the third order and two odd
  // ones, so one example serves either option.
  const auto example = [](const char* flag) {
    return Message::bySyntax(
        " (e.g. " + option("--orders", typed("1,2,3,4")) + " " + option(flag) + ")", "");
  };
  // The exact comparison is meant: 3 has an exact double, and an order merely close to it, such as
  // 2.99, is not the third order that the slopes are taken against. This test comes first, so a
  // list that fails both is reported for --ess.
  if (options.ess && std::find(orders.begin(), orders.end(), 3.0) == orders.end()) {
    throw Error(option("--ess") +
                ": extended self-similarity takes each order against the third, and " + list +
                " no 3; give 3 among them" + example("--ess"));
  }
  // One odd whole order is enough, and the others in the list do no harm: 1,2,4 passes through its
  // 1, while 2,4 is refused.
  if (options.signedOrders && std::none_of(orders.begin(), orders.end(), oddWholeOrder)) {
    throw Error(option("--signed") + ": signed means are of odd whole orders (1, 3, 5, 7), and " +
                list + " none; give one among them" + example("--signed"));
  }
}

// This limit is apart from the range in the table, which lets --resamples start at 10, and it
// applies to --lags auto because that search relies on the line check. checkNoise holds its
// resamples to the same constant. Enough resamples return silently; too few give an error that
// names both the number needed and the number given.
void requireLineCheckResamples(int resamples) {
  if (resamples >= kLeastResamples) return;
  throw Error(option("--lags", OptionValue::word("auto")) +
              ": the line check ranks the curve among the resamples' curves and needs at least " +
              std::to_string(kLeastResamples) + " of them; give " +
              option("--resamples", OptionValue::number(kLeastResamples)) + " or more (" +
              option("--resamples", OptionValue::number(resamples)) + " given)");
}

namespace {

// The range rule, its messages headed by `head` (the range as given) and
// closed by an example.
LagRange lagsIn(long long first, long long last, const Message& head) {
  const Message example = " (e.g. " + option("--lags", OptionValue::range(10, 300)) + ")";
  // The limits come before the width, so that a lag past the largest one is reported as such and
  // not as a range of the wrong size. It also bounds last from above before the next test
  // calculates with it.
  if (first < 1 || first > kMaxTableLags || last > kMaxTableLags) {
    throw Error(head + ": lags run from 1 to " + std::to_string(kMaxTableLags) + example);
  }
  // The range includes both ends, so three lags mean that last is at least first + 2. 10:12 holds
  // 10, 11 and 12 and passes; for 10:11 the test is 10 > 9 and it is refused, as is a range given
  // backwards such as 300:10.
  if (first > last - 2) {  // last is at most kMaxTableLags here: no overflow
    throw Error(head + ": the range must hold at least 3 lags, first below last" + example);
  }
  // Narrowed only here, after both bounds have passed the limits as long long; narrowing them
  // earlier could turn a huge number into a small one that looks valid.
  return {static_cast<int>(first), static_cast<int>(last)};
}

}  // namespace

// For bounds that are already numbers. It shares its rule with parseLags and differs only in the
// head of the message, which is made from the numbers because there is no typed text to quote.
LagRange checkLags(long long first, long long last) {
  return lagsIn(first, last, option("--lags", OptionValue::range(first, last)));
}

LagRange parseLags(const std::string& text) {
  // The split is at the first colon. Further ones stay in the second part, so 1:2:3 becomes "1"
  // and "2:3", and the second is refused because it is not all digits.
  const std::size_t colon = text.find(':');
  // Each bound in decimal digits; one past every lag counts as LLONG_MAX,
  // which the range rule refuses.
  long long bounds[2] = {LLONG_MAX, LLONG_MAX};
  // Both parts are views into text, which outlives them. Without a colon the second part has to be
  // chosen explicitly: npos + 1 wraps round to 0, and the substring would be the whole text again.
  // With a colon at the very end, as in "10:", the second part is simply empty.
  const std::string_view parts[2] = {
      std::string_view(text).substr(0, colon),
      colon == std::string::npos ? std::string_view() : std::string_view(text).substr(colon + 1)};
  for (int i = 0; i < 2; ++i) {
    // A missing colon is refused before any part is read. That includes the word auto, so the
    // caller has to deal with it before calling this. Only text that is not digits is refused
    // here: a number too large to hold goes on as LLONG_MAX, so 10:99999999999999999999 gets the
    // message about the largest lag and not the one about the form.
    if (colon == std::string::npos ||
        readWhole(parts[i], bounds[i], LLONG_MAX) == WholeRead::kNotDigits) {
      throw Error(option("--lags", typed(text)) +
                  ": give the first and the last lag as FIRST:LAST, or auto (e.g. " +
                  option("--lags", OptionValue::range(10, 300)) + ")");
    }
  }
  // The message shows the range as typed ("--lags 010:3").
  return lagsIn(bounds[0], bounds[1], option("--lags", typed(text)));
}

}  // namespace lagsf::stats
