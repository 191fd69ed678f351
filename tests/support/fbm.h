// Test support: fractional Brownian motion with a known Hurst exponent by
// circulant embedding (Davies and Harte), exact in distribution: the
// increments are fractional Gaussian noise of unit variance, so
// E[(x[j+k] - x[j])^2] = k^(2H).
#pragma once

#include <cstdint>
#include <vector>

namespace lagsf::test {

// n points (a power of two), x[0] = 0, seeded.
std::vector<double> fractionalBrownianMotion(int n, double hurst, std::uint64_t seed);

// n values of unit-variance fractional Gaussian noise (any n): the first n
// of an exact sample whose length is a power of two, themselves exact fGn.
std::vector<double> fractionalGaussianNoise(int n, double hurst, std::uint64_t seed);

// A Gaussian random walk (H = 1/2 by independent steps), n points, seeded.
std::vector<double> randomWalk(int n, std::uint64_t seed);

}  // namespace lagsf::test
