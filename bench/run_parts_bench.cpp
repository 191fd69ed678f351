// The floors of the parts of one whole run, each timed alone, so that the
// breakdown of a run (bench/breakdown.sh) can set what a part takes in the
// program beside what the same work takes with nothing around it:
//
//   readSeries      the reading loop: 50,000 values through ListInput from a
//                   file on unit 7 (connection and close included)
//   convertValues   scanning and converting the same values from memory
//   formatTable     1,000 table records composed into memory
//   writeTable      32,000 bytes to /dev/null or a file: one write per
//                   32-byte record, per block of 120 records, or one write
//   touchPages      first touch of fresh pages, one fault each, against one
//                   call that populates them in bulk (per page)
//   threadStart     starting and joining one thread
//
// Nothing here is asserted: speed is measured, never tested.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "textio/list_convert.h"
#include "textio/list_input.h"
#include "textio/list_output.h"
#include "textio/list_scan.h"
#include "textio/units.h"

namespace {

constexpr int kPoints = 50000;
constexpr int kTableLines = 1000;

// The series of bench/whole_run.sh in spirit: a random walk written with six
// decimals, one value per line.
const std::vector<std::string>& seriesLines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> text;
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> step(-0.5, 0.5);
    double walk = 0.0;
    char buffer[32];
    for (int i = 0; i < kPoints; ++i) {
      walk += step(random);
      std::snprintf(buffer, sizeof buffer, "%.6f", walk);
      text.emplace_back(buffer);
    }
    return text;
  }();
  return lines;
}

std::string seriesFile() {
  static const std::string path = [] {
    char name[] = "/tmp/lagsf-bench-series-XXXXXX";
    const int fd = ::mkstemp(name);
    std::string text;
    for (const std::string& line : seriesLines())
      text += line + "\n";
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::perror("series file");
    }
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

void readSeries(benchmark::State& state) {
  const lagsf::NameField name = lagsf::makeNameField(seriesFile());
  std::vector<float> series(kPoints);
  for (auto _ : state) {
    lagsf::connectUnit(lagsf::kSeriesUnit, name, lagsf::ConnectRule::OLD);
    for (float& value : series)
      lagsf::ListInput(lagsf::kSeriesUnit, value, true);
    lagsf::closeUnit(lagsf::kSeriesUnit);
    benchmark::DoNotOptimize(series.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(readSeries)->Unit(benchmark::kMillisecond);

void convertValues(benchmark::State& state) {
  const std::vector<std::string>& lines = seriesLines();
  for (auto _ : state) {
    for (const std::string& line : lines) {
      lagsf::NumberToken token;
      lagsf::scanNumber(line, 0, token);
      float value = 0.0f;
      lagsf::convertToReal(token, value);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(convertValues)->Unit(benchmark::kMillisecond);

void formatTable(benchmark::State& state) {
  std::vector<char> table(kTableLines * 32);
  for (auto _ : state) {
    char* out = table.data();
    for (int k = 1; k <= kTableLines; ++k) {
      const auto a = lagsf::formatListReal(static_cast<float>(std::log(static_cast<double>(k))));
      const auto b = lagsf::formatListReal(static_cast<float>(std::log(1000.0 + k * 37.0)));
      out = std::copy(a.begin(), a.end(), out);
      out = std::copy(b.begin(), b.end(), out);
      *out++ = '\r';
      *out++ = '\n';
    }
    benchmark::DoNotOptimize(table.data());
  }
}
BENCHMARK(formatTable)->Unit(benchmark::kMicrosecond);

// Arguments: bytes per write; 0 writes to /dev/null, 1 to a file.
void writeTable(benchmark::State& state) {
  const auto chunk = static_cast<std::size_t>(state.range(0));
  const bool toFile = state.range(1) != 0;
  std::vector<char> table(kTableLines * 32, 'x');
  char name[] = "/tmp/lagsf-bench-table-XXXXXX";
  const int fd = toFile ? ::mkstemp(name) : ::open("/dev/null", O_WRONLY);
  for (auto _ : state) {
    if (toFile) {
      state.PauseTiming();
      if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) state.SkipWithError("reset");
      state.ResumeTiming();
    }
    for (std::size_t at = 0; at < table.size(); at += chunk) {
      const std::size_t n = std::min(chunk, table.size() - at);
      if (::write(fd, table.data() + at, n) != static_cast<ssize_t>(n))
        state.SkipWithError("write");
    }
  }
  ::close(fd);
  if (toFile) ::unlink(name);
  state.SetLabel(toFile ? "file" : "/dev/null");
}
BENCHMARK(writeTable)
    ->ArgNames({"bytes", "file"})
    ->Args({32, 0})
    ->Args({3840, 0})
    ->Args({32000, 0})
    ->Args({32, 1})
    ->Args({3840, 1})
    ->Args({32000, 1})
    ->Unit(benchmark::kMicrosecond);

// Arguments: pages; 0 touches them one by one, 1 populates them in one call first.
void touchPages(benchmark::State& state) {
  const auto pages = static_cast<std::size_t>(state.range(0));
  const bool bulk = state.range(1) != 0;
  const std::size_t size = pages * 4096;
  for (auto _ : state) {
    state.PauseTiming();
    void* area = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    auto* bytes = static_cast<volatile char*>(area);
    state.ResumeTiming();
#ifdef MADV_POPULATE_WRITE
    if (bulk) ::madvise(area, size, MADV_POPULATE_WRITE);
#endif
    for (std::size_t at = 0; at < size; at += 4096)
      bytes[at] = 1;
    state.PauseTiming();
    ::munmap(area, size);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(pages));
  state.SetLabel(bulk ? "populated in bulk" : "one fault each");
}
BENCHMARK(touchPages)
    ->ArgNames({"pages", "bulk"})
    ->Args({49, 0})
    ->Args({49, 1})
    ->Unit(benchmark::kMicrosecond);

void threadStart(benchmark::State& state) {
  for (auto _ : state) {
    std::thread worker([] {});
    worker.join();
  }
}
BENCHMARK(threadStart)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
