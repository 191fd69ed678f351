// The statistics' one Cholesky factorisation: A = L L' for a symmetric
// matrix A (its lower triangle is read), L lower triangular.
//
// Failure policy: the factorisation reports, the caller decides (as Eigen's
// LLT::info() does). A pivot (a diagonal entry of L before its square root)
// that is not positive means A is not positive definite, or rounding left it
// short: the factorisation stops there, info() is kNotPositiveDefinite and
// failedRow() names the row, and the factor may not be used (solving with it
// throws std::logic_error). Nothing is added behind the caller's back. A
// caller that wants a ridge adds it to A's diagonal itself, and one that
// wants every pivot kept at a least positive value passes it as
// `pivotFloor`: a pivot below the floor is then raised to it and info() is
// kPivotRaised, a factor the caller has agreed to use.
#pragma once

#include <cstddef>
#include <span>

#include "statistics/matrix.h"

namespace lagsf::stats {

enum class CholeskyInfo {
  kSuccess,             // every pivot positive and at least the floor
  kPivotRaised,         // a pivot below the floor was raised to it
  kNotPositiveDefinite  // a pivot not positive (or NaN): no factor
};

class Cholesky {
 public:
  // Factors the square matrix `a` (std::invalid_argument when it is not
  // square). `pivotFloor` 0: no floor.
  explicit Cholesky(const Matrix& a, double pivotFloor = 0.0);

  CholeskyInfo info() const { return info_; }
  bool usable() const { return info_ != CholeskyInfo::kNotPositiveDefinite; }
  // The row whose pivot failed (with kNotPositiveDefinite) or was first
  // raised (with kPivotRaised); 0 otherwise.
  std::size_t failedRow() const { return row_; }
  std::size_t size() const { return factor_.rows(); }

  // L, zeros above the diagonal.
  const Matrix& factor() const;

  // Solves L z = b in place (forward substitution, z_i from z_0..z_{i-1}).
  void solveLower(std::span<double> b) const;
  // Solves A x = L L' x = b in place: forward, then back substitution.
  void solve(std::span<double> b) const;

 private:
  void requireUsable(std::size_t length) const;

  Matrix factor_;
  CholeskyInfo info_ = CholeskyInfo::kSuccess;
  std::size_t row_ = 0;
};

}  // namespace lagsf::stats
