/*
 * Estimates the Hurst exponent of a series of increments by matching its periodogram to a model
 * spectrum. One FFT gives the periodogram, and the logarithms that do not depend on H are
 * tabulated once, so each step of the search only recombines them.
 */
#include "tools/lagfit/study/whittle.h"

#include <cmath>
#include <vector>

#include <fftw3.h>

#include "statistics/golden_section.h"

namespace lagsf::study {

double whittleHurst(std::span<const double> increments) {
  const int n = static_cast<int>(increments.size());
  // Leaves out frequency zero and, for even n, the Nyquist frequency: n = 8 gives m = 3, n = 9
  // gives 4.
  const int m = (n - 1) / 2;
  double* in = fftw_alloc_real(n);
  auto* out = fftw_alloc_complex(n / 2 + 1);
  double mean = 0.0;
  for (double v : increments)
    mean += v;
  mean /= n;
  for (int i = 0; i < n; ++i)
    in[i] = increments[i] - mean;
  // FFTW_ESTIMATE plans without overwriting in, which is already filled here.
  fftw_plan p = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
  fftw_execute(p);
  fftw_destroy_plan(p);
  std::vector<double> periodogram(m), lnOneMinusCos(m);
  constexpr int kTerms = 3;
  // ln|l + 2 pi k| for k = -kTerms..kTerms, and the tails' integral bases.
  std::vector<double> lnDist(static_cast<std::size_t>(m) * (2 * kTerms + 1));
  std::vector<double> lnTailPlus(m), lnTailMinus(m);
  for (int j = 1; j <= m; ++j) {
    const double l = 2 * M_PI * j / n;
    periodogram[j - 1] = (out[j][0] * out[j][0] + out[j][1] * out[j][1]) / n;
    lnOneMinusCos[j - 1] = std::log(1 - std::cos(l));
    for (int k = -kTerms; k <= kTerms; ++k)
      lnDist[static_cast<std::size_t>(j - 1) * (2 * kTerms + 1) + (k + kTerms)] =
          std::log(std::fabs(l + 2 * M_PI * k));
    // sum_{k > K} (2 pi k + l)^-d ~ int_{K+1/2}^inf (2 pi x + l)^-d dx
    lnTailPlus[j - 1] = std::log(2 * M_PI * (kTerms + 0.5) + l);
    // l stays below pi, so the argument, 7 pi - l, is positive.
    lnTailMinus[j - 1] = std::log(2 * M_PI * (kTerms + 0.5) - l);
  }
  fftw_free(in);
  fftw_free(out);

  auto contrast = [&](double h) {
    // d runs from 1.002 to 2.998 over the search range, so the tail's division by d - 1 stays
    // finite.
    const double d = 2 * h + 1;
    double ratio = 0.0, lnf = 0.0;
    for (int j = 0; j < m; ++j) {
      double s = 0.0;
      const double* ld = &lnDist[static_cast<std::size_t>(j) * (2 * kTerms + 1)];
      for (int k = 0; k < 2 * kTerms + 1; ++k)
        s += std::exp(-d * ld[k]);
      s += (std::exp((1 - d) * lnTailPlus[j]) + std::exp((1 - d) * lnTailMinus[j])) /
           (2 * M_PI * (d - 1));
      const double lf = lnOneMinusCos[j] + std::log(s);
      ratio += periodogram[j] * std::exp(-lf);
      lnf += lf;
    }
    // A constant factor in the spectrum cancels between the two terms, so the noise variance need
    // not be known.
    return std::log(ratio / m) + lnf / m;
  };

  return stats::goldenSectionMinimum(contrast, 0.001, 0.999, 1e-6);
}

}  // namespace lagsf::study
