// The table's lines for lags and sums. See table_line.h.
#include "numeric/table_line.h"

#include <cmath>
#include <cstring>

#include "numeric/log_value.h"

namespace lagsf {

namespace {

// The fields of ln k for the program's lags, k = 1..1000, 15 characters each:
// the table's first column is the same in every run, so it is formed once,
// here, instead of 1,000 logarithms and fields per run.
constexpr std::int64_t kStoredLagFields = 1000;
constexpr char kLagFields[] =
#include "numeric/lag_fields.inc"
    ;
static_assert(sizeof kLagFields == kStoredLagFields * kRealFieldWidth + 1);

}  // namespace

float lagLogValue(std::int64_t lag) {
  return naturalLogValue(static_cast<float>(lag));
}

std::array<char, kRealFieldWidth> lagLogField(std::int64_t lag) {
  if (lag >= 1 && lag <= kStoredLagFields) {
    std::array<char, kRealFieldWidth> field;
    std::memcpy(field.data(), kLagFields + (lag - 1) * kRealFieldWidth, kRealFieldWidth);
    return field;
  }
  return formatListReal(lagLogValue(lag));
}

TableLineText lagTableLine(std::int64_t lag, float lnSum) {
  return joinTableFields(lagLogField(lag), formatListReal(lnSum));
}

bool tableLine(std::int64_t lag, float sum, TableLineText& line) {
  // "sum > 0" is false for NaN too.
  if (lag < 1 || !(sum > 0.0f)) return false;
  line = lagTableLine(lag, naturalLogValue(sum));
  return true;
}

TableExtent tableExtent(std::span<const float> sums) {
  TableExtent extent;
  for (const float sum : sums) {
    if (sum == 0.0f) break;
    // "sum > 0" is false for NaN too.
    if (!(sum > 0.0f)) {
      extent.noLogarithm = extent.lines;
      break;
    }
    ++extent.lines;
  }
  return extent;
}

}  // namespace lagsf
