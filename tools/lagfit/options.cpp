#include "tools/lagfit/options.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace lagsf::lagfit {
namespace {

bool wholeNumber(std::string_view text, long long& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

bool realNumber(std::string_view text, double& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

LagRange parseLags(const std::string& text) {
  const std::string head = "--lags " + text + ": ";
  const std::string example = " (e.g. --lags 10:300)";
  const std::size_t colon = text.find(':');
  long long first = 0, last = 0;
  if (colon == std::string::npos || !wholeNumber(std::string_view(text).substr(0, colon), first) ||
      !wholeNumber(std::string_view(text).substr(colon + 1), last)) {
    throw OptionError(head + "give the first and the last lag as FIRST:LAST" + example);
  }
  if (first < 1 || last > kMaxTableLags) {
    throw OptionError(head + "lags run from 1 to " + std::to_string(kMaxTableLags) + example);
  }
  if (first + 2 > last) {
    throw OptionError(head + "the range must hold at least 3 lags, first below last" + example);
  }
  return {static_cast<int>(first), static_cast<int>(last)};
}

long long parseWhole(const std::string& option, const std::string& text, long long low,
                     long long high, const std::string& example) {
  long long value = 0;
  if (!wholeNumber(text, value) || value < low || value > high) {
    throw OptionError(option + " " + text + ": give a whole number from " + std::to_string(low) +
                      " to " + std::to_string(high) + " (e.g. " + option + " " + example + ")");
  }
  return value;
}

Weights parseWeights(const std::string& text) {
  if (text == "none") return Weights::kNone;
  if (text == "log") return Weights::kLog;
  throw OptionError("--weights " + text + ": give none or log (e.g. --weights log)");
}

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
      ok = realNumber(std::string_view(item).substr(0, slash), p) &&
           realNumber(std::string_view(item).substr(slash + 1), q) && q != 0.0;
      if (ok) slope.value = p / q;
    }
    if (!ok) {
      throw OptionError("--ref " + text + ": \"" + item +
                        "\" is not a slope; give numbers or fractions P/Q separated by commas "
                        "(e.g. --ref 2/3,1)");
    }
    slopes.push_back(slope);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return slopes;
}

PlotFormat plotFormatOf(const std::string& path) {
  std::string lower;
  for (char c : path)
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto ends = [&](const char* suffix) {
    const std::string s(suffix);
    return lower.size() > s.size() && lower.compare(lower.size() - s.size(), s.size(), s) == 0;
  };
  if (ends(".svg")) return PlotFormat::kSvg;
  if (ends(".png")) return PlotFormat::kPng;
  if (ends(".pdf")) return PlotFormat::kPdf;
  throw OptionError("--plot " + path +
                    ": the file name must end in .svg, .png or .pdf (e.g. --plot fit.png)");
}

}  // namespace lagsf::lagfit
