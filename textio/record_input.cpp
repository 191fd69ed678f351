// Record input and line input that end the run on a failure: the records
// come from fetchRecord (record_fetch.cpp). See record_input.h.
#include "textio/record_input.h"

#include "textio/reports.h"

namespace lagsf {

bool readRecord(UnitConnection& c, Record& record) {
  int error = 0;
  switch (fetchRecord(c, record, error)) {
    case RecordStatus::kRecord:
      return true;
    case RecordStatus::kEndOfFile:
      if (c.source.endReason != 0)
        c.platformReason = static_cast<std::uint32_t>(c.source.endReason);
      return false;
    case RecordStatus::kReadFailed:
      c.platformReason = static_cast<std::uint32_t>(error);
      failOnUnit(kReadError, c, Cleanup::kRelease);
    case RecordStatus::kNoMemory:
      failOnUnit(kNoVirtualMemory, c, Cleanup::kRelease);
    case RecordStatus::kTooLong:
      break;
  }
  failOnUnit(kRecordTooLong, c, Cleanup::kRelease);
}

void LineInput(std::int32_t unit, NameField& field) {
  UnitConnection& c = unitForStatement(unit);
  Record record;
  if (!readRecord(c, record)) failOnUnit(kEndOfFileDuringRead, c, Cleanup::kRelease);
  field = makeNameField(std::string_view(record.data, record.size));
}

}  // namespace lagsf
