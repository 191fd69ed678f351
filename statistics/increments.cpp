// The increments of a series. See increments.h.
#include "statistics/increments.h"

#include <cmath>
#include <cstddef>

namespace lagsf::stats {
namespace {

// Both overloads share this one template, which walks adjacent pairs and keeps a step only when
// neither end is NaN: 1, 3, NaN, 4, 9 gives 2, 5.
template <class Value>
std::vector<double> presentStepsOf(std::span<const Value> x) {
  std::vector<double> steps;
  // The size is unsigned, so 0 - 1 would wrap to a huge reservation.
  steps.reserve(x.empty() ? 0 : x.size() - 1);
  for (std::size_t i = 0; i + 1 < x.size(); ++i)
    if (!std::isnan(x[i]) && !std::isnan(x[i + 1]))
      steps.push_back(static_cast<double>(x[i + 1]) - static_cast<double>(x[i]));
  return steps;
}

}  // namespace

std::vector<double> presentIncrements(std::span<const double> x) {
  return presentStepsOf(x);
}

std::vector<double> presentIncrements(std::span<const float> x) {
  return presentStepsOf(x);
}

}  // namespace lagsf::stats
