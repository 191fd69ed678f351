// The surrogates of the orders' nulls. See surrogates.h.
#include "statistics/surrogates.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

#include "statistics/fgn.h"

namespace lagsf::stats {

void rebuildWalk(std::span<const double> x, std::span<const double> steps, std::span<double> out) {
  if (out.size() != x.size())
    throw std::invalid_argument("rebuildWalk: the output must be as long as the series");
  std::size_t next = 0;
  double value = NAN, lastPresent = NAN;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) {
      out[i] = NAN;
      continue;
    }
    if (std::isnan(value)) {
      value = x[i];  // the first present value
    } else if (std::isnan(x[i - 1])) {
      value += x[i] - lastPresent;  // the data's jump across the gap
    } else {
      if (next >= steps.size())
        throw std::invalid_argument("rebuildWalk: fewer steps than the series' increments");
      value += steps[next++];
    }
    out[i] = value;
    lastPresent = x[i];
  }
  if (next != steps.size())
    throw std::invalid_argument("rebuildWalk: more steps than the series' increments");
}

void randomSignSurrogate(std::span<const double> x, std::uint64_t& state, std::span<double> out) {
  std::vector<double> steps = presentIncrements(x);
  Twister64 random(state);  // std::mt19937_64's sequence, faster
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i % 64 == 0) bits = random();
    if ((bits >> (i % 64)) & 1u) steps[i] = -steps[i];
  }
  state = random();
  rebuildWalk(x, steps, out);
}

namespace {

// The exponent of erfc(u) for u = |z| / sqrt(2) (Numerical Recipes'
// erfcc, relative error below 1.2e-7), erfc(u) = t exp(poly), with its t.
double erfcExponent(double z, double& t) {
  const double u = std::fabs(z) / std::sqrt(2.0);
  t = 1.0 / (1.0 + 0.5 * u);
  const double poly =
      -u * u - 1.26551223 +
      t * (1.00002368 +
           t * (0.37409196 +
                t * (0.09678418 +
                     t * (-0.18628806 +
                          t * (0.27886807 +
                               t * (-1.13520398 +
                                    t * (1.48851587 + t * (-0.82215223 + t * 0.17087277))))))));
  return std::max(poly, -700.0);
}

// Phi(z) = erfc(-z / sqrt 2) / 2 from erfc(|z| / sqrt 2).
double lawOf(double z, double erfc) {
  return z >= 0 ? 1.0 - erfc / 2 : erfc / 2;
}

}  // namespace

double normalLaw(double z) {
  double t = 0;
  const double exponent = erfcExponent(z, t);
  return lawOf(z, t * portableExp(exponent));
}

void mapToMarginal(std::span<const double> gaussian, std::span<const double> sortedSteps,
                   std::span<double> out) {
  if (gaussian.size() != out.size() || sortedSteps.empty())
    throw std::invalid_argument("mapToMarginal: sizes differ or there are no steps");
  const std::size_t n = sortedSteps.size();
  // normalLaw of a block at a time, its exponentials eight at once (the
  // same bits as one at a time).
  constexpr std::size_t kBlock = 1024;
  double exponent[kBlock], t[kBlock];
  for (std::size_t from = 0; from < gaussian.size(); from += kBlock) {
    const std::size_t count = std::min(kBlock, gaussian.size() - from);
    for (std::size_t i = 0; i < count; ++i)
      exponent[i] = erfcExponent(gaussian[from + i], t[i]);
    portableExps(std::span<const double>(exponent, count), std::span<double>(exponent, count));
    for (std::size_t i = 0; i < count; ++i) {
      const double u = lawOf(gaussian[from + i], t[i] * exponent[i]);
      const auto at = static_cast<std::size_t>(std::max(0.0, u * static_cast<double>(n)));
      out[from + i] = sortedSteps[std::min(n - 1, at)];
    }
  }
}

}  // namespace lagsf::stats
