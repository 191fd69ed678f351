// Uses the installed lagsf library: the worked sums, the table's logarithm, and
// a series long enough for threads and the wide kernels against the reference.
#include <lagsf/lagsf.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

int main() {
  lagsf::FpEnvironment::establish();

  const std::vector<float> ramp = {0, 1, 2, 3, 4};
  std::vector<float> sums(6, 0.0f);
  lagsf::addLagSums(ramp, sums);
  for (float s : sums)
    std::printf("%g ", static_cast<double>(s));
  std::printf("\nln 12 = %.9g\n", static_cast<double>(lagsf::naturalLogValue(sums[1])));

  std::mt19937 random(5);
  std::normal_distribution<float> step(0.0f, 1.0f);
  std::vector<float> walk(20000);
  float position = 0.0f;
  for (float& v : walk)
    v = position += step(random);
  std::vector<float> chosen(1003, 0.0f), reference(1003, 0.0f);
  lagsf::addLagSums(walk, chosen);
  lagsf::addLagSums(walk, reference, lagsf::LagKernel::kReference);
  const bool same =
      std::memcmp(chosen.data(), reference.data(), chosen.size() * sizeof(float)) == 0;
  std::printf("%s\n", same ? "same bits as the reference" : "OTHER BITS");

  return same ? 0 : 1;
}
