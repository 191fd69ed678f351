// The Cholesky factorisation and its two solves. See cholesky.h.
#include "statistics/cholesky.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace lagsf::stats {

// Builds the lower factor row by row, each entry from those already computed, and then solves by
// substitution in the caller's vector. The constructor leaves its outcome in info_ and row_;
// factor() and the solves pass through requireUsable, which throws when no factor exists.
Cholesky::Cholesky(const Matrix& a, double pivotFloor) : factor_(a.rows(), a.cols()) {
  if (a.rows() != a.cols())
    throw std::invalid_argument("Cholesky: the matrix is " + std::to_string(a.rows()) + " x " +
                                std::to_string(a.cols()) + ", not square");
  const std::size_t n = a.rows();
  Matrix& l = factor_;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      // For rows (4, 2) and (2, 5): l(0,0) = 2, l(1,0) = 2 / 2 = 1, and the last pivot is 5 - 1 =
      // 4, so l(1,1) = 2.
      double s = a(i, j);
      for (std::size_t k = 0; k < j; ++k)
        s -= l(i, k) * l(j, k);
      if (i != j) {
        l(i, j) = s / l(j, j);
        continue;
      }
      if (s < pivotFloor) {
        if (info_ == CholeskyInfo::kSuccess) row_ = i;
        info_ = CholeskyInfo::kPivotRaised;
        s = pivotFloor;
      }
      // Written as a negation so that NaN, which passes the floor test unraised, stops here. With
      // floor 0 a negative pivot becomes 0 above and also stops here, replacing kPivotRaised.
      if (!(s > 0.0)) {
        info_ = CholeskyInfo::kNotPositiveDefinite;
        row_ = i;
        return;
      }
      l(i, i) = std::sqrt(s);
    }
  }
}

void Cholesky::requireUsable(std::size_t length) const {
  if (!usable())
    throw std::logic_error("Cholesky: no factor: the pivot of row " + std::to_string(row_) +
                           " is not positive");
  if (length != size())
    throw std::invalid_argument("Cholesky: a vector of " + std::to_string(length) +
                                " values for a factor of " + std::to_string(size()));
}

const Matrix& Cholesky::factor() const {
  requireUsable(size());
  return factor_;
}

void Cholesky::solveLower(std::span<double> b) const {
  requireUsable(b.size());
  const Matrix& l = factor_;
  for (std::size_t i = 0; i < b.size(); ++i) {
    double s = b[i];
    for (std::size_t k = 0; k < i; ++k)
      s -= l(i, k) * b[k];
    b[i] = s / l(i, i);
  }
}

void Cholesky::solve(std::span<double> b) const {
  solveLower(b);
  const Matrix& l = factor_;
  // The test comes before the decrement, so the unsigned index ends after row 0 and an empty
  // vector is left alone.
  for (std::size_t i = b.size(); i-- > 0;) {
    double s = b[i];
    for (std::size_t k = i + 1; k < b.size(); ++k)
      s -= l(k, i) * b[k];
    b[i] = s / l(i, i);
  }
}

}  // namespace lagsf::stats
