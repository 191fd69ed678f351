// The statistics' one matrix type: a dense matrix of doubles, stored row
// after row. Covariances, their Cholesky factors (cholesky.h) and tables of
// members by coordinates are all held in it.
#pragma once

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lagsf::stats {

class Matrix {
 public:
  Matrix() = default;
  // rows x cols zeros.
  Matrix(std::size_t rows, std::size_t cols) : rows_(rows), cols_(cols), data_(rows * cols, 0.0) {}
  // rows x cols from its entries, row after row; std::invalid_argument when
  // there are not rows * cols of them.
  Matrix(std::size_t rows, std::size_t cols, std::vector<double> entries)
      : rows_(rows), cols_(cols), data_(std::move(entries)) {
    if (data_.size() != rows * cols)
      throw std::invalid_argument("Matrix: " + std::to_string(data_.size()) + " entries for " +
                                  std::to_string(rows) + " x " + std::to_string(cols));
  }

  std::size_t rows() const { return rows_; }
  std::size_t cols() const { return cols_; }

  double& operator()(std::size_t i, std::size_t j) { return data_[i * cols_ + j]; }
  double operator()(std::size_t i, std::size_t j) const { return data_[i * cols_ + j]; }

  std::span<double> row(std::size_t i) { return std::span(data_).subspan(i * cols_, cols_); }
  std::span<const double> row(std::size_t i) const {
    return std::span(data_).subspan(i * cols_, cols_);
  }

  // Every entry, row after row.
  std::span<const double> entries() const { return data_; }

 private:
  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
  std::vector<double> data_;
};

}  // namespace lagsf::stats
