// Exact decimals: one scan validates the grammar and counts digits, a second slices out
// the significant digits; shifts only move the magnitude and clamp the bounds.
#include "i18n/format/exact_decimal.h"

#include <algorithm>

namespace nuvra::i18n {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Clears the digits and both bounds but leaves the sign, so a value shifted out of range reads as
// a signed zero with nothing displayed past position 0.
void set_zero(ExactDecimal& value) {
  value.digits.clear();
  value.magnitude = 0;
  value.upper = 0;
  value.lower = 0;
}

}  // namespace

std::string_view decimal_parse_error_text(DecimalParseError error) {
  return error == DecimalParseError::Syntax ? "Failed to parse the input string"
                                            : "Magnitude or number of digits exceeded";
}

Result<ExactDecimal, DecimalParseError> parse_exact_decimal(std::string_view text) {
  const size_t n = text.size();
  size_t i = 0;
  ExactDecimal out;
  // A '+' is recorded as Plus only so the sign survives; render_decimal never writes it.
  if (i < n && (text[i] == '-' || text[i] == '+')) {
    out.sign = text[i] == '-' ? DecimalSign::Minus : DecimalSign::Plus;
    ++i;
  }
  const size_t mantissa_start = i;
  size_t int_count = 0, frac_count = 0;
  bool has_point = false;
  // First scan: counts digits on each side of the point. A second '.' or any other character stops
  // it, and the exponent and end-of-text checks below decide whether that stop is legal.
  for (; i < n; ++i) {
    char c = text[i];
    if (is_digit(c)) {
      ++(has_point ? frac_count : int_count);
    } else if (c == '.' && !has_point) {
      has_point = true;
    } else {
      break;
    }
  }
  const size_t mantissa_end = i;
  // Rejects "", "-", "." and "1." but accepts ".5", where int_count is 0.
  if (int_count + frac_count == 0 || (has_point && frac_count == 0))
    return unexpected(DecimalParseError::Syntax);

  int32_t exponent = 0;
  bool exponent_too_large = false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = i < n && text[i] == '-';
    if (negative) ++i;
    size_t first = i;
    for (; i < n && is_digit(text[i]); ++i) {
      // Accumulation stops once past the limit, so the exponent stays at most 32767*10+9 and
      // cannot overflow however many digits follow.
      if (exponent <= DECIMAL_MAX_MAGNITUDE) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == first) return unexpected(DecimalParseError::Syntax);
    exponent_too_large = exponent > DECIMAL_MAX_MAGNITUDE;
    if (negative) exponent = -exponent;
  }
  // Also catches a stop in the mantissa scan, e.g. "1.2.3" stops at the second '.' and fails here.
  if (i != n) return unexpected(DecimalParseError::Syntax);
  // Limits are checked only after the whole grammar, so a syntax error wins over a limit error.
  if (int_count > 32768 || frac_count > 32768 || exponent_too_large)
    return unexpected(DecimalParseError::Limit);

  // upper is the power of the first integer digit; ".5" gets 0 so a leading zero is displayed.
  // "1.50" gives upper 0, lower -2.
  out.upper = static_cast<int16_t>(int_count == 0 ? 0 : int_count - 1);
  out.lower = static_cast<int16_t>(-static_cast<int32_t>(frac_count));
  // Significant digits: from the first non-zero digit to the last one, point skipped.
  int32_t position = static_cast<int32_t>(int_count) - 1;
  // position is the power of ten of text[k]. For "007.50" it runs 2, 1, 0, -1, -2: the first
  // non-zero '7' sits at 0 and the last, '5', at -1, giving digits "75" and magnitude 0.
  int32_t first_magnitude = 0;
  size_t first = std::string_view::npos, last = 0;
  for (size_t k = mantissa_start; k < mantissa_end; ++k) {
    if (text[k] == '.') continue;
    if (text[k] != '0') {
      if (first == std::string_view::npos) {
        first = k;
        first_magnitude = position;
      }
      last = k;
    }
    --position;
  }
  if (first != std::string_view::npos) {
    out.digits.reserve(last - first + 1);
    for (size_t k = first; k <= last; ++k)
      if (text[k] != '.') out.digits += text[k];
    out.magnitude = static_cast<int16_t>(first_magnitude);
  }
  // A zero that overflows a bound becomes zero quietly; only lost significant digits make this a
  // Limit failure. For example "10e32767" pushes upper to 32768.
  if (exponent != 0) {
    bool had_digits = !out.digits.empty();
    multiply_pow10(out, static_cast<int16_t>(exponent));
    if (had_digits && out.digits.empty()) return unexpected(DecimalParseError::Limit);
  }
  return out;
}

bool is_zero(const ExactDecimal& value) { return value.digits.empty(); }

void multiply_pow10(ExactDecimal& value, int16_t k) {
  if (k > 0) {
    // Sums are taken in int32 so the range check sees the true value before narrowing to int16.
    int32_t upper = value.upper + k;
    if (upper > DECIMAL_MAX_MAGNITUDE) return set_zero(value);
    value.upper = static_cast<int16_t>(upper);
    // The lower bound moves toward 0, e.g. 1.50 times 10^1 shows "15.0".
    value.lower = static_cast<int16_t>(std::min(value.lower + k, 0));
  } else if (k < 0) {
    int32_t lower = value.lower + k;
    if (lower < DECIMAL_MIN_MAGNITUDE) return set_zero(value);
    value.lower = static_cast<int16_t>(lower);
    // E.g. 15.0 times 10^-3: upper becomes max(-2, 0) = 0 and lower -4, shown as "0.0150".
    value.upper = static_cast<int16_t>(std::max(value.upper + k, 0));
  }
  // Significant digits lie within the bounds, so their magnitude stays in range too.
  if (!value.digits.empty()) value.magnitude = static_cast<int16_t>(value.magnitude + k);
}

bool round_to_fraction_digits(ExactDecimal& value, uint16_t fraction_digits) {
  const int32_t p = -static_cast<int32_t>(fraction_digits);  // lowest kept position
  ExactDecimal out = value;
  const int32_t len = static_cast<int32_t>(out.digits.size());
  // Digits are dropped only when the last significant one, at magnitude - len + 1, lies below p;
  // otherwise only the displayed lower bound changes below.
  if (len > 0 && out.magnitude - len + 1 < p) {
    // Worked example: 9.995 (digits 9995, magnitude 0) at p = -2 keeps "999", looks at
    // the 5 at position -3, and carries to "1000" with magnitude 1.
    int32_t keep = out.magnitude - p + 1;
    // Only the first dropped digit decides and the sign is ignored, which gives half away from
    // zero.
    bool round_up = keep >= 0 && keep < len && out.digits[keep] >= '5';
    out.digits.resize(static_cast<size_t>(std::max(keep, 0)));
    if (round_up) {
      if (out.digits.empty()) {
        out.digits = "1";
        out.magnitude = static_cast<int16_t>(p);
      } else {
        int32_t j = static_cast<int32_t>(out.digits.size()) - 1;
        while (j >= 0 && out.digits[j] == '9') out.digits[j--] = '0';
        if (j >= 0) {
          ++out.digits[j];
        } else {
          // Returns before value is assigned, since out is a copy, so the caller's value is
          // unchanged.
          if (out.magnitude + 1 > DECIMAL_MAX_MAGNITUDE) return false;
          out.digits.insert(out.digits.begin(), '1');
          ++out.magnitude;
        }
      }
    }
    while (!out.digits.empty() && out.digits.back() == '0') out.digits.pop_back();
    if (out.digits.empty()) out.magnitude = 0;
    // A carry can raise magnitude past upper: 9.995 has upper 0 and gets magnitude 1, so upper
    // becomes 1.
    if (!out.digits.empty() && out.magnitude > out.upper) out.upper = out.magnitude;
  }
  out.lower = static_cast<int16_t>(p);
  value = std::move(out);
  return true;
}

std::string render_decimal(const ExactDecimal& value) {
  std::string out;
  out.reserve(static_cast<size_t>(value.upper - value.lower) + 3);
  if (value.sign == DecimalSign::Minus) out += '-';
  const int32_t len = static_cast<int32_t>(value.digits.size());
  // index maps a position to its digit: for digits "75" at magnitude 0 with bounds 2..-2, this
  // prints "007.50".
  for (int32_t m = value.upper; m >= value.lower; --m) {
    if (m == -1) out += '.';
    int32_t index = value.magnitude - m;
    out += (index >= 0 && index < len) ? value.digits[index] : '0';
  }
  return out;
}

std::string scientific_text(const ExactDecimal& value) {
  std::string out;
  if (value.sign == DecimalSign::Minus) out += '-';
  if (value.digits.empty()) return out += '0';
  out += value.digits;
  out += 'E';
  // The exponent of the last digit, e.g. digits "75" at magnitude 0 give "75E-1".
  out += std::to_string(value.magnitude - static_cast<int32_t>(value.digits.size()) + 1);
  return out;
}

}  // namespace nuvra::i18n
