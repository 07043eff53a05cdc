// Reduction of long values for plural selection, the check that a rule set reads no more
// than the reduction keeps, and selection through ICU on values it reads exactly.
//
// Why the reduction keeps every category. Write the fraction as L leading zeros, a core
// from its first to its last non-zero digit, and z trailing zeros: v = L + |core| + z,
// w = L + |core|, f = core * 10^z, t = core. Each part is cut only when it is long:
//   integer  I >= 10^7 becomes 10^6 + I mod 10^6: the same modulo every 10^k, k <= 6, and
//            like I above every constant below 10^6;
//   core     longer than 4 digits becomes 10^3 + core mod 10^3 (it still ends in a
//            non-zero digit): t and f keep their residues modulo 10^k, k <= 3, and stay at
//            or above 10^3;
//   z        above 4 becomes 4: f mod 10^k stays 0 for k <= 3 and f stays above 10^3;
//   L        above 3 becomes 3.
// A cut part leaves v (and w when it is L or the core) above 3 on both sides, so every
// comparison with a constant up to 3 agrees. n is integral exactly when the fraction is
// all zeros, on both sides, and its integer part behaves as i does. The result has at
// most 7 + 7 significant digits, which ICU's doubles hold: n stays off every integer, and
// i and f are exact.
#include "i18n/format/plural_selection.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace nuvra::i18n {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether `digits` (ASCII, a constant of the rules) is 10^k for some k <= max_k.
bool is_power_of_ten(std::string_view digits, size_t max_k) {
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  return !digits.empty() && digits[0] == '1' && digits.size() <= max_k + 1 &&
         digits.find_first_not_of('0', 1) == std::string_view::npos;
}

// Whether `digits` is below 10^k.
bool is_below_power_of_ten(std::string_view digits, size_t k) {
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  return digits.size() <= k;
}

// Whether the constant `digits`, a modulus when `modulus` is set, keeps the relation of
// `operand` that holds it within what a reduced value keeps.
bool constant_fits(char operand, bool modulus, std::string_view digits) {
  switch (operand) {
    case 'n':
    case 'i':
      return modulus ? is_power_of_ten(digits, PLURAL_KEPT_INTEGER_DIGITS)
                     : is_below_power_of_ten(digits, PLURAL_KEPT_INTEGER_DIGITS);
    case 'f':
    case 't':
      return modulus ? is_power_of_ten(digits, PLURAL_KEPT_FRACTION_DIGITS)
                     : is_below_power_of_ten(digits, PLURAL_KEPT_FRACTION_DIGITS);
    case 'v':
    case 'w': {
      if (modulus) return false;
      digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
      return digits.empty() ||
             (digits.size() == 1 && static_cast<size_t>(digits[0] - '0') <= PLURAL_KEPT_FRACTION_DIGITS);
    }
    case 'c':
    case 'e':
      return true;
    default:
      return false;  // a constant before any operand
  }
}

// The category of a value ICU reads exactly: unsigned-or-signed decimal text of at most
// PLURAL_EXACT_DIGITS significant digits.
Result<std::string, std::string> select_exact(const icu::PluralRules& rules, std::string_view value) {
  size_t dot = value.find('.');
  size_t fraction_digits = dot == std::string_view::npos ? 0 : value.size() - dot - 1;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString category;
  // Integers exact in a double take the cheap path; their operands are the same.
  size_t digits = value.size() - (value[0] == '-' ? 1 : 0);
  if (fraction_digits == 0 && digits <= PLURAL_EXACT_DIGITS) {
    category = rules.select(static_cast<double>(std::stoll(std::string(value))));
  } else {
    // The formatter keeps every written fraction digit, so v and f are as written.
    int32_t f = static_cast<int32_t>(fraction_digits);
    icu::StringPiece digits_text(value.data(), static_cast<int32_t>(value.size()));
    icu::number::FormattedNumber formatted = icu::number::NumberFormatter::withLocale(icu::Locale::getRoot())
                                                 .precision(icu::number::Precision::minMaxFraction(f, f))
                                                 .formatDecimal(digits_text, status);
    if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
    category = rules.select(formatted, status);
    if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
  }
  std::string out;
  category.toUTF8String(out);
  return out;
}

// The integer digits (leading zeros dropped) and the fraction digits (every one) of an
// unsigned decimal text; both point into it.
struct UnsignedDigits {
  std::string_view integer, fraction;
};

UnsignedDigits split_unsigned(std::string_view value) {
  size_t dot = value.find('.');
  std::string_view integer = value.substr(0, dot);
  integer.remove_prefix(std::min(integer.find_first_not_of('0'), integer.size()));
  return {integer, dot == std::string_view::npos ? std::string_view() : value.substr(dot + 1)};
}

}  // namespace

bool plural_rules_fit_reduction(const icu::PluralRules& rules) {
  std::string text;
  rules.getRules().toUTF8String(text);
  // A token scan is enough: every constant follows the operand of its relation, and a
  // modulus follows "mod" or "%". Keywords and connectives are words of two letters or
  // more; a one-letter word is an operand.
  char operand = 0;
  bool modulus = false;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '@') {  // samples run to the end of the rule
      while (i < text.size() && text[i] != ';') ++i;
    } else if (is_digit(c)) {
      size_t start = i;
      while (i < text.size() && is_digit(text[i])) ++i;
      if (i < text.size() && text[i] == '.' && (i + 1 == text.size() || text[i + 1] != '.')) return false;
      if (!constant_fits(operand, modulus, std::string_view(text).substr(start, i - start))) return false;
      modulus = false;
    } else if (is_letter(c)) {
      size_t start = i;
      while (i < text.size() && (is_letter(text[i]) || is_digit(text[i]) || text[i] == '_')) ++i;
      std::string_view word = std::string_view(text).substr(start, i - start);
      if (word == "mod") {
        modulus = true;
      } else if (word.size() == 1) {
        if (std::string_view("nivwftce").find(c) == std::string_view::npos) return false;
        operand = c;
      }
    } else {
      if (c == '%') modulus = true;
      ++i;
    }
  }
  return true;
}

bool is_plural_exact(const ExactDecimal& value) {
  int32_t integer_digits = value.digits.empty() ? 0 : std::max(value.magnitude + 1, 0);
  return static_cast<size_t>(integer_digits) + static_cast<size_t>(-value.lower) <= PLURAL_EXACT_DIGITS;
}

std::string reduce_plural_value(std::string_view integer, std::string_view fraction) {
  constexpr size_t KEPT_INTEGER = PLURAL_KEPT_INTEGER_DIGITS;
  constexpr size_t KEPT_FRACTION = PLURAL_KEPT_FRACTION_DIGITS;
  integer.remove_prefix(std::min(integer.find_first_not_of('0'), integer.size()));
  std::string out;
  if (integer.empty()) {
    out = "0";
  } else if (integer.size() <= KEPT_INTEGER + 1) {
    out = integer;
  } else {
    out = "1";
    out += integer.substr(integer.size() - KEPT_INTEGER);
  }
  if (fraction.empty()) return out;
  out += '.';
  size_t first = fraction.find_first_not_of('0');
  if (first == std::string_view::npos) {
    out.append(std::min(fraction.size(), KEPT_FRACTION + 1), '0');
    return out;
  }
  size_t last = fraction.find_last_not_of('0');
  std::string_view core = fraction.substr(first, last - first + 1);
  out.append(std::min(first, KEPT_FRACTION), '0');
  if (core.size() <= KEPT_FRACTION + 1) {
    out += core;
  } else {
    out += '1';
    out += core.substr(core.size() - KEPT_FRACTION);
  }
  out.append(std::min(fraction.size() - 1 - last, KEPT_FRACTION + 1), '0');
  return out;
}

Result<std::string, std::string> reduce_for_rules(const icu::PluralRules& rules, std::string_view value) {
  if (!plural_rules_fit_reduction(rules))
    return unexpected(std::string("the plural rules read more digits of a long value than can be kept"));
  const UnsignedDigits parts = split_unsigned(value);
  return reduce_plural_value(parts.integer, parts.fraction);
}

Result<std::string, std::string> select_plural(const icu::PluralRules& rules, std::string_view value) {
  std::string_view digits = value.substr(!value.empty() && value[0] == '-' ? 1 : 0);
  const UnsignedDigits parts = split_unsigned(digits);
  if (parts.integer.size() + parts.fraction.size() <= PLURAL_EXACT_DIGITS) return select_exact(rules, value);
  auto reduced = reduce_for_rules(rules, digits);
  if (!reduced) return unexpected(std::move(reduced).error());
  return select_exact(rules, *reduced);
}

}  // namespace nuvra::i18n
