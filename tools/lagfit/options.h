// The values of lagfit's options, checked one by one. Every refusal is an
// OptionError whose message names the option and the value as typed and
// says what would be right, e.g.
//   --lags 300:10: the first lag must be below the last (e.g. --lags 10:300)
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/lagfit/fit.h"

namespace lagsf::lagfit {

class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LagRange {
  int first = 1;
  int last = 0;
};

// FIRST:LAST, whole numbers with 1 <= FIRST < LAST <= 1000.
LagRange parseLags(const std::string& text);

// A whole number in [low, high] for `option` (e.g. "--points").
long long parseWhole(const std::string& option, const std::string& text, long long low,
                     long long high, const std::string& example);

// "none" or "log".
Weights parseWeights(const std::string& text);

struct ReferenceSlope {
  double value = 0.0;
  std::string label;  // as typed: "2/3"
};

// A comma-separated list of slopes, each a number or a fraction P/Q:
// "2/3,1" -> {0.6667 "2/3", 1 "1"}.
std::vector<ReferenceSlope> parseReferences(const std::string& text);

enum class PlotFormat { kSvg, kPng, kPdf };

// The format from the file name's ending: .svg, .png or .pdf (any case).
PlotFormat plotFormatOf(const std::string& path);

}  // namespace lagsf::lagfit
