// Series reading through the program's own unit connection and list input,
// so that lagfit and lagsf never disagree about what a series file holds.
#include "tools/lagfit/series.h"

#include <cstdint>

#include "numeric/lag_kernels.h"
#include "textio/list_input.h"
#include "textio/units.h"

namespace lagsf::lagfit {

std::vector<float> readSeries(const std::string& path) {
  if (path.size() > kNameWidth) {
    throw SeriesError("--series " + path + ": the name has " + std::to_string(path.size()) +
                      " characters; lagsf's file name field holds " + std::to_string(kNameWidth) +
                      ", so give a shorter (for example relative) path");
  }
  if (path.empty() || path.front() == ' ' || path.find_first_not_of(' ') == std::string::npos) {
    throw SeriesError("--series \"" + path + "\": give a file name without leading blanks");
  }
  connectUnit(kSeriesUnit, makeNameField(path), ConnectRule::OLD);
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

}  // namespace lagsf::lagfit
