// Conversion of list value input. See list_convert.h.
//
// Must never: call a library conversion (strtod, strtof, from_chars), round
// digits after the 27th significant one, or let an intermediate step be
// contracted or carried in wider precision.
#include "textio/list_convert.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "textio/power_table.h"

namespace lagsf {

static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559,
              "list input needs IEEE binary64 and binary32");
static_assert(FLT_EVAL_METHOD == 0,
              "list input needs double arithmetic without wider intermediates");

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr std::int64_t kExponentCap =
    1'000'000'000'000LL;  // far beyond any decision, far from overflow

// A number token read as digits times a power of ten.
struct Decimal {
  bool negative = false;
  std::string_view significand;      // digits with at most one point
  std::size_t firstSignificant = 0;  // index in significand of the first non-zero digit
  std::int64_t n = 0;                // significant digits
  std::int64_t f = 0;                // digits after the point
  std::int64_t x = 0;                // written exponent
  std::int64_t magnitude() const { return x - f + n; }  // 10^(k-1) <= |number| < 10^k
};

Decimal readDecimal(const NumberSpans& spans) {
  Decimal d;
  d.negative = spans.negative;
  d.significand = spans.significand;
  // The counts follow from where the point and the first non-zero digit
  // stand; only the leading zeros are looked at one by one.
  const std::string_view s = spans.significand;
  const std::size_t point = s.find('.');
  if (point != std::string_view::npos) d.f = static_cast<std::int64_t>(s.size() - point - 1);
  std::size_t first = 0;
  while (first < s.size() && (s[first] == '0' || s[first] == '.'))
    ++first;
  if (first < s.size()) {
    d.firstSignificant = first;
    const bool pointAfter = point != std::string_view::npos && point > first;
    d.n = static_cast<std::int64_t>(s.size() - first) - (pointAfter ? 1 : 0);
  }
  for (char c : spans.exponentDigits) {
    d.x = std::min<std::int64_t>(d.x * 10 + (c - '0'), kExponentCap);
  }
  if (spans.exponentNegative) d.x = -d.x;
  return d;
}

// The double nearest to 10^e for the table's range.
double tablePower(std::int64_t e) {
  return detail::kPowersOfTen[e - detail::kMinTablePower];
}

// The fixed double-precision value of a decimal with n >= 1 and a magnitude
// that keeps the power of ten within -72 .. 38: P x M, each step rounded.
double fixedDoubleValue(const Decimal& d) {
  const std::int64_t kept = std::min<std::int64_t>(d.n, 27);
  // M: the first `kept` significant digits, nine at a time. Digits after the
  // 27th are dropped, not rounded.
  double m = 0.0;
  std::int64_t taken = 0;
  std::size_t i = d.firstSignificant;
  while (taken < kept) {
    std::uint32_t group = 0;
    int length = 0;
    while (length < 9 && taken < kept) {
      char c = d.significand[i++];
      if (c == '.') continue;
      group = group * 10 + static_cast<std::uint32_t>(c - '0');
      ++length;
      ++taken;
    }
    if (taken == length) {
      m = static_cast<double>(group);
    } else {
      m = m * tablePower(length);
      m = m + static_cast<double>(group);
    }
  }
  const std::int64_t e = d.x - d.f + std::max<std::int64_t>(d.n - 27, 0);
  double p;
  if (e >= -46) {
    p = tablePower(e);
  } else {
    // Below the table: the product of two table powers, itself rounded.
    const bool deep = -e > 66;
    const std::int64_t s = deep ? 85 : 66;
    p = tablePower(e + s) * (deep ? detail::kTenToMinus85 : detail::kTenToMinus66);
  }
  return p * m;
}

// Compares the significant digits with the 309 digits of 2^1024 - 2^970 (the
// decimal has magnitude 309): true when the number is at least that.
bool reachesDoubleOverflow(const Decimal& d) {
  const char* limit = detail::kDoubleOverflowDigits;
  const std::size_t limitLength = std::strlen(limit);
  std::size_t j = 0;
  for (std::size_t i = d.firstSignificant; i < d.significand.size(); ++i) {
    char c = d.significand[i];
    if (c == '.') continue;
    char l = j < limitLength ? limit[j] : '0';
    if (c != l) return c > l;
    ++j;
  }
  // Every digit given matches; the number is at least the limit only when the
  // limit has nothing but zeros left.
  for (; j < limitLength; ++j) {
    if (limit[j] != '0') return false;
  }
  return true;
}

ConvertError integerFormValue(std::string_view text, std::int32_t& value) {
  bool negative = false;
  std::size_t i = 0;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!isDigit(text[i])) return ConvertError::kMisplacedSign;
    // Capped just past the range, so that any number of digits is accepted.
    magnitude = std::min<std::int64_t>(magnitude * 10 + (text[i] - '0'), 1LL << 32);
  }
  const std::int64_t signedValue = negative ? -magnitude : magnitude;
  if (signedValue < std::numeric_limits<std::int32_t>::min() ||
      signedValue > std::numeric_limits<std::int32_t>::max()) {
    return ConvertError::kIntegerRange;
  }
  value = static_cast<std::int32_t>(signedValue);
  return ConvertError::kNone;
}

}  // namespace

ConvertError convertRepeatCount(const NumberToken& token, std::int32_t& count) {
  if (!token.integerForm) return ConvertError::kNotAnInteger;
  return integerFormValue(token.text, count);
}

ConvertError convertToInteger(const NumberToken& token, std::int32_t& value) {
  if (token.integerForm) return integerFormValue(token.text, value);
  if (!token.spans.wellFormed) return ConvertError::kBadArrangement;
  const Decimal d = readDecimal(token.spans);
  const std::int64_t k = d.magnitude();
  if (d.n == 0 || k <= 0) {
    value = 0;  // below 1 in magnitude: truncates to zero
    return ConvertError::kNone;
  }
  if (k > 309 || (k == 309 && reachesDoubleOverflow(d))) return ConvertError::kOverflow;
  if (k >= 20) {
    value = 0;  // 2^63 or more: the invalid conversion's low 32 bits
    return ConvertError::kNone;
  }
  const double v = fixedDoubleValue(d);
  if (v >= 0x1p63) {
    value = 0;
    return ConvertError::kNone;
  }
  std::int64_t whole = static_cast<std::int64_t>(v);
  if (d.negative) whole = -whole;
  value = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
  return ConvertError::kNone;
}

ConvertError convertToReal(const NumberToken& token, float& value) {
  if (!token.spans.wellFormed) return ConvertError::kBadArrangement;
  const Decimal d = readDecimal(token.spans);
  const std::int64_t k = d.magnitude();
  float magnitude;
  if (d.n == 0 || k < -45) {
    magnitude = 0.0f;
  } else if (k > 39) {
    return ConvertError::kOverflow;
  } else {
    const double v = fixedDoubleValue(d);
    if (v > 0x1.fffffefffffffp+127) {
      // Above the largest double that still rounds to a finite single value.
      return ConvertError::kOverflow;
    } else if (v >= 0x1.ffffffp-127) {
      magnitude = static_cast<float>(v);  // the normal range: to nearest, ties to even
    } else if (v > 0x1p-150) {
      // Subnormal range: the nearest multiple of 2^-149, halfway cases away from zero.
      magnitude = static_cast<float>(std::round(v * 0x1p149) * 0x1p-149);
    } else {
      magnitude = 0.0f;
    }
  }
  value = d.negative ? -magnitude : magnitude;
  return ConvertError::kNone;
}

}  // namespace lagsf
