// MF-DFA of order 1. See mfdfa.h.
#include "tools/lagfit/study/mfdfa.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace lagsf::stats {
namespace {

// Mean squared residual of Y[start..start+s) about its least-squares line
// in the position t = 0..s-1.
double detrendedVariance(const std::vector<double>& y, std::size_t start, std::size_t s) {
  // One pass gathers the sums, so the residual variance follows without a second pass over the
  // segment.
  double sy = 0, sty = 0, syy = 0;
  for (std::size_t t = 0; t < s; ++t) {
    const double v = y[start + t];
    sy += v;
    sty += static_cast<double>(t) * v;
    syy += v * v;
  }
  const double n = static_cast<double>(s);
  // Closed forms for the sums of t and t^2 over 0..s-1. For s = 4 they are 6 and 14, so sxx is 14
  // - 36 / 4 = 5.
  const double st = n * (n - 1) / 2;
  const double stt = (n - 1) * n * (2 * n - 1) / 6;
  const double sxx = stt - st * st / n;
  const double sxy = sty - st * sy / n;
  const double syyc = syy - sy * sy / n;
  // Rounding can push the difference slightly below 0 when the segment is nearly a straight line;
  // a negative value would become NaN under a fractional power.
  return std::max(0.0, (syyc - sxy * sxy / sxx) / n);
}

}  // namespace

std::vector<double> mfdfaHurst(std::span<const double> x, std::span<const double> orders,
                               int smallest, int largest, int count) {
  // The size is unsigned, so subtracting 1 from an empty span would wrap. With m = 0 the range
  // test below throws.
  const std::size_t m = x.size() < 2 ? 0 : x.size() - 1;
  if (smallest < 4 || largest > static_cast<int>(m / 4) || largest < smallest)
    throw std::invalid_argument("mfdfaHurst: scales " + std::to_string(smallest) + " to " +
                                std::to_string(largest) +
                                " need 4 <= smallest <= largest <= " + std::to_string(m / 4));
  for (double v : x)
    if (std::isnan(v)) throw std::invalid_argument("mfdfaHurst: the walk holds a gap");
  // The increments telescope, so their mean needs only the two end points, and the profile returns
  // to 0 at its end up to rounding.
  double mean = (x[m] - x[0]) / static_cast<double>(m);
  std::vector<double> y(m);
  for (std::size_t i = 0; i < m; ++i)
    y[i] = (x[i + 1] - x[0]) - mean * static_cast<double>(i + 1);

  std::vector<int> scales;
  for (int i = 0; i < count; ++i) {
    const double f = count == 1 ? 0 : static_cast<double>(i) / (count - 1);
    const int s = static_cast<int>(
        std::lround(std::exp(std::log(smallest) * (1 - f) + std::log(largest) * f)));
    // The rounded scales do not decrease, so duplicates are neighbours and comparing with the last
    // one is enough.
    if (scales.empty() || scales.back() != s) scales.push_back(s);
  }
  if (scales.size() < 3) throw std::invalid_argument("mfdfaHurst: fewer than 3 distinct scales");

  std::vector<std::vector<double>> lnF(orders.size());
  std::vector<double> lnS;
  std::vector<double> f2;
  for (int s : scales) {
    const std::size_t segments = m / static_cast<std::size_t>(s);
    f2.clear();
    for (std::size_t v = 0; v < segments; ++v) {
      f2.push_back(detrendedVariance(y, v * s, s));
      // Cutting from the end as well brings in the remainder. With m = 103 and s = 10 the first
      // pass covers 0..99 and this one 3..102.
      f2.push_back(detrendedVariance(y, m - (v + 1) * s, s));
    }
    lnS.push_back(std::log(static_cast<double>(s)));
    for (std::size_t o = 0; o < orders.size(); ++o) {
      const double q = orders[o];
      double sum = 0;
      for (double v : f2)
        sum += std::pow(v, q / 2);
      // Dividing the log by q takes the 1/q power, which is why q must not be 0.
      lnF[o].push_back(std::log(sum / static_cast<double>(f2.size())) / q);
    }
  }
  std::vector<double> h(orders.size());
  const double n = static_cast<double>(lnS.size());
  double mx = 0;
  for (double v : lnS)
    mx += v / n;
  for (std::size_t o = 0; o < orders.size(); ++o) {
    double my = 0;
    for (double v : lnF[o])
      my += v / n;
    double sxy = 0, sxx = 0;
    for (std::size_t i = 0; i < lnS.size(); ++i) {
      sxy += (lnS[i] - mx) * (lnF[o][i] - my);
      sxx += (lnS[i] - mx) * (lnS[i] - mx);
    }
    h[o] = sxy / sxx;
  }
  return h;
}

}  // namespace lagsf::stats
