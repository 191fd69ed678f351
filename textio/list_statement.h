// The logic of one list input statement, apart from the unit it reads and
// from the end of the run: it takes records from a supplier and gives an
// outcome (a value stored, a null value, a slash, end of file, or the error
// number that the statement fails with). ListInput (list_input.h) is a thin
// wrapper that supplies a unit's records and reports a failure; tests and the
// fuzz target drive this core directly.
//
// Must never: end the process, or read a record after the one in which its
// value (or, for a parenthesised pair of a real target, the pair) ends.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/units.h"

namespace lagsf {

struct SuppliedRecord {
  enum class Kind { kRecord, kEndOfFile, kFailure };
  Kind kind = Kind::kEndOfFile;
  std::string_view text;    // kRecord: valid until the next call of the supplier
  std::uint16_t error = 0;  // kFailure: the error number (22, 39)
};

class RecordSupplier {
 public:
  virtual ~RecordSupplier() = default;
  virtual SuppliedRecord next() = 0;
};

struct ListOutcome {
  enum class Kind {
    kValue,      // the target was written
    kNull,       // a null value: target unchanged
    kSlash,      // a slash: target unchanged
    kEndOfFile,  // no value before the end of the input: target unchanged
    kError       // the statement fails with `error` (22, 39, 59, 64)
  };
  Kind kind = Kind::kEndOfFile;
  std::uint16_t error = 0;
};

// One statement for an integer or a real target. The target is written only
// for kValue.
ListOutcome listStatement(RecordSupplier& records, std::int32_t& target);
ListOutcome listStatement(RecordSupplier& records, float& target);

// The records of a connected unit, through fetchRecord: a read failure is
// kFailure 39 (with the platform's error left in the connection's
// platformReason for the reason line), a buffer that cannot grow kFailure 22.
class UnitRecords : public RecordSupplier {
 public:
  explicit UnitRecords(UnitConnection& connection) : connection_(connection) {}
  SuppliedRecord next() override;

 private:
  UnitConnection& connection_;
};

}  // namespace lagsf
