// Percent and currency formatting. A percent ratio is shifted two places (0.25 -> 25,
// 0.005 -> 0.5) before ICU's percent formatter writes it; a currency amount is rounded
// half away from zero to its currency's fraction digits, padded to exactly that many, and
// written by ICU's currency formatter with the currency's standard symbol.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/format/exact_decimal.h"
#include "i18n/format/number_format.h"
#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

struct CurrencyFractionInfo {
  uint8_t digits = 2;    // fraction digits of amounts
  uint8_t rounding = 0;  // rounding increment in units of the last digit; 0: none
  std::optional<uint8_t> cash_digits;
  std::optional<uint8_t> cash_rounding;
  bool operator==(const CurrencyFractionInfo&) const = default;
};

// The entry of a built-in table of the currencies whose fractions differ from the default
// (2 digits, no increment); none for any other code.
std::optional<CurrencyFractionInfo> fraction_info_for_currency(std::string_view code);

// Exactly three bytes 'A'..'Z'.
bool is_currency_code(std::string_view code);

// Moves the decimal point two places right. Fraction positions shrink by two (never below
// none) and no leading zero is added: the integer width stays as written unless the digits
// need more. False when the highest position would pass 32767 for a non-zero value; a zero
// value then becomes plain zero.
bool shift_percent(ExactDecimal& value);

// Profile, locale, the number parser data (only its numbering system is used), the value,
// the shift (I18N_PERCENT_VALUE "percent ratio is too large to multiply by 100"), the
// percent formatter; '%' becomes U+066A for the "arab" and "arabext" numbering systems.
I18nResult<std::string> format_percent_with_profile(NumberFormatterCache& cache,
                                                    const ProfileMap<PercentProfile>& profiles,
                                                    std::string_view locale, std::string_view profile,
                                                    std::string_view value);

// Profile, currency code (I18N_CURRENCY_CODE), locale, value, fraction data (a non-zero
// increment is I18N_CURRENCY_ROUNDING_UNRATIFIED), rounding, the currency formatter.
I18nResult<std::string> format_currency_with_profile(NumberFormatterCache& cache,
                                                     const ProfileMap<EmptyProfile>& profiles,
                                                     std::string_view locale, std::string_view profile,
                                                     std::string_view value, std::string_view currency);

}  // namespace nuvra::i18n
