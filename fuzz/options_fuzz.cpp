// Differential fuzz target for the whole numbers of lagfit's command line:
// every integer option, its value spelled by the fuzzer, parsed by lagfit's
// parseCommandLine, against a plain decimal reading of the same text.
//
// The first byte chooses the option (--points, --resamples, --seed, --block,
// --threads, --integral-scale, --dpi, --lags, or --column as the CSV reader
// takes it); the rest, up to a NUL, is the value, given as --OPTION=VALUE
// beside what the option needs. The decimal reading: one or more of the
// bytes 0 to 9 and nothing else, leading zeros counting for nothing, read
// without limit. What must hold:
//
//   decimal and in the option's range   the line is taken, and the option
//                                       holds that value
//   anything else                       a stats::Error (never another
//                                       exception, never a value taken)
//
// --lags takes FIRST:LAST (each read so, 1 <= FIRST <= LAST - 2 <= 998) or
// auto; --column, on a CSV file whose header is a,b,c, a number from 1 to
// 3 (read so) or one of the three names. Every refusal's message is
// printable UTF-8. A failed check aborts. Built with clang and
// -fsanitize=fuzzer it is a libFuzzer target; built otherwise it is linked
// with replay_main.cpp.
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/message_check.h"
#include "statistics/csv_column.h"
#include "tools/lagfit/command_line.h"

namespace {

using lagsf::fuzz::check;

// The plain decimal reading, with no limit of its own: nullopt for anything
// but digits, and a value past every option's range (LLONG_MAX is the
// largest) saturated to one past it.
std::optional<unsigned long long> decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  unsigned long long value = 0;
  constexpr unsigned long long kPast = static_cast<unsigned long long>(LLONG_MAX) + 1;
  for (char c : text) {
    const auto digit = static_cast<unsigned long long>(c - '0');
    if (value > (kPast - digit) / 10) return kPast;  // before the product could wrap
    value = value * 10 + digit;
  }
  return value;
}

struct Option {
  const char* flag;
  long long low, high;
  std::vector<std::string> rest;  // what the option needs, and a table
};

const Option kOptions[] = {
    {"--points", 2, INT_MAX, {"t.table"}},
    {"--resamples", 10, 100000, {"--points=5000", "t.table"}},
    {"--seed", 0, LLONG_MAX, {"--points=5000", "t.table"}},
    {"--block", 1, INT_MAX, {"--series=s.dat", "--interval=block", "t.table"}},
    {"--threads", 1, INT_MAX, {"t.table"}},
    {"--integral-scale", 1, 1000000000, {"--series=s.dat", "--orders=1,2", "t.table"}},
    {"--dpi", 30, 2400, {"--plot=p.png", "t.table"}},
};

// The value the parsed line holds for option `index`.
long long held(const lagsf::lagfit::CommandLine& line, std::size_t index) {
  const lagsf::stats::Options& o = line.analysis;
  switch (index) {
    case 0:
      return o.points.value_or(-1);
    case 1:
      return o.resamples;
    case 2:
      return static_cast<long long>(o.seed);
    case 3:
      return o.block.value_or(-1);
    case 4:
      return line.threads;
    case 5:
      return o.integralScale.value_or(-1);
    default:
      return line.plotStyle.dpi;
  }
}

// Parses lagfit ARGS...; the line, or nullopt after a checked Error.
std::optional<lagsf::lagfit::CommandLine> parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"lagfit"};
  for (const std::string& a : args)
    argv.push_back(a.c_str());
  try {
    return lagsf::lagfit::parseCommandLine(static_cast<int>(argv.size()), argv.data());
  } catch (const lagsf::stats::Error& e) {
    check(lagsf::fuzz::printableUtf8(e.what()), "a refusal is printable UTF-8", e.what());
    return std::nullopt;
  }
}

void wholeOption(std::size_t index, const std::string& text) {
  const Option& o = kOptions[index];
  std::vector<std::string> args = {std::string(o.flag) + "=" + text};
  args.insert(args.end(), o.rest.begin(), o.rest.end());
  const std::optional<unsigned long long> value = decimal(text);
  const bool valid = value && *value >= static_cast<unsigned long long>(o.low) &&
                     *value <= static_cast<unsigned long long>(o.high);
  const std::optional<lagsf::lagfit::CommandLine> line = parse(args);
  check(line.has_value() == valid,
        valid ? "a decimal value in the range is taken" : "any other value is refused", text);
  if (valid)
    check(held(*line, index) == static_cast<long long>(*value), "the value read is held", text);
}

void lags(const std::string& text) {
  const std::optional<lagsf::lagfit::CommandLine> line =
      parse({"--lags=" + text, "--points=5000", "t.table"});
  if (text == "auto") {
    check(line && line->analysis.autoLags, "--lags auto is taken");
    return;
  }
  const std::size_t colon = text.find(':');
  std::optional<unsigned long long> first, last;
  if (colon != std::string::npos) {
    first = decimal(std::string_view(text).substr(0, colon));
    last = decimal(std::string_view(text).substr(colon + 1));
  }
  const bool valid = first && last && *first >= 1 && *last <= 1000 && *first + 2 <= *last;
  check(line.has_value() == valid, valid ? "a range of decimal lags is taken" : "refused", text);
  if (valid) {
    check(line->analysis.lags && line->analysis.lags->first == static_cast<int>(*first) &&
              line->analysis.lags->last == static_cast<int>(*last),
          "the range read is held", text);
  }
}

void column(const std::string& text) {
  const std::optional<unsigned long long> number = decimal(text);
  const bool valid =
      number ? *number >= 1 && *number <= 3 : text == "a" || text == "b" || text == "c";
  try {
    const lagsf::stats::CsvColumn read =
        lagsf::stats::parseCsvColumn("a,b,c\n1,2,3\n", "fuzz.csv", text);
    check(valid, "only a column of the file is taken", text);
    const int want = number ? static_cast<int>(*number) : text[0] - 'a' + 1;
    check(read.number == want, "the column read is the one asked for", text);
  } catch (const lagsf::stats::Error& e) {
    check(!valid, "a column of the file is taken", text);
    check(lagsf::fuzz::printableUtf8(e.what()), "a refusal is printable UTF-8", e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t choice = data[0] % 9;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, text.find('\0'));  // a command-line word ends at a NUL
  if (choice < std::size(kOptions)) {
    wholeOption(choice, text);
  } else if (choice == 7) {
    lags(text);
  } else {
    column(text);
  }
  return 0;
}
