// The one Cholesky factorisation: the factor and both solves on a matrix
// whose factor is known exactly, and its failure policy: a status the
// caller reads, a floor only when the caller asks for one, and no factor to
// use after a failure.
#include "statistics/cholesky.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace lagsf::stats {
namespace {

// A = L L' with L = [2 0 0; 1 3 0; -1 1 2]: every step is exact in binary.
// Entries above the diagonal are never read: they hold 99 here.
Matrix knownMatrix() {
  return Matrix(3, 3, {4, 99, 99, 2, 10, 99, -2, 2, 6});
}

TEST(Cholesky, FactorsAndSolvesAMatrixWithAKnownFactor) {
  const Cholesky c(knownMatrix());
  ASSERT_EQ(c.info(), CholeskyInfo::kSuccess);
  const std::vector<double> l = {2, 0, 0, 1, 3, 0, -1, 1, 2};
  EXPECT_EQ(std::vector<double>(c.factor().entries().begin(), c.factor().entries().end()), l);
  // b = A x for x = (1, -2, 3); L z = b has z = (-3, -3, 6).
  std::vector<double> b = {-6, -12, 12};
  c.solveLower(b);
  EXPECT_EQ(b, (std::vector<double>{-3, -3, 6}));
  b = {-6, -12, 12};
  c.solve(b);
  EXPECT_EQ(b, (std::vector<double>{1, -2, 3}));
}

TEST(Cholesky, AFailedPivotIsReportedAndLeavesNoFactor) {
  struct Case {
    const char* what;
    Matrix a;
    double floor;
    CholeskyInfo info;
    std::size_t row;
  };
  const Case cases[] = {
      {"indefinite", Matrix(2, 2, {1, 0, 2, 1}), 0.0, CholeskyInfo::kNotPositiveDefinite, 1},
      {"singular", Matrix(2, 2, {1, 0, 1, 1}), 0.0, CholeskyInfo::kNotPositiveDefinite, 1},
      {"negative first pivot", Matrix(1, 1, {-1}), 0.0, CholeskyInfo::kNotPositiveDefinite, 0},
      {"NaN", Matrix(2, 2, {1, 0, 0, NAN}), 1e-6, CholeskyInfo::kNotPositiveDefinite, 1},
      {"singular, with a floor", Matrix(2, 2, {1, 0, 1, 1}), 1e-6, CholeskyInfo::kPivotRaised, 1},
      {"healthy, with a floor", knownMatrix(), 1e-6, CholeskyInfo::kSuccess, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Cholesky c(k.a, k.floor);
    EXPECT_EQ(c.info(), k.info);
    EXPECT_EQ(c.failedRow(), k.row);
    std::vector<double> b(k.a.rows(), 1.0);
    if (k.info == CholeskyInfo::kNotPositiveDefinite) {
      EXPECT_FALSE(c.usable());
      EXPECT_THROW(c.factor(), std::logic_error);
      EXPECT_THROW(c.solve(b), std::logic_error);
    } else {
      EXPECT_TRUE(c.usable());
      c.solve(b);
      for (double v : b)
        EXPECT_TRUE(std::isfinite(v));
    }
  }
  // A pivot below the floor becomes the floor, not the floor added to it:
  // 1e-8 raised to 1e-6 has the root 1e-3.
  const Cholesky raised(Matrix(2, 2, {1, 0, 1, 1 + 1e-8}), 1e-6);
  EXPECT_EQ(raised.info(), CholeskyInfo::kPivotRaised);
  EXPECT_DOUBLE_EQ(raised.factor()(1, 1), 1e-3);
}

TEST(Cholesky, RefusesShapesThatDoNotFit) {
  EXPECT_THROW(Cholesky(Matrix(2, 3)), std::invalid_argument);
  EXPECT_THROW(Matrix(2, 2, {1, 2, 3}), std::invalid_argument);
  std::vector<double> b(2, 1.0);
  EXPECT_THROW(Cholesky(knownMatrix()).solve(b), std::invalid_argument);
}

}  // namespace
}  // namespace lagsf::stats
