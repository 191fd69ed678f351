// List value input: one input statement that takes one 32-bit integer or one
// 32-bit real in list form (blanks, null values, slashes, repeat counts,
// parenthesised pairs, logical values, quoted strings) from a unit.
#pragma once

#include <cstdint>

namespace lagsf {

// 0: the statement is complete (a value was stored, or a null value or a slash
// left the target unchanged). -1: end of file, only with returnEndOfFile.
using IoStatus = std::int32_t;

// Every failure (24 without returnEndOfFile, 59, 64, and 22/39 from record
// input) ends the run with a report naming the unit and its resolved name.
IoStatus ListInput(std::int32_t unit, std::int32_t& target, bool returnEndOfFile);
IoStatus ListInput(std::int32_t unit, float& target, bool returnEndOfFile);

}  // namespace lagsf
