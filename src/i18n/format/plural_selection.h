// Exact CLDR plural categories of decimals of any length. ICU reads a value's operands
// through 64-bit integers and doubles, which hold about 15 digits, so it answers wrongly
// for longer values. The rules themselves only compare operands with small constants, in
// ranges and modulo powers of ten; a long value is therefore replaced by a short one that
// agrees with it on everything such rules read, and ICU selects on that.
#pragma once

#include <unicode/plurrule.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "i18n/format/exact_decimal.h"
#include "util/result.h"

namespace nuvra::i18n {

// ICU reads every operand exactly when a value's significant integer digits and visible
// fraction digits number at most this many together.
inline constexpr size_t PLURAL_EXACT_DIGITS = 15;

// What a reduced value keeps. The integer part modulo 10^6, above every constant the
// rules compare i or n with; the fraction's digits as a number (f, and t without trailing
// zeros) modulo 10^3, above every constant f or t is compared with; the counts of
// visible fraction digits (v, and w without trailing zeros) beyond 3.
inline constexpr size_t PLURAL_KEPT_INTEGER_DIGITS = 6;
inline constexpr size_t PLURAL_KEPT_FRACTION_DIGITS = 3;

// Whether every relation of `rules` reads only what a reduced value keeps: i and n modulo
// 10^k with k <= 6 and against constants below 10^6; f and t modulo 10^k with k <= 3 and
// against constants below 10^3; v and w without a modulus and against constants up to 3;
// c and e anything (both are 0 for a plain decimal). Another operand, a decimal constant
// or a modulus that is no such power of ten does not fit.
bool plural_rules_fit_reduction(const icu::PluralRules& rules);

// Whether ICU reads every operand of `value` exactly (PLURAL_EXACT_DIGITS).
bool is_plural_exact(const ExactDecimal& value);

// The short unsigned decimal, "I" or "I.F", whose operands agree with those of the
// unsigned decimal `integer`.`fraction` under every rule set that fits the reduction.
// `integer` holds ASCII digits and may be empty or start with zeros; `fraction` holds
// every visible fraction digit, trailing zeros included (empty: no fraction). The result
// has at most 7 integer digits and 11 fraction digits; a value that needs no reduction
// comes back unchanged but for leading zeros. Linear in the input.
//   12345678901234567890.000012345000000 -> 1567890.00013450000
//   (the integer's last 6 digits after a 1; leading fraction zeros cut to 3, the
//   fraction's significant digits to a 1 and their last 3, trailing zeros to 4)
std::string reduce_plural_value(std::string_view integer, std::string_view fraction);

// The reduce_plural_value of the unsigned decimal text `value` ("I" or "I.F", leading
// zeros allowed): a short value with the category of `value` under `rules`. Fails, with the
// reason, when `rules` do not fit the reduction.
Result<std::string, std::string> reduce_for_rules(const icu::PluralRules& rules, std::string_view value);

// The category keyword ("zero", "one", "two", "few", "many", "other") of the decimal text
// `value` (an optional '-', ASCII digits, optionally '.' and digits; every fraction digit
// is visible, so 1.0 has one) under `rules`, read exactly whatever its length. Fails, with
// the reason, when the value is too long for ICU and the rules do not fit the reduction,
// or when ICU fails.
Result<std::string, std::string> select_plural(const icu::PluralRules& rules, std::string_view value);

}  // namespace nuvra::i18n
