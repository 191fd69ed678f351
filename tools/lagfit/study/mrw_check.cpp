// Checks the MRW sampler's scaling: the exponents of the ensemble mean of
// S_q(k) over many walks (which the formula describes) beside the mean of
// the exponents fitted on each walk (what one series gives), and the
// lambda2-hat of each.
//
//   mrw_check N lambda2 walks [lastLag] [firstLag]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "numeric/structure_functions.h"
#include "statistics/mrw.h"
#include "statistics/multifractal.h"

using namespace lagsf::stats;

// Compares two ways of estimating MRW exponents with the formula: fitting the curve averaged over
// many walks, and averaging the fits of single walks. One sampler and one normal generator with a
// fixed seed serve the whole loop, so walks differ from each other but a run repeats exactly. Each
// walk adds to the ensemble curve and to the mean exponents, and the averaged curve is fitted
// after the loop.
int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 50000;
  const double lambda2 = argc > 2 ? std::atof(argv[2]) : 0.04;
  const int walks = argc > 3 ? std::atoi(argv[3]) : 20;
  const int last = argc > 4 ? std::atoi(argv[4]) : std::min(100, n / 20);
  const int first = argc > 5 ? std::atoi(argv[5]) : 1;
  const std::vector<double> orders{1, 2, 3, 4, 5, 6};
  MrwSampler sampler(n - 1, lambda2, n);
  StandardNormal normal(12345);
  std::vector<double> x(n);
  // One flat block of orders * last values, added to element by element in the layout of
  // sf.values.
  std::vector<double> ensemble(orders.size() * last, 0.0);
  std::vector<double> meanZeta(orders.size(), 0.0);
  double meanLambda = 0;
  lagsf::StructureRequest request{orders, last, false};
  for (int w = 0; w < walks; ++w) {
    sampler.drawWalk(normal, x);
    const lagsf::StructureFunctions sf = lagsf::structureFunctions(x, request);
    for (std::size_t i = 0; i < ensemble.size(); ++i)
      ensemble[i] += sf.values[i] / walks;
    const std::vector<double> z = fitExponents(sf, first, last, 1);
    for (std::size_t o = 0; o < orders.size(); ++o)
      meanZeta[o] += z[o] / walks;
    // lambda2 is fitted on orders 1 to 4 only, although six orders are tabulated.
    const std::vector<double> q4{1, 2, 3, 4}, z4{z[0], z[1], z[2], z[3]};
    meanLambda += fitLogNormal(q4, z4).lambda2 / walks;
  }
  lagsf::StructureFunctions mean;
  mean.orders = orders;
  mean.maxLag = last;
  mean.values = ensemble;
  // The averaged curve has no pair counts of its own, so each lag is given n before the fit.
  mean.pairs.assign(last, n);
  const std::vector<double> ze = fitExponents(mean, first, last, 1);
  std::printf("N %d lambda2 %.3f walks %d lags %d..%d clipped %.2g circulant %zu\n", n, lambda2,
              walks, first, last, sampler.clippedShare(), sampler.circulantSize());
  std::printf("q  formula  ensemble  mean-of-fits\n");
  for (std::size_t o = 0; o < orders.size(); ++o)
    std::printf("%g  %.4f  %.4f  %.4f\n", orders[o], mrwZeta(orders[o], lambda2), ze[o],
                meanZeta[o]);
  const std::vector<double> q4{1, 2, 3, 4}, z4{ze[0], ze[1], ze[2], ze[3]};
  std::printf("lambda2 of ensemble curve (q 1..4) %.4f, mean lambda2-hat %.4f\n",
              fitLogNormal(q4, z4).lambda2, meanLambda);
  return 0;
}
