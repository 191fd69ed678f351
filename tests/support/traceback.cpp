/*
 * Splits captured error text at the first traceback header and checks the block's layout. The
 * block runs to the end of the text, so any output after the closing note makes the check fail. An
 * empty result means the layout is right; otherwise it names the first mismatch.
 */
#include "tests/support/traceback.h"

#include <regex>

namespace lagsf::test {

std::string_view beforeTraceback(std::string_view err) {
  std::size_t at = err.find(kTracebackHeader);
  return at == std::string_view::npos ? err : err.substr(0, at);
}

std::string_view tracebackOf(std::string_view err) {
  std::size_t at = err.find(kTracebackHeader);
  return at == std::string_view::npos ? std::string_view{} : err.substr(at);
}

std::string tracebackLayoutError(std::string_view block) {
  if (block.substr(0, kTracebackHeader.size()) != kTracebackHeader) return "no header line";
  block.remove_prefix(kTracebackHeader.size());
  // The size is tested first because the unsigned subtraction would wrap around for a shorter
  // block.
  if (block.size() < kTracebackClosing.size() ||
      block.substr(block.size() - kTracebackClosing.size()) != kTracebackClosing) {
    return "no closing note";
  }
  block.remove_suffix(kTracebackClosing.size());
  // module (17, cut or filled), 2 blanks, 8 upper-case hex digits, 2 blanks,
  // routine "Unknown" in 17, 2 blanks, line "Unknown" right-aligned in 10, 2 blanks, source.
  static const std::regex row("[^\r\n]{17}  [0-9A-F]{8}  Unknown" + std::string(15, ' ') +
                              "Unknown  Unknown\r\n");
  int rows = 0;
  while (!block.empty()) {
    std::size_t end = block.find('\n');
    if (end == std::string_view::npos) return "row without line end";
    // The line keeps its LF, since regex_match must match the whole string and the pattern ends in
    // CR LF.
    std::string line(block.substr(0, end + 1));
    if (!std::regex_match(line, row)) return "bad row: " + line;
    block.remove_prefix(end + 1);
    ++rows;
  }
  // A header followed directly by the closing note gets this far with 0 rows and is refused.
  if (rows < 1 || rows > 20) return "row count " + std::to_string(rows);
  return {};
}

}  // namespace lagsf::test
