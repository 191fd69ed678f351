// lagfit: reads log-log tables written by lagsf, fits the scaling exponent
// with an honest interval, checks that there is a line to fit, and plots.
//
// Exit status: 0 done; 2 a bad option value, a file that is not a table, a
// request the table cannot serve, a series or CSV value that cannot be read,
// a plot or output that cannot be written.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "numeric/fp_environment.h"
#include "platform/platform.h"
#include "platform/threads.h"
#include "statistics/fit_result.h"
#include "statistics/results.h"
#include "statistics/table_analysis.h"
#include "tools/lagfit/command_line.h"
#include "tools/lagfit/jobs.h"
#include "tools/lagfit/plot.h"
#include "tools/lagfit/progress.h"

namespace lf = lagsf::lagfit;
namespace stats = lagsf::stats;

namespace {

bool descriptorOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

// Writes all of `text` to descriptor 1; an Error when it cannot (a full
// disk, a closed pipe).
void writeOutput(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(1, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      throw stats::Error(std::string("cannot write the results to standard output (") +
                         std::strerror(n < 0 ? errno : EIO) + ")");
    }
    done += static_cast<std::size_t>(n);
  }
}

[[noreturn]] void fail(const std::string& message) {
  const std::string text = "lagfit: " + message + "\n";
  const ssize_t ignored = ::write(2, text.data(), text.size());
  (void)ignored;  // nothing is left to tell a closed error stream
  std::_Exit(2);
}

// True when `a` and `b` name one file: the same device and inode where both
// exist, or the same path once made absolute and resolved.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  std::error_code ea, eb;
  const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a), ea);
  const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), eb);
  return !ea && !eb && pa == pb;
}

// A plot written over an input would destroy the table or series it was
// made from.
void refusePlotOverInput(const lf::CommandLine& line) {
  if (!line.plot) return;
  const stats::Options& options = line.analysis;
  std::vector<std::string> inputs;
  for (const std::string& t : options.tables)
    if (t != "-") inputs.push_back(t);
  if (options.series) inputs.push_back(*options.series);
  if (options.csv && *options.csv != "-") inputs.push_back(*options.csv);
  // A table or CSV read from standard input is the file behind descriptor 0
  // (lagfit --plot t.svg - < t.svg).
  const bool standardInput =
      options.csv ? *options.csv == "-"
                  : std::count(options.tables.begin(), options.tables.end(), "-") > 0;
  struct stat in {
  }, out{};
  if (standardInput && ::fstat(0, &in) == 0 && ::stat(line.plot->c_str(), &out) == 0 &&
      in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
    throw stats::Error("--plot " + *line.plot +
                       ": that is the input file - (standard input); give the plot a name of "
                       "its own (e.g. --plot fit.svg)");
  }
  for (const std::string& input : inputs) {
    if (sameFile(*line.plot, input)) {
      throw stats::Error("--plot " + *line.plot + ": that is the input file " + input +
                         "; give the plot a name of its own (e.g. --plot fit.svg)");
    }
  }
}

void plot(const lf::CommandLine& options, const std::vector<stats::Analysed>& analysed,
          const std::vector<lagsf::FitResult>& results) {
  lf::PlotPage page;
  page.references = options.references;
  page.yLabel = results.front().points ? "ln(S(k) / (N - k))" : "ln S(k)";
  for (std::size_t i = 0; i < analysed.size(); ++i)
    page.tables.push_back(lf::plotTableOf(analysed[i].table, analysed[i].result, results[i]));
  // --orders takes a series, so one table: the figure of its orders.
  if (results.size() == 1 && results.front().multifractal)
    page.orders = lf::plotOrdersOf(results.front(), analysed.front().result.multifractal->zeta2);
  lf::writePlot(*options.plot, options.plotFormat, page, options.plotStyle);
}

std::string resultsText(const lf::CommandLine& options,
                        const std::vector<stats::Analysed>& analysed,
                        const std::vector<lagsf::FitResult>& results) {
  if (options.json) return stats::formatJson(results);
  std::vector<stats::TableResult> tables;
  tables.reserve(analysed.size());
  for (const stats::Analysed& a : analysed)
    tables.push_back(a.result);
  std::string text = stats::formatText(tables);
  if (options.plot) text += "\nplot       " + *options.plot + "\n";
  return text;
}

// --jobs: every input (a table, or a column of the CSV file) analysed by
// itself in a child process, its result one JSON line; each job takes an
// equal share of the cores unless --threads gave a number. False when an
// input could not be analysed.
bool analyseInJobs(const lf::CommandLine& options, const stats::Options& analysis) {
  std::vector<stats::Options> inputs;
  std::vector<std::string> names;
  if (analysis.csv) {
    for (const std::string& column : options.columns) {
      stats::Options one = analysis;
      one.column = column;
      inputs.push_back(one);
      names.push_back(*analysis.csv + ", column " + column);  // as its result names it
    }
  } else {
    for (const std::string& table : analysis.tables) {
      stats::Options one = analysis;
      one.tables = {table};
      inputs.push_back(one);
      names.push_back(table);
    }
  }
  const int share = std::max(1, lagsf::platform::usableCores() / options.jobs);
  const int threads = options.threads > 0 ? options.threads : share;
  return lf::runJobs(names, options.jobs, [&](int input) {
    const lagsf::platform::CoreLimit cores(threads);
    stats::Options one = inputs[static_cast<std::size_t>(input)];
    one.threads = lagsf::platform::usableCores();
    const std::vector<stats::Analysed> analysed = stats::analyseTables(one);
    return stats::formatJson({analysed.front().result});
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Whether standard output was open is asked first: once descriptors 0, 1
  // and 2 are taken (on /dev/null where closed, so that no table, series or
  // plot lagfit opens is given one of them and receives output or a report
  // meant for a standard stream), a closed one can no longer be told.
  const bool outputOpen = descriptorOpen(1);
  lagsf::platform::openStandardDescriptors();
  // Past a file size limit a write fails (and is reported) instead of the
  // signal ending lagfit without a word and leaving a part-written file.
  std::signal(SIGXFSZ, SIG_IGN);
  lagsf::FpEnvironment::establish();
  try {
    const lf::CommandLine options = lf::parseCommandLine(argc, argv);
    if (!outputOpen) {
      throw stats::Error("standard output is closed: there is nowhere to write the results");
    }
    if (options.help) {
      writeOutput(lf::helpFor(options));
      return 0;
    }
    if (options.version) {
      writeOutput(std::string("lagfit ") + LAGSF_VERSION + "\n");
      return 0;
    }
    refusePlotOverInput(options);
    lf::Progress* current = nullptr;
    std::unique_ptr<lf::Progress> progress;
    const auto report = [&](const std::string& what, int done, int total) {
      if (done == 1 || current == nullptr) {
        progress =
            std::make_unique<lf::Progress>(what, total, lf::Progress::errorStreamIsTerminal());
        current = progress.get();
      }
      current->update(done);
      if (done == total) progress.reset(), current = nullptr;
    };
    stats::Options analysis = options.analysis;
    // Every threaded step reads the cores from the one count, with
    // --threads as its limit on this thread.
    const lagsf::platform::CoreLimit cores(options.threads);
    analysis.threads = lagsf::platform::usableCores();
    if (options.jobs > 0) return analyseInJobs(options, analysis) ? 0 : 2;
    const std::vector<stats::Analysed> analysed = stats::analyseTables(analysis, report);
    std::vector<lagsf::FitResult> results;
    results.reserve(analysed.size());
    for (const stats::Analysed& a : analysed)
      results.push_back(stats::fitResultOf(a.result));
    if (options.plot) plot(options, analysed, results);
    writeOutput(resultsText(options, analysed, results));
    return 0;
  } catch (const stats::Error& e) {
    fail(e.what());
  } catch (const std::bad_alloc&) {
    fail(
        "out of memory: the input, the resamples or the plot need more memory than lagfit "
        "may have (a smaller --resamples or input needs less)");
  }
}
