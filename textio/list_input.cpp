// List value input on a unit: the statement core (list_statement.cpp) over
// the unit's records, and the report that ends the run when it fails. See
// list_input.h.
#include "textio/list_input.h"

#include "textio/list_statement.h"
#include "textio/reports.h"

namespace lagsf {

namespace {

template <typename Target>
IoStatus listInputOnUnit(std::int32_t unit, Target& target, bool returnEndOfFile) {
  UnitConnection& c = unitForStatement(unit);
  UnitRecords records(c);
  ListOutcome got = listStatement(records, target);
  switch (got.kind) {
    case ListOutcome::Kind::kValue:
    case ListOutcome::Kind::kNull:
    case ListOutcome::Kind::kSlash:
      return 0;
    case ListOutcome::Kind::kEndOfFile:
      if (returnEndOfFile) return -1;
      // A pipe whose writer went away shows its reason before the report.
      if (c.source.endReason != 0)
        c.platformReason = static_cast<std::uint32_t>(c.source.endReason);
      failOnUnit(kEndOfFileDuringRead, c, Cleanup::kRelease);
    case ListOutcome::Kind::kError:
      break;
  }
  failOnUnit(got.error, c, Cleanup::kRelease);
}

}  // namespace

IoStatus ListInput(std::int32_t unit, std::int32_t& target, bool returnEndOfFile) {
  return listInputOnUnit(unit, target, returnEndOfFile);
}
IoStatus ListInput(std::int32_t unit, float& target, bool returnEndOfFile) {
  return listInputOnUnit(unit, target, returnEndOfFile);
}

}  // namespace lagsf
