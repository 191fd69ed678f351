// The list input statement core and the records of a unit. See
// list_statement.h.
//
// Must never: copy a number or a logical value out of its record, store into
// the target before the statement is sure of its value, or end the run (the
// ListInput wrapper in list_input.cpp is the one place that reports).
#include "textio/list_statement.h"

#include <string_view>
#include <type_traits>

#include "textio/list_convert.h"
#include "textio/list_scan.h"
#include "textio/messages.h"
#include "textio/record_input.h"

namespace lagsf {

namespace {

// The longest quoted string the token buffer holds.
constexpr std::size_t kQuotedCapacity = 2049;

ListOutcome outcome(ListOutcome::Kind kind) {
  return ListOutcome{kind, 0};
}
ListOutcome failure(std::uint16_t number) {
  return ListOutcome{ListOutcome::Kind::kError, number};
}

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// The statement's place in its input: the current record and a position in it.
class Cursor {
 public:
  explicit Cursor(RecordSupplier& records) : records_(records) {}

  // Takes the next record. Returns kValue when there is one (the position is
  // then at its start), otherwise end of file or the failure.
  ListOutcome advance() {
    SuppliedRecord got = records_.next();
    switch (got.kind) {
      case SuppliedRecord::Kind::kRecord:
        record_ = got.text;
        position_ = 0;
        return outcome(ListOutcome::Kind::kValue);
      case SuppliedRecord::Kind::kEndOfFile:
        return outcome(ListOutcome::Kind::kEndOfFile);
      case SuppliedRecord::Kind::kFailure:
        break;
    }
    return failure(got.error);
  }

  // Passes over blanks and tabs, and over records when the current one is
  // used up, up to the next other character. kValue when there is one.
  ListOutcome skipBlanks() {
    for (;;) {
      while (position_ < record_.size() && isBlank(record_[position_]))
        ++position_;
      if (position_ < record_.size()) return outcome(ListOutcome::Kind::kValue);
      if (ListOutcome got = advance(); got.kind != ListOutcome::Kind::kValue) return got;
    }
  }

  std::string_view record() const { return record_; }
  std::size_t position() const { return position_; }
  void moveTo(std::size_t position) { position_ = position; }
  bool atEndOfRecord() const { return position_ >= record_.size(); }
  char current() const { return record_[position_]; }

 private:
  RecordSupplier& records_;
  std::string_view record_;
  std::size_t position_ = 0;
};

// A quoted string, from its opening mark, across records when it is not
// closed in the one it starts in. It never gives a numeric target a value: 64
// once it is closed, 59 as soon as it outgrows the token buffer. When the
// input ends inside it the statement still fails with 64: the string is no
// value, and a silent end of file would pass off a broken file as a short one.
ListOutcome quotedString(Cursor& cursor) {
  const char mark = cursor.current();
  std::size_t position = cursor.position() + 1;
  std::size_t length = 0;
  for (;;) {
    std::string_view record = cursor.record();
    while (position < record.size()) {
      char c = record[position++];
      if (c == mark) {
        // Two marks in a row stand for one mark; a single one closes. A mark
        // at the end of a record closes: the next record is not looked at.
        if (position < record.size() && record[position] == mark) {
          ++position;
        } else {
          return failure(kInputConversionError);
        }
      }
      if (length == kQuotedCapacity) return failure(kListSyntaxError);
      ++length;  // the characters themselves are never needed by a numeric target
    }
    ListOutcome got = cursor.advance();
    if (got.kind == ListOutcome::Kind::kEndOfFile) return failure(kInputConversionError);
    if (got.kind != ListOutcome::Kind::kValue) return got;
    position = 0;
  }
}

void storeLogical(std::int32_t& target, bool truth) {
  target = truth ? -1 : 0;
}
void storeLogical(float& target, bool truth) {
  target = truth ? -1.0f : 0.0f;
}

ConvertError convert(const NumberToken& token, std::int32_t& value) {
  return convertToInteger(token, value);
}
ConvertError convert(const NumberToken& token, float& value) {
  return convertToReal(token, value);
}

// After the first number of a pair for a real target: blanks, tabs and record
// ends, then ",", a plain number and ")" in one piece. 59 for anything else,
// the end of the input included.
ListOutcome pairTail(Cursor& cursor) {
  ListOutcome got = cursor.skipBlanks();
  if (got.kind == ListOutcome::Kind::kEndOfFile) return failure(kListSyntaxError);
  if (got.kind != ListOutcome::Kind::kValue) return got;
  if (scanPairTail(cursor.record(), cursor.position()) == std::string_view::npos) {
    return failure(kListSyntaxError);
  }
  return outcome(ListOutcome::Kind::kValue);
}

template <typename Target>
ListOutcome statement(RecordSupplier& records, Target& target) {
  Cursor cursor(records);
  if (ListOutcome got = cursor.advance(); got.kind != ListOutcome::Kind::kValue) return got;
  if (ListOutcome got = cursor.skipBlanks(); got.kind != ListOutcome::Kind::kValue) return got;
  bool inPair = false;
  // Each turn classifies the character at the cursor; a repeat count and an
  // opening parenthesis move the cursor on and classify afresh.
  for (;;) {
    switch (classifyValue(cursor.record(), cursor.position())) {
      case ValueClass::kNull:
        return outcome(ListOutcome::Kind::kNull);
      case ValueClass::kSlash:
        return outcome(ListOutcome::Kind::kSlash);
      case ValueClass::kQuoted:
        return quotedString(cursor);
      case ValueClass::kPairClose:
        return failure(kListSyntaxError);
      case ValueClass::kPairOpen: {
        if (inPair) return failure(kListSyntaxError);
        inPair = true;
        cursor.moveTo(cursor.position() + 1);
        if (ListOutcome got = cursor.skipBlanks(); got.kind != ListOutcome::Kind::kValue)
          return got;
        continue;
      }
      case ValueClass::kLogical:
        storeLogical(target, logicalIsTrue(cursor.record(), cursor.position()));
        return outcome(ListOutcome::Kind::kValue);
      case ValueClass::kNumber:
        break;
    }
    NumberToken token;
    if (scanNumber(cursor.record(), cursor.position(), token) != ScanError::kNone) {
      return failure(kListSyntaxError);
    }
    if (token.repeatCount) {
      // "r*value": the count has no further effect, one statement takes one value.
      std::int32_t count = 0;
      if (convertRepeatCount(token, count) != ConvertError::kNone) {
        return failure(kInputConversionError);
      }
      cursor.moveTo(token.end + 1);
      if (cursor.atEndOfRecord() || isBlank(cursor.current()) || cursor.current() == ',') {
        return outcome(ListOutcome::Kind::kNull);
      }
      continue;
    }
    Target value{};
    if (convert(token, value) != ConvertError::kNone) return failure(kInputConversionError);
    if constexpr (std::is_same_v<Target, float>) {
      if (inPair) {
        cursor.moveTo(token.end);
        if (ListOutcome got = pairTail(cursor); got.kind != ListOutcome::Kind::kValue) return got;
      }
    }
    target = value;
    return outcome(ListOutcome::Kind::kValue);
  }
}

}  // namespace

SuppliedRecord UnitRecords::next() {
  Record record;
  int error = 0;
  SuppliedRecord supplied;
  switch (fetchRecord(connection_, record, error)) {
    case RecordStatus::kRecord:
      supplied.kind = SuppliedRecord::Kind::kRecord;
      supplied.text = std::string_view(record.data, record.size);
      break;
    case RecordStatus::kEndOfFile:
      supplied.kind = SuppliedRecord::Kind::kEndOfFile;
      break;
    case RecordStatus::kReadFailed:
      connection_.platformReason = static_cast<std::uint32_t>(error);
      supplied.kind = SuppliedRecord::Kind::kFailure;
      supplied.error = kReadError;
      break;
    case RecordStatus::kTooLong:
      supplied.kind = SuppliedRecord::Kind::kFailure;
      supplied.error = kRecordTooLong;
      break;
    case RecordStatus::kNoMemory:
      supplied.kind = SuppliedRecord::Kind::kFailure;
      supplied.error = kNoVirtualMemory;
      break;
  }
  return supplied;
}

ListOutcome listStatement(RecordSupplier& records, std::int32_t& target) {
  return statement(records, target);
}
ListOutcome listStatement(RecordSupplier& records, float& target) {
  return statement(records, target);
}

}  // namespace lagsf
