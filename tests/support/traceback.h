// Splitting an error-stream capture into the report part and the traceback
// block, and checking the block's layout row by row.
#pragma once

#include <string>
#include <string_view>

namespace lagsf::test {

inline constexpr std::string_view kTracebackHeader =
    "Image              PC        Routine            Line        Source             \r\n";
inline constexpr std::string_view kTracebackClosing =
    "\r\nIncrementally linked image--PC correlation disabled.\r\n";

// Checks that `block` is exactly one traceback block as it reaches the error
// stream: the header, 1 to 20 rows, the empty line and the closing note. On
// failure returns a description, otherwise an empty string.
std::string tracebackLayoutError(std::string_view block);

// The text before the traceback header (the whole text when there is none).
std::string_view beforeTraceback(std::string_view err);
// The traceback block (from the header to the end), or empty.
std::string_view tracebackOf(std::string_view err);

}  // namespace lagsf::test
