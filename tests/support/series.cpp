/*
 * Builds test series, either as decimal text with its parsed-back floats or as repeatable integer
 * walks.
 */
#include "tests/support/series.h"

#include <cstdio>
#include <cstdlib>

namespace lagsf::test {

WrittenSeries writtenSeries(const std::vector<double>& path) {
  WrittenSeries s;
  s.values.resize(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%.9g\n", path[i]);
    s.text += line;
    // Parsed from the rounded text, not cast from path[i], so text and values agree.
    s.values[i] = std::strtof(line, nullptr);
  }
  return s;
}

std::vector<long> wholeStepWalk(int n, unsigned seed) {
  std::vector<long> levels;
  unsigned state = seed;
  long level = 0;
  for (int i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    // Seed 0 gives state 12345, whose upper bits are 0: the first step is -40.
    level += static_cast<long>((state >> 16) % 81) - 40;
    levels.push_back(level);
  }
  return levels;
}

}  // namespace lagsf::test
