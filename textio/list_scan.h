// The scanning step of list value input: classifies the text at a position of
// a record and, for a number, checks its characters and splits it into spans.
//
// Scanning never converts and never reads beyond the record it is given; the
// statement (list_input.cpp) moves on to further records, and list_convert
// turns a scanned number into an integer or a real.
#pragma once

#include <cstddef>
#include <string_view>

namespace lagsf {

// What the first character after the blanks starts.
enum class ValueClass {
  kNull,       // a comma: no value
  kSlash,      // a slash: the statement's input ends, no value
  kQuoted,     // an apostrophe or a double quotation mark: a quoted string
  kPairOpen,   // an opening parenthesis
  kPairClose,  // a closing parenthesis where a value belongs
  kLogical,    // T, t, F, f, or a point followed by one of them
  kNumber      // anything else
};

// Classifies `record[position]`; the position must be inside the record.
ValueClass classifyValue(std::string_view record, std::size_t position);

// Why a number token is not a number. Each of these is a syntax error.
enum class ScanError {
  kNone,
  kBadCharacter,      // a character that no number holds (a letter other than an exponent letter, a
                      // quote, a control byte ...)
  kSignAfterSign,     // a sign follows another sign with no digit between them ("+-5", "1e+-5")
  kSignWithoutDigit,  // no digit anywhere after a sign ("5-", "2.5e+")
  kSecondPoint,       // a second point ("1.2.3")
  kMisplacedExponent,  // a second exponent letter, or one with no digit before it since the start
                       // or the last sign ("1e5e3", "e5", "1+e5")
  kNoDigit             // no digit at all (".")
};

// The parts of a number token, as the real syntax reads them: an optional
// sign, a significand of digits with at most one point, and an optional
// exponent (an exponent letter with an optional signed number, or a sign with
// digits). `wellFormed` is false when the token passes the character checks
// but is no such arrangement ("1+2+3", "1e5.3", "1+5e3"): a conversion error.
struct NumberSpans {
  bool negative = false;
  std::string_view significand;  // digits with at most one point, no sign
  bool hasExponent = false;
  bool exponentNegative = false;
  std::string_view exponentDigits;  // empty for a letter that ends the token ("2.5e")
  bool wellFormed = false;
};

struct NumberToken {
  std::string_view text;     // the token, without the character that ended it
  bool integerForm = false;  // no point and no exponent letter
  bool repeatCount = false;  // ended by an asterisk ("3*"): a repeat count
  std::size_t end = 0;  // position of the character that ended the token (or the record's size)
  NumberSpans spans;
};

// Scans the number token that starts at `position`: it runs up to the first
// blank, tab, comma, slash, closing parenthesis or asterisk, or the end of
// the record. Returns kNone and fills `token`, or the first fault found
// from left to right.
ScanError scanNumber(std::string_view record, std::size_t position, NumberToken& token);

// The end of a logical value's token that starts at `position`: the first
// blank, tab, comma, slash or closing parenthesis, or the record's size.
std::size_t logicalTokenEnd(std::string_view record, std::size_t position);

// True for a logical token that means true (its first letter, after a
// leading point, is T or t).
bool logicalIsTrue(std::string_view record, std::size_t position);

// The tail of a parenthesised pair after its first number, from the comma on:
// ",", an optional sign, a digit and more digits, optionally a point and
// digits, optionally an exponent letter with unsigned digits, and ")". Returns
// the position after the closing parenthesis, or std::string_view::npos when
// the text is no such tail.
std::size_t scanPairTail(std::string_view record, std::size_t position);

}  // namespace lagsf
