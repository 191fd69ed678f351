// The series and the comparison the lag-sum stream tests share: a random walk
// of normal steps from a seed, and sums compared bit for bit.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace lagsf::test {

inline std::vector<float> randomWalk(std::int32_t length, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<float> step(0.0f, 1.0f);
  std::vector<float> values(static_cast<std::size_t>(length));
  float x = 0.0f;
  for (float& v : values) {
    x += step(random);
    v = x;
  }
  return values;
}

inline bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

}  // namespace lagsf::test
