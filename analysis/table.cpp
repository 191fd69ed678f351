// The log-log table: one record per lag, ln k beside ln of its sum, as list
// output writes two reals. The first zero sum ends the run inside naturalLog
// with the SING report; the records before it stay in the file.
#include "analysis/run.h"
#include "numeric/natural_log.h"
#include "numeric/table_line.h"
#include "textio/list_output.h"

namespace lagsf {

void writeLogLogTable() {
  const LagSumTable& sums = runState().lagSums;
  for (std::int32_t k = 1; k <= kLagCount; ++k) {
    const float lnSum = naturalLog(sums[static_cast<std::size_t>(k - 1)]);
    const TableLineText line = lagTableLine(k, lnSum);
    OutputRecord(kTableUnit, std::string_view(line.data(), line.size()));
  }
}

}  // namespace lagsf
