// A column of exact fractional Brownian motion, for bench/lagfit_scale.sh:
//   fbm_column N H SEED > walk.csv
// N values, one per line, of fBm at exponent H (circulant embedding, the
// sampler lagfit simulates with), seeded. The benchmark times lagfit on a
// series of each kind: one that the normal limit serves (H up to 5/8) and
// one that is simulated (above it).
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "statistics/fgn.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: fbm_column N H SEED\n");
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const double hurst = std::atof(argv[2]);
  if (n < 4 || !(hurst > 0 && hurst < 1)) {
    std::fprintf(stderr, "fbm_column: N of 4 or more and H in (0, 1)\n");
    return 2;
  }
  lagsf::stats::FgnSampler sampler(n - 1, hurst);
  lagsf::stats::StandardNormal normal(std::strtoull(argv[3], nullptr, 10));
  std::vector<double> a(n - 1), b(n - 1);
  sampler.drawPair(normal, a, b);
  double value = 0.0;
  std::printf("0\n");
  for (int i = 1; i < n; ++i) {
    value += a[i - 1];
    std::printf("%.6f\n", value);
  }
  return 0;
}
