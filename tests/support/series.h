// Test support: series as files hold them, for the tests that run lagsf or
// lagfit on a series and compare with what they compute themselves.
#pragma once

#include <string>
#include <vector>

namespace lagsf::test {

// A series written one value a line with nine significant digits (%.9g),
// and the single-precision values lagsf and lagfit read back from it.
struct WrittenSeries {
  std::string text;
  std::vector<float> values;
};
WrittenSeries writtenSeries(const std::vector<double>& path);

// A walk of whole steps from -40 to 40 drawn by a linear congruential
// generator from `seed` (the state times 1103515245 plus 12345, the step
// from its bits 16 and up): the same on every machine and library, and in
// eighths exact in decimal and in binary.
std::vector<long> wholeStepWalk(int n, unsigned seed);

}  // namespace lagsf::test
