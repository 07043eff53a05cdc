// The exact decimal behind every number argument and every parsed number: a sign, the
// significant digits with the power of ten of the first one, and the displayed range
// (upper..lower magnitude), so written leading and trailing zeros survive (007, 1.50).
// Magnitudes are signed 16-bit: a text holds at most 32768 integer and 32768 fraction
// digits, and a shift that pushes a bound out of that range turns the value into zero.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.h"

namespace nuvra::i18n {

enum class DecimalSign : uint8_t { None, Minus, Plus };

struct ExactDecimal {
  DecimalSign sign = DecimalSign::None;
  // Significant digits as ASCII '0'..'9', most significant first, without leading or
  // trailing '0'; empty for zero.
  std::string digits;
  int16_t magnitude = 0;  // power of ten of digits[0]; 0 when digits is empty
  int16_t upper = 0;      // highest displayed position, never below 0
  int16_t lower = 0;      // lowest displayed position, never above 0
  bool operator==(const ExactDecimal&) const = default;
};

inline constexpr int32_t DECIMAL_MAX_MAGNITUDE = 32767;
inline constexpr int32_t DECIMAL_MIN_MAGNITUDE = -32768;

enum class DecimalParseError : uint8_t { Syntax, Limit };

// "Failed to parse the input string" or "Magnitude or number of digits exceeded".
std::string_view decimal_parse_error_text(DecimalParseError error);

// Parses the number-argument grammar: optional '-' or '+'; ASCII digits with at most one
// '.', which may come first but not last; optionally 'e'/'E', an optional '-' and digits.
// No white space or grouping. More than 32768 digits before or after the point, an exponent
// beyond +-32767, or an exponent that shifts significant digits out of range is a Limit
// failure; anything else off the grammar a Syntax failure. Linear in the text.
Result<ExactDecimal, DecimalParseError> parse_exact_decimal(std::string_view text);

// True when no significant digit is left (any sign, any displayed range).
bool is_zero(const ExactDecimal& value);

// Multiplies by 10^k: every digit moves up k positions. For k > 0 the upper bound grows by
// k and the lower one becomes min(lower + k, 0); for k < 0 the lower bound falls by k and
// the upper one becomes max(upper + k, 0). When the bound moving away from zero would leave
// the 16-bit range, the value becomes zero (no digits, bounds 0, sign kept).
void multiply_pow10(ExactDecimal& value, int16_t k);

// Rounds half away from zero so that no digit lies below 10^-fraction_digits, then displays
// exactly `fraction_digits` fraction positions (padding with zeros). A carry may raise the
// upper bound (9.995 -> 10.00). False, with the value unchanged, when the carry would need
// a position above 32767. fraction_digits <= 32768.
bool round_to_fraction_digits(ExactDecimal& value, uint16_t fraction_digits);

// "-" for a minus sign, then one character per position from upper down to lower, with '.'
// before position -1; '0' where no significant digit stands. A plus sign is not written.
std::string render_decimal(const ExactDecimal& value);

// Scientific text for a decimal-number reader: "-"? digits "E" exponent of the last digit,
// or "0" / "-0" for zero. Short whatever the displayed range.
std::string scientific_text(const ExactDecimal& value);

}  // namespace nuvra::i18n
