// The statistics' one golden-section search: the minimum of a function of
// one variable that has a single minimum in a bracket [lo, hi].
//
// Each step keeps the two inner points at the golden ratio g = (sqrt 5 - 1)
// / 2 of the bracket, evaluates one new point and drops the end beyond the
// larger of the two values (a tie drops the lower end), so the bracket
// shrinks by g per evaluation. It stops once the bracket is at most
// `tolerance` wide and returns its middle. Deterministic: the same function
// and bracket give the same bits.
#pragma once

#include <cmath>

namespace lagsf::stats {

template <class Function>
double goldenSectionMinimum(const Function& f, double lo, double hi, double tolerance) {
  const double g = (std::sqrt(5.0) - 1) / 2;
  double c = hi - g * (hi - lo), d = lo + g * (hi - lo);
  double fc = f(c), fd = f(d);
  while (hi - lo > tolerance) {
    if (fc < fd) {
      hi = d;
      d = c;
      fd = fc;
      c = hi - g * (hi - lo);
      fc = f(c);
    } else {
      lo = c;
      c = d;
      fc = fd;
      d = lo + g * (hi - lo);
      fd = f(d);
    }
  }
  return 0.5 * (lo + hi);
}

}  // namespace lagsf::stats
