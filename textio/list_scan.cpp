// Scanning of list value input. See list_scan.h.
//
// Must never: read outside the record it is given, convert a number, or copy
// text; a token is examined where it stands.
#include "textio/list_scan.h"

namespace lagsf {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isSign(char c) {
  return c == '+' || c == '-';
}
bool isExponentLetter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}
bool isLogicalLetter(char c) {
  return c == 'T' || c == 't' || c == 'F' || c == 'f';
}

bool endsNumber(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')' || c == '*';
}
bool endsLogical(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')';
}

// The character checks, left to right; the first fault wins.
ScanError checkCharacters(std::string_view text) {
  bool anyDigit = false;
  bool digitSinceAnchor = false;  // a digit since the start or the last sign
  bool signAwaitingDigit = false;
  bool sawPoint = false;
  bool sawExponentLetter = false;
  for (char c : text) {
    if (isDigit(c)) {
      anyDigit = true;
      digitSinceAnchor = true;
      signAwaitingDigit = false;
    } else if (isSign(c)) {
      if (signAwaitingDigit) return ScanError::kSignAfterSign;
      signAwaitingDigit = true;
      digitSinceAnchor = false;
    } else if (c == '.') {
      if (sawPoint) return ScanError::kSecondPoint;
      sawPoint = true;
    } else if (isExponentLetter(c)) {
      if (sawExponentLetter || !digitSinceAnchor) return ScanError::kMisplacedExponent;
      sawExponentLetter = true;
    } else {
      return ScanError::kBadCharacter;
    }
  }
  if (signAwaitingDigit) return ScanError::kSignWithoutDigit;
  if (!anyDigit) return ScanError::kNoDigit;
  return ScanError::kNone;
}

std::size_t skipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && isDigit(text[i]))
    ++i;
  return i;
}

// Splits a token that passed the character checks by the real syntax.
NumberSpans splitNumber(std::string_view text) {
  NumberSpans spans;
  std::size_t i = 0;
  if (i < text.size() && isSign(text[i])) {
    spans.negative = text[i] == '-';
    ++i;
  }
  const std::size_t significandStart = i;
  bool point = false;
  bool digit = false;
  while (i < text.size() && (isDigit(text[i]) || (text[i] == '.' && !point))) {
    if (text[i] == '.')
      point = true;
    else
      digit = true;
    ++i;
  }
  spans.significand = text.substr(significandStart, i - significandStart);
  if (!digit) return spans;  // ".+5": a significand without a digit
  if (i == text.size()) {
    spans.wellFormed = true;
    return spans;
  }
  if (isExponentLetter(text[i])) {
    spans.hasExponent = true;
    ++i;
    bool signed_ = false;
    if (i < text.size() && isSign(text[i])) {
      spans.exponentNegative = text[i] == '-';
      signed_ = true;
      ++i;
    }
    std::size_t digitsStart = i;
    i = skipDigits(text, i);
    spans.exponentDigits = text.substr(digitsStart, i - digitsStart);
    // A letter that ends the token stands for exponent 0; a sign needs digits.
    if (signed_ && spans.exponentDigits.empty()) return spans;
  } else if (isSign(text[i])) {
    spans.hasExponent = true;
    spans.exponentNegative = text[i] == '-';
    ++i;
    std::size_t digitsStart = i;
    i = skipDigits(text, i);
    spans.exponentDigits = text.substr(digitsStart, i - digitsStart);
    if (spans.exponentDigits.empty()) return spans;
  } else {
    return spans;
  }
  spans.wellFormed = i == text.size();
  return spans;
}

}  // namespace

ValueClass classifyValue(std::string_view record, std::size_t position) {
  const char c = record[position];
  switch (c) {
    case ',':
      return ValueClass::kNull;
    case '/':
      return ValueClass::kSlash;
    case '\'':
    case '"':
      return ValueClass::kQuoted;
    case '(':
      return ValueClass::kPairOpen;
    case ')':
      return ValueClass::kPairClose;
    default:
      break;
  }
  if (isLogicalLetter(c)) return ValueClass::kLogical;
  if (c == '.' && position + 1 < record.size() && isLogicalLetter(record[position + 1])) {
    return ValueClass::kLogical;
  }
  return ValueClass::kNumber;
}

namespace {

// The shape nearly every series value has: an optional sign, then digits
// with at most one point, ended where a number token ends. Such a token
// passes every character check and is its own significand, so it is scanned
// in one pass; anything else takes the general path below.
bool scanPlainDecimal(std::string_view record, std::size_t position, NumberToken& token) {
  std::size_t i = position;
  bool negative = false;
  if (i < record.size() && isSign(record[i])) {
    negative = record[i] == '-';
    ++i;
  }
  const std::size_t significandStart = i;
  bool point = false;
  bool digit = false;
  for (; i < record.size(); ++i) {
    const char c = record[i];
    if (isDigit(c)) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digit || (i < record.size() && !endsNumber(record[i]))) return false;
  token = NumberToken{};
  token.text = record.substr(position, i - position);
  token.end = i;
  token.repeatCount = i < record.size() && record[i] == '*';
  token.integerForm = !point;
  token.spans.negative = negative;
  token.spans.significand = record.substr(significandStart, i - significandStart);
  token.spans.wellFormed = true;
  return true;
}

}  // namespace

ScanError scanNumber(std::string_view record, std::size_t position, NumberToken& token) {
  if (scanPlainDecimal(record, position, token)) return ScanError::kNone;
  std::size_t end = position;
  while (end < record.size() && !endsNumber(record[end]))
    ++end;
  std::string_view text = record.substr(position, end - position);
  if (ScanError error = checkCharacters(text); error != ScanError::kNone) return error;
  token = NumberToken{};
  token.text = text;
  token.end = end;
  token.repeatCount = end < record.size() && record[end] == '*';
  token.integerForm = text.find_first_of(".EeDdQq") == std::string_view::npos;
  token.spans = splitNumber(text);
  return ScanError::kNone;
}

std::size_t logicalTokenEnd(std::string_view record, std::size_t position) {
  while (position < record.size() && !endsLogical(record[position]))
    ++position;
  return position;
}

bool logicalIsTrue(std::string_view record, std::size_t position) {
  char c = record[position];
  if (c == '.' && position + 1 < record.size()) c = record[position + 1];
  return c == 'T' || c == 't';
}

std::size_t scanPairTail(std::string_view record, std::size_t i) {
  constexpr std::size_t kNo = std::string_view::npos;
  if (i >= record.size() || record[i] != ',') return kNo;
  ++i;
  if (i < record.size() && isSign(record[i])) ++i;
  std::size_t digits = skipDigits(record, i);
  if (digits == i) return kNo;
  i = digits;
  if (i < record.size() && record[i] == '.') i = skipDigits(record, i + 1);
  if (i < record.size() && isExponentLetter(record[i])) {
    std::size_t exponent = skipDigits(record, i + 1);
    if (exponent == i + 1) return kNo;
    i = exponent;
  }
  if (i >= record.size() || record[i] != ')') return kNo;
  return i + 1;
}

}  // namespace lagsf
