// Percent and currency formatting over the shared cache and exact decimals.
#include "i18n/format/percent_currency_format.h"

#include <algorithm>
#include <iterator>

#include "i18n/format/number_parser_data.h"
#include "i18n/format/profile_lookup.h"
#include "i18n/locale_internal.h"

namespace nuvra::i18n {
namespace {

// The three letters of a code plus the literal's terminating null; the lookup reads only the first
// three bytes.
struct FractionEntry {
  char code[4];
  // Bits 0-3 digits, 4-7 rounding, 8-11 cash digits, 12-15 cash rounding; a cash nibble of
  // 15 is absent, a cash-rounding nibble of 14 stands for 50.
  uint16_t packed;
};

// From the fractions data of CLDR's supplemental currency data; sorted by code.
constexpr FractionEntry FRACTIONS[] = {
    {"ADP", 0xFF00}, {"AFN", 0xFF00}, {"ALL", 0xFF00}, {"AMD", 0x0002}, {"BHD", 0xFF03}, {"BIF", 0xFF00},
    {"BYR", 0xFF00}, {"CAD", 0x5F02}, {"CHF", 0x5F02}, {"CLF", 0xFF04}, {"CLP", 0xFF00}, {"COP", 0xFF00},
    {"CRC", 0x0002}, {"CZK", 0x0002}, {"DJF", 0xFF00}, {"DKK", 0xEF02}, {"ESP", 0xFF00}, {"GNF", 0xFF00},
    {"GYD", 0x0002}, {"HUF", 0x5F00}, {"IDR", 0xFF00}, {"IQD", 0xFF00}, {"IRR", 0xFF00}, {"ISK", 0xFF00},
    {"ITL", 0xFF00}, {"JOD", 0xFF03}, {"JPY", 0xFF00}, {"KMF", 0xFF00}, {"KPW", 0xFF00}, {"KRW", 0xFF00},
    {"KWD", 0xFF03}, {"LAK", 0xFF00}, {"LBP", 0xFF00}, {"LUF", 0xFF00}, {"LYD", 0xFF03}, {"MGA", 0xFF00},
    {"MGF", 0xFF00}, {"MMK", 0xFF00}, {"MNT", 0x0002}, {"MRO", 0xFF00}, {"MUR", 0x0002}, {"NOK", 0x0002},
    {"OMR", 0xFF03}, {"PKR", 0xFF00}, {"PYG", 0xFF00}, {"RSD", 0x0002}, {"RWF", 0xFF00}, {"SEK", 0x0002},
    {"SLL", 0xFF00}, {"SOS", 0xFF00}, {"STD", 0xFF00}, {"SYP", 0xFF00}, {"TMM", 0xFF00}, {"TND", 0xFF03},
    {"TRL", 0xFF00}, {"TWD", 0x0002}, {"TZS", 0x0002}, {"UGX", 0xFF00}, {"UYI", 0xFF00}, {"UYW", 0xFF04},
    {"UZS", 0x0002}, {"VEF", 0x0002}, {"VND", 0xFF00}, {"VUV", 0xFF00}, {"XAF", 0xFF00}, {"XOF", 0xFF00},
    {"XPF", 0xFF00}, {"YER", 0xFF00}, {"ZMK", 0xFF00}, {"ZWD", 0xFF00},
};
// The count is fixed here. The binary search in fraction_info_for_currency also needs the entries
// in ascending code order.
static_assert(std::size(FRACTIONS) == 70);

// Example: 0xE152 gives 2 digits, rounding 5, cash digits 1 and cash rounding 50. A cash-digits
// nibble of 15 leaves cash_digits empty.
CurrencyFractionInfo unpack(uint16_t packed) {
  CurrencyFractionInfo info;
  info.digits = packed & 0xF;
  info.rounding = (packed >> 4) & 0xF;
  uint8_t cash_digits = (packed >> 8) & 0xF, cash_rounding = (packed >> 12) & 0xF;
  if (cash_digits != 15) info.cash_digits = cash_digits;
  if (cash_rounding != 15) info.cash_rounding = cash_rounding == 14 ? 50 : cash_rounding;
  return info;
}

}  // namespace

// A binary search on the three-letter keys. A code of any other length never equals a key, so it
// gets nullopt.
std::optional<CurrencyFractionInfo> fraction_info_for_currency(std::string_view code) {
  auto it = std::lower_bound(std::begin(FRACTIONS), std::end(FRACTIONS), code,
                             [](const FractionEntry& e, std::string_view c) { return std::string_view(e.code, 3) < c; });
  if (it == std::end(FRACTIONS) || std::string_view(it->code, 3) != code) return std::nullopt;
  return unpack(it->packed);
}

bool is_currency_code(std::string_view code) {
  return code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool shift_percent(ExactDecimal& value) {
  // A non-zero value whose highest position would pass the limit is refused. A zero one is reset
  // to a single integer position, since moving its point changes nothing.
  if (value.upper + 2 > DECIMAL_MAX_MAGNITUDE) {
    if (!is_zero(value)) return false;
    value.upper = 0;
    value.lower = 0;
    return true;
  }
  // Example: 0.25 has lower -2 and magnitude -1; it becomes lower 0, magnitude 1 and upper 1,
  // written 25. For 0.005, lower -3 becomes -1, written 0.5.
  value.lower = static_cast<int16_t>(std::min(value.lower + 2, 0));
  // A zero value has no magnitude to move; only its fraction width changes.
  if (!is_zero(value)) {
    value.magnitude = static_cast<int16_t>(value.magnitude + 2);
    value.upper = std::max(value.upper, value.magnitude);
  }
  return true;
}

I18nResult<std::string> format_percent_with_profile(NumberFormatterCache& cache,
                                                    const ProfileMap<PercentProfile>& profiles,
                                                    std::string_view locale, std::string_view profile,
                                                    std::string_view value) {
  // Only the profile's existence is checked; its contents are not used here.
  NUVRA_TRY_VOID(find_percent_profile(profiles, profile));
  NUVRA_TRY(CachedLocale * cached, cache.locale(locale));
  // The data is needed only for its numbering system at the end, but a failed load still fails the
  // whole call before the value is read.
  NUVRA_TRY(NumberParserData numbers, load_number_parser_data(cache, *cached, profile));
  auto decimal = parse_exact_decimal(value);
  if (!decimal) return unexpected(number_value_error(value, decimal.error()));
  if (!shift_percent(*decimal))
    return unexpected(make_i18n_error("I18N_PERCENT_VALUE", "percent ratio is too large to multiply by 100"));
  NUVRA_TRY(std::string text,
            format_exact_decimal(cache, *cached, *decimal, NumberStyle::Percent, {}, "percent", profile));
  // Applies the same '%' swap that load_percent_parser_data applies to its samples, so the percent
  // parser accepts this output.
  return percent_sign_for_numbering_system(std::move(text), numbers.numbering_system);
}

I18nResult<std::string> format_currency_with_profile(NumberFormatterCache& cache,
                                                     const ProfileMap<EmptyProfile>& profiles,
                                                     std::string_view locale, std::string_view profile,
                                                     std::string_view value, std::string_view currency) {
  NUVRA_TRY_VOID(find_currency_profile(profiles, profile));
  // The code's shape is checked before the locale is loaded, so a bad code fails even when the
  // locale would also fail.
  if (!is_currency_code(currency))
    return unexpected(make_i18n_error("I18N_CURRENCY_CODE",
                                      "currency code must be exactly three uppercase ASCII letters; got " +
                                          quote_text(currency)));
  NUVRA_TRY(CachedLocale * cached, cache.locale(locale));
  auto decimal = parse_exact_decimal(value);
  if (!decimal) return unexpected(number_value_error(value, decimal.error()));
  // A code that is not in the table gets the defaults: 2 fraction digits and no increment.
  CurrencyFractionInfo info = fraction_info_for_currency(currency).value_or(CurrencyFractionInfo{});
  // A non-zero increment is refused before any rounding, so such a value is never written with
  // digit rounding alone.
  if (info.rounding != 0)
    return unexpected(make_i18n_error("I18N_CURRENCY_ROUNDING_UNRATIFIED",
                                      "currency " + quote_text(currency) + " requires rounding increment " +
                                          std::to_string(info.rounding) + ", which is not checked yet"));
  // A carry past the highest position cannot be written; the value's own limit says so.
  if (!round_to_fraction_digits(*decimal, info.digits))
    return unexpected(number_value_error(value, DecimalParseError::Limit));
  // The value now has exactly info.digits fraction digits before the currency formatter writes it.
  return format_exact_decimal(cache, *cached, *decimal, NumberStyle::Currency, currency, "currency", profile);
}

}  // namespace nuvra::i18n
