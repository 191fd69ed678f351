// Guards of the exponent study's own support: its generator of exact fGn
// (independent of the interval's sampler) has fGn's autocovariance, and
// Whittle's estimator recovers the exponent of a long series. What the
// estimators achieve is the study's job (tools/lagfit/study/exponent.md).
#include <gtest/gtest.h>

#include <vector>

#include "tools/lagfit/study/study_fgn.h"
#include "tools/lagfit/study/whittle.h"

namespace study = lagsf::study;

namespace {

TEST(StudyGenerator, HasTheFgnAutocovariance) {
  const int n = 1 << 16;
  for (double h : {0.2, 0.6}) {
    study::DaviesHarte generator(n, h);
    const std::vector<double> x = generator.draw(5);
    for (int k = 0; k <= 3; ++k) {
      double s = 0;
      for (int i = 0; i + k < n; ++i)
        s += x[i] * x[i + k];
      EXPECT_NEAR(s / (n - k), study::fgnCovariance(k, h), 0.03) << "H " << h << " lag " << k;
    }
  }
}

TEST(Whittle, RecoversTheExponentOfALongSeries) {
  for (double h : {0.2, 0.5, 0.85}) {
    study::DaviesHarte generator(1 << 14, h);
    EXPECT_NEAR(study::whittleHurst(generator.draw(9)), h, 0.03) << "H " << h;
  }
}

}  // namespace
