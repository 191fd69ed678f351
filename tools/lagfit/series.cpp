// Series reading through the program's own unit connection and list input,
// so that lagfit and lagsf never disagree about what a series file holds.
#include "tools/lagfit/series.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include "numeric/lag_kernels.h"
#include "textio/list_input.h"
#include "textio/units.h"
#include "tools/lagfit/lag_sums.h"

namespace lagsf::lagfit {
namespace {

std::vector<float> readThroughUnit(const std::string& name) {
  connectUnit(kSeriesUnit, makeNameField(name), ConnectRule::OLD);
  std::vector<float> series;
  series.reserve(1024);
  while (series.size() < static_cast<std::size_t>(kSeriesCapacity)) {
    float value = 0.0f;  // a null value or a slash leaves it: the point is 0.0
    if (ListInput(kSeriesUnit, value, true) == -1) break;
    series.push_back(value);
  }
  closeUnit(kSeriesUnit);
  return series;
}

// Runs `body` with the current folder changed to `folder`, and changes back.
template <typename Body>
auto inFolder(const std::string& folder, const std::string& path, Body body) {
  const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || ::chdir(folder.c_str()) != 0) {
    if (here >= 0) ::close(here);
    throw Error("--series " + path + ": cannot enter the folder " + folder);
  }
  auto result = body();
  const int back = ::fchdir(here);
  ::close(here);
  if (back != 0) throw Error("--series " + path + ": cannot return to the working folder");
  return result;
}

}  // namespace

std::vector<float> readSeries(const std::string& path) {
  if (path.size() <= kNameWidth) return readThroughUnit(path);
  // Too long for the name field: read the last component from its folder.
  // The unit resolves it against that folder, so its reports name the file
  // whole.
  const std::size_t slash = path.find_last_of('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.size() > kNameWidth || last.empty() || last.front() == ' ') {
    throw Error("--series " + path + ": the file's own name has " + std::to_string(last.size()) +
                " characters; lagsf's file name field holds " + std::to_string(kNameWidth));
  }
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  return inFolder(folder, path, [&] { return readThroughUnit(last); });
}

void checkSeriesMatchesTable(std::span<const float> series, const Table& table,
                             const std::string& seriesName, const std::string& hint) {
  std::vector<float> sums;
  fitRangeLagSums(series, table.lastLag(), sums);
  for (const TableLine& line : table.lines) {
    const double mine = std::log(static_cast<double>(sums[line.lag - 1]));
    const bool same = line.infinite ? std::isinf(mine) : std::fabs(mine - line.lnSum) <= 5e-5;
    if (!same) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "lag %d has ln S = %.7g in the table but %.7g from the series",
                    line.lag, line.lnSum, mine);
      throw Error("--series " + seriesName + ": its lag sums do not match " + table.name + " (" +
                  buf + "); " + hint);
    }
  }
}

}  // namespace lagsf::lagfit
