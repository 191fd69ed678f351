// The line of the table for a lag and its sum: ln k and ln S(k), each the
// single-precision logarithm of the exact value, in the list output field;
// and where the table of a run of sums ends.
//
// Pure: nothing here writes, allocates or ends the process (the program's
// own run reports a sum with no logarithm through naturalLog instead), so
// the library package and any binding use these as they are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Relative, so that the installed copy (include/lagsf/numeric/) finds its
// neighbour (include/lagsf/textio/) as the source tree does.
#include "../textio/list_field.h"

namespace lagsf {

// The first field of lag k's line (k >= 1): the field of ln k, computed in
// double from k rounded once to float and rounded once to float. The
// program's lags 1..1000 come from a stored table of these fields.
std::array<char, kRealFieldWidth> lagLogField(std::int64_t lag);

// Lag k's line (k >= 1) with `lnSum` as its second field: the line of
// formatTableLine(ln k, lnSum).
TableLineText lagTableLine(std::int64_t lag, float lnSum);

// The line the program writes for lag k and its sum S(k): ln k and ln S(k),
// each computed in double from the exact single-precision value (k rounded
// once to float, exact up to 2^24) and rounded once to float.
//
// Returns false and leaves `line` alone when the pair has no line: k < 1, or a
// sum that is zero, negative or NaN (the program ends its table before the
// first zero sum). An infinite sum has one: ln S(k) is written "Infinity".
bool tableLine(std::int64_t lag, float sum, TableLineText& line);

// ln k as the program's first column holds it: k rounded once to float
// (exact up to 2^24), its logarithm rounded once to float.
float lagLogValue(std::int64_t lag);

// Where the table of `sums` (lag k at index k - 1) ends: it holds a line for
// each sum before the first zero sum, as the program's file does. A sum that
// is NaN or negative has no logarithm: `noLogarithm` is its index, and the
// lines before it are `lines`. For {4, 9, 0, 1}: lines 2; for {4, NaN}: lines
// 1, noLogarithm 1.
struct TableExtent {
  std::size_t lines = 0;
  std::optional<std::size_t> noLogarithm;
};
TableExtent tableExtent(std::span<const float> sums);

}  // namespace lagsf
