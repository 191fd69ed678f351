// The non-fatal series reader. See series_reader.h.
//
// It drives the same statement core as ListInput (listStatement) over the
// same record reading (fetchRecord) on a connection of its own that is never
// entered in the unit table, so its values and failures are lagsf's own.
#include "textio/series_reader.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/platform.h"
#include "textio/list_statement.h"
#include "textio/messages.h"
#include "textio/record_input.h"
#include "textio/units.h"

namespace lagsf {

namespace {

// The records of a private connection, as ListInput takes them (UnitRecords),
// counted, so that a failure can name the line it stopped on. A failed read
// leaves its errno in the connection's platform reason.
class CountedRecords : public RecordSupplier {
 public:
  explicit CountedRecords(UnitConnection& connection)
      : connection_(connection), records_(connection) {}

  SuppliedRecord next() override {
    SuppliedRecord supplied = records_.next();
    if (supplied.kind == SuppliedRecord::Kind::kRecord) ++lines_;
    return supplied;
  }

  // Lines delivered so far.
  std::uint64_t lines() const { return lines_; }
  int readError() const { return static_cast<int>(connection_.platformReason); }

 private:
  UnitConnection& connection_;
  UnitRecords records_;
  std::uint64_t lines_ = 0;
};

// The report number lagsf gives when it cannot connect its series unit.
std::uint16_t openReport(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kPermissionDenied;
    case ENXIO:
    case ENODEV:
      return kNoSuchDevice;
    case ENAMETOOLONG:
    case EINVAL:
      return kNameSpecificationError;
    default:
      return kOpenFailure;
  }
}

SeriesReadError makeError(std::uint16_t report, std::uint64_t line, const std::string& name,
                          int platformError) {
  SeriesReadError e;
  e.line = line;
  e.report = report;
  e.platformError = platformError;
  const char* format = messageTemplate(severeCode(report));
  std::string_view text = format != nullptr ? format : "Message not found";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  const std::size_t unitPart = text.find(", unit %d");
  e.message = std::string(text.substr(0, unitPart));
  e.reportLine = "lagsys: severe (" + std::to_string(report) + "): ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
      e.reportLine += std::to_string(kSeriesUnit);
      ++i;
    } else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's') {
      e.reportLine += name;
      ++i;
    } else {
      e.reportLine += text[i];
    }
  }
  return e;
}

}  // namespace

SeriesRead readSeriesFile(const std::string& path, std::size_t maxValues) {
  SeriesRead result;
  const std::optional<std::string> absolute = platform::absoluteName(path);
  const std::string shown = absolute ? *absolute : path;
  if (!absolute) {
    // A relative name while the current folder has no name: no such file.
    result.error = makeError(openReport(ENOENT), 0, shown, ENOENT);
    return result;
  }
  // The program's own opening of its series unit: a regular file as under
  // rule OLD, a FIFO or a device for reading only.
  const platform::OpenResult opened = platform::openForInput(path);
  if (opened.error != 0) {
    const int error = static_cast<int>(opened.error);
    result.error = makeError(openReport(error), 0, shown, error);
    return result;
  }
  UnitConnection connection;
  connection.unit = kSeriesUnit;
  connection.handle = opened.handle;
  connection.resolvedName = shown;
  CountedRecords records(connection);
  while (result.values.size() < maxValues) {
    float value = 0.0f;  // a null value or a slash leaves it: the point is 0.0
    const ListOutcome got = listStatement(records, value);
    if (got.kind == ListOutcome::Kind::kEndOfFile) break;
    if (got.kind == ListOutcome::Kind::kError) {
      // A failing read or a line that would not fit stopped before its line
      // was delivered; a bad value stands on the last line delivered.
      const bool beforeLine =
          got.error == kReadError || got.error == kRecordTooLong || got.error == kNoVirtualMemory;
      const std::uint64_t line = records.lines() + (beforeLine ? 1 : 0);
      const int platformError = got.error == kReadError ? records.readError() : 0;
      result.error = makeError(got.error, line, shown, platformError);
      break;
    }
    result.values.push_back(value);
  }
  releaseRecordSource(connection.source);
  platform::closeHandle(connection.handle);
  return result;
}

SeriesRead readSeriesFile(const std::string& path, std::size_t maxValues, SeriesWaitCheck check,
                          void* context) {
  const platform::ScopedWaitCheck waits(check, context);
  return readSeriesFile(path, maxValues);
}

std::string describeSeriesReadError(const SeriesReadError& error) {
  std::string text;
  if (error.line > 0) text = "line " + std::to_string(error.line) + ": ";
  text += error.message + " (lagsf report " + std::to_string(error.report);
  if (error.platformError != 0) text += std::string(": ") + std::strerror(error.platformError);
  return text + ")";
}

}  // namespace lagsf
