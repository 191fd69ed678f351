// Uses the installed lagsf library: the worked sums, the table's logarithm and
// one table line, and a series long enough for threads and the wide kernels
// against the reference. With arguments SERIES BAD N JSON it also reads the
// series file and a bad one, forms the sums of the first N values, fits them
// with points = N and writes the result's JSON text to the file JSON.
#include <lagsf/lagsf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

#if __has_include(<lagsf/fit.h>)
// The number that follows `"key":` in the JSON text (and `skip` more
// characters, e.g. the "[" of a pair), or NaN when the key is not there.
double numberAfter(const std::string& json, const std::string& key, std::size_t skip = 0) {
  const std::size_t at = json.find("\"" + key + "\":");
  if (at == std::string::npos) return std::nan("");
  return std::strtod(json.c_str() + at + key.size() + 3 + skip, nullptr);
}

// The reader, the sums and the fit, as a user's program would chain them.
int readAndFit(const char* seriesPath, const char* badPath, const char* count,
               const char* jsonPath) {
  const lagsf::SeriesRead read = lagsf::readSeriesFile(seriesPath);
  if (!read.ok()) {
    std::printf("%s\n", lagsf::describeSeriesReadError(*read.error).c_str());
    return 1;
  }
  const lagsf::SeriesRead bad = lagsf::readSeriesFile(badPath);
  if (bad.ok()) return 1;
  std::printf("read %zu values; bad file: %zu values, line %llu, report %u\n%s\n",
              read.values.size(), bad.values.size(),
              static_cast<unsigned long long>(bad.error->line), bad.error->report,
              bad.error->reportLine.c_str());

  const std::size_t n = std::strtoul(count, nullptr, 10);
  const std::vector<float> series(read.values.begin(), read.values.begin() + n);
  std::vector<float> sums(1000, 0.0f);
  lagsf::addLagSums(series, sums);
  lagsf::FitOptions options;
  options.points = static_cast<std::int64_t>(n);
  options.name = "sunspots.table";
  const lagsf::FitResult fit = lagsf::fitLagSums(sums, options);
  std::FILE* out = std::fopen(jsonPath, "wb");
  if (out == nullptr) return 1;
  std::fwrite(fit.json.data(), 1, fit.json.size(), out);
  std::fclose(out);
  // The result's fields are the JSON text's numbers, to the bit.
  const std::size_t ci = fit.json.find("\"hurst_ci\":[");
  const std::size_t comma = fit.json.find(',', ci);
  const bool fieldsAgree = fit.hurstCi && ci != std::string::npos &&
                           numberAfter(fit.json, "slope") == fit.slope &&
                           numberAfter(fit.json, "hurst") == fit.hurst &&
                           numberAfter(fit.json, "hurst_ci", 1) == fit.hurstCi->low &&
                           std::strtod(fit.json.c_str() + comma + 1, nullptr) == fit.hurstCi->high;
  std::printf("fit: %s, fields %s\n", fit.interval.c_str(),
              fieldsAgree ? "as in the JSON" : "DIFFER FROM THE JSON");

  // A refused request is an exception, not the end of the process.
  try {
    options.block = 10;
    lagsf::fitLagSums(sums, options);
    std::printf("block without the block interval ACCEPTED\n");
  } catch (const lagsf::FitError& error) {
    std::printf("refused: %s\n", error.what());
  }
  return fieldsAgree ? 0 : 1;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  lagsf::FpEnvironment::establish();

  const std::vector<float> ramp = {0, 1, 2, 3, 4};
  std::vector<float> sums(6, 0.0f);
  lagsf::addLagSums(ramp, sums);
  for (float s : sums)
    std::printf("%g ", static_cast<double>(s));
  std::printf("\nln 12 = %.9g\n", static_cast<double>(lagsf::naturalLogValue(sums[1])));
  // The table file's line for lag 2; a zero sum has none.
  lagsf::TableLineText line;
  const bool written = lagsf::tableLine(2, sums[1], line);
  const bool zeroRefused = !lagsf::tableLine(5, sums[4], line) && line[30] == '\r';
  std::printf("[%.30s] %s %s\n", line.data(),
              written && line[30] == '\r' && line[31] == '\n' ? "CR LF" : "NO LINE END",
              zeroRefused ? "zero refused" : "ZERO WRITTEN");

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
  if (!same) return 1;

#if __has_include(<lagsf/fit.h>)
  if (argc == 5) return readAndFit(argv[1], argv[2], argv[3], argv[4]);
#endif
  (void)argv;
  return argc == 1 ? 0 : 1;
}
