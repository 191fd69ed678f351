// The message catalogue. See messages.h.
#include "textio/messages.h"

namespace lagsf {

namespace {

struct CatalogueEntry {
  // The whole code with its severity bits, not the bare number: end-of-file during read is
  // 0xC0000018, so a lookup of plain 24 finds nothing.
  std::uint32_t code;
  // composeLine in reports.cpp fills this by hand and knows just %d, %i and %s; other characters,
  // including any width or precision, are copied as they stand.
  const char* text;
};

// The last entry has error severity, so its report returns to reportConsoleInterrupt, which then
// picks the exit status.
constexpr CatalogueEntry kCatalogue[] = {
    {severeCode(kPermissionDenied), "permission to access file denied, unit %d, file %s\r\n"},
    {severeCode(kCannotOverwrite), "cannot overwrite existing file, unit %d, file %s\r\n"},
    {severeCode(kRecordTooLong), "input record too long, unit %d, file %s\r\n"},
    {severeCode(kEndOfFileDuringRead), "end-of-file during read, unit %d, file %s\r\n"},
    {severeCode(kCloseError), "CLOSE error, unit %d, file %s\r\n"},
    {severeCode(kFileNotFound), "file not found, unit %d, file %s\r\n"},
    {severeCode(kOpenFailure), "open failure, unit %d, file %s\r\n"},
    {severeCode(kWriteError), "error during write, unit %d, file %s\r\n"},
    {severeCode(kReadError), "error during read, unit %d, file %s\r\n"},
    {severeCode(kNoVirtualMemory), "insufficient virtual memory\r\n"},
    {severeCode(kNoSuchDevice), "no such device, unit %d, file %s\r\n"},
    {severeCode(kNameSpecificationError), "file name specification error, unit %d, file %s\r\n"},
    {severeCode(kListSyntaxError), "list-directed I/O syntax error, unit %d, file %s\r\n"},
    {severeCode(kInputConversionError), "input conversion error, unit %d, file %s\r\n"},
    {severeCode(kArrayBoundsExceeded), "Program Exception - array bounds exceeded\r\n"},
    {kSeverityError | kProgramAborting, "program aborting due to %s event\r\n"},
};

}  // namespace

const char* messageTemplate(std::uint32_t code) {
  for (const CatalogueEntry& entry : kCatalogue) {
    if (entry.code == code) return entry.text;
  }
  // composeLine prints "Message not found" in place of a template when it gets this null.
  return nullptr;
}

}  // namespace lagsf
