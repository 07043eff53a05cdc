// Number formatting through ICU's number formatter, keeping every written digit position,
// the errors every formatting method shares, and the cache of parsed locales and ICU
// formatters that a catalog owns.
// One idea: ICU drops leading and trailing zeros of a decimal, so each displayed shape
// (integer width, fraction digits, explicit plus) gets its own formatter, built once per
// locale and style and kept in the cache.
#pragma once

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "i18n/format/exact_decimal.h"
#include "i18n/format/number_parser_data.h"
#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

// ---------------------------------------------------------------------------------------
// Errors shared by the formatting methods; each carries only a code and a message.

// I18N_FORMAT_LOCALE "invalid format locale {quoted locale}: {reason}".
I18nError format_locale_error(std::string_view locale, std::string_view reason);
// I18N_FORMAT_NUMBER_VALUE "invalid exact decimal {quoted value}: {parse error text}".
I18nError number_value_error(std::string_view value, DecimalParseError error);
// I18N_FORMAT_DATA "could not construct {kind} profile {quoted profile}: {failure}".
I18nError format_data_error(std::string_view kind, std::string_view profile, std::string_view failure);

// The locale step: the text parsed by our strict parser, then handed to ICU if ICU can hold
// it whole; a failure is I18N_FORMAT_LOCALE with the parser's text or check_icu_capacity's
// reason.
I18nResult<icu::Locale> load_format_locale(std::string_view text);

// ---------------------------------------------------------------------------------------
// The cache.

enum class NumberStyle : uint8_t { Decimal, Percent, Currency, Unit };

// One displayed shape of one style: the formatter that writes it.
struct NumberShape {
  NumberStyle style = NumberStyle::Decimal;
  char currency[3] = {0, 0, 0};  // ISO code for Currency, zeros otherwise
  bool explicit_plus = false;
  uint16_t integer_digits = 1;   // at least 1; capped at ICU's 999
  uint16_t fraction_digits = 0;  // exact up to 999; 1000 means "at least 999"
  uint8_t unit_width = 0;        // UNumberUnitWidth for Unit
  std::string unit;              // CLDR unit identifier for Unit, empty otherwise
  auto operator<=>(const NumberShape&) const = default;
};

// A locale the cache has parsed, with the formatters built for it. Owned by the cache.
struct CachedLocale {
  icu::Locale locale;
  std::map<NumberShape, std::unique_ptr<icu::number::LocalizedNumberFormatter>> formatters;
  std::unique_ptr<NumberParserData> number_data;     // set by load_number_parser_data
  std::unique_ptr<PercentParserData> percent_data;   // set by load_percent_parser_data
  // List formatters by (kind, length) enumerators; set by list formatting.
  std::map<std::pair<uint8_t, uint8_t>, std::unique_ptr<icu::ListFormatter>> list_formatters;
  std::unique_ptr<icu::PluralRules> cardinal_rules;  // set by the first call that needs them
  // Long day relative-time patterns, [past][zero, one, two, few, many, other]; an empty
  // text where the data has none. Valid once relative_days_loaded is set.
  std::array<std::array<icu::UnicodeString, 6>, 2> relative_day_patterns;
  bool relative_days_loaded = false;
};

// Parsed locales by their text, and their ICU formatters. Not thread-safe: its owner (a
// compiled catalog, used under the interpreter lock) serialises calls. Bounded, as no input
// may grow it without limit (a formatter holds about 10 KB): a new locale text past
// MAX_LOCALES drops the first locale in text order, a new shape past MAX_SHAPES the
// locale's first shape. A cache created for one call
// and dropped afterwards gives the stateless behaviour.
class NumberFormatterCache {
 public:
  static constexpr size_t MAX_LOCALES = 32;
  static constexpr size_t MAX_SHAPES = 16;

  // The locale step: the text parsed by our strict parser, then handed to ICU; a failure
  // is I18N_FORMAT_LOCALE with the parser's text. Only successes are kept. The pointer
  // stays valid until the next call on the cache.
  I18nResult<CachedLocale*> locale(std::string_view text);

  // The formatter for `shape` in `locale` (from locale()), built on first use; on an ICU
  // failure, ICU's error name and nothing kept. Valid until the next call on the cache.
  Result<const icu::number::LocalizedNumberFormatter*, std::string> formatter(CachedLocale& locale,
                                                                              const NumberShape& shape);

  size_t locale_count() const { return locales_.size(); }

 private:
  std::map<std::string, std::unique_ptr<CachedLocale>, std::less<>> locales_;
};

// The locale's cardinal plural rules, loaded on first use and kept in `locale`; on an ICU
// failure, ICU's error name and nothing kept.
Result<const icu::PluralRules*, std::string> cardinal_rules(CachedLocale& locale);

// The shape that displays every position of `value` in `style`.
NumberShape shape_of(const ExactDecimal& value, NumberStyle style, std::string_view currency = {});

// ICU writes at most 999 fraction digits past the last significant one and pads the
// integer part to at most 999 digits: the positions of `value` it left out go back into
// `text`, the text of `formatted`, as the zero digit of `locale`'s symbols, which the
// formatter used; fraction zeros at the end of the fraction, integer zeros at the top of
// the integer part, grouped as ICU grouped the digits below them. The number of UTF-16
// units added (0 unless `value` shows more than 999 digits on a side); on an ICU failure,
// ICU's error name.
Result<int32_t, std::string> restore_written_zeros(const icu::number::FormattedNumber& formatted,
                                                   const ExactDecimal& value, const icu::Locale& locale,
                                                   icu::UnicodeString& text);

// Formats `value` with its own shape in `style` (`currency` a checked three-letter code for
// Currency). On an ICU failure, I18N_FORMAT_DATA naming `kind` and `profile`.
I18nResult<std::string> format_exact_decimal(NumberFormatterCache& cache, CachedLocale& locale,
                                             const ExactDecimal& value, NumberStyle style,
                                             std::string_view currency, std::string_view kind,
                                             std::string_view profile);

// ---------------------------------------------------------------------------------------
// format_number and the run-time NUMBER function.

// In this order, the first failure ending the call: the number profile (unknown name),
// the locale, the value as an exact decimal, the formatter. Minus and plus signs are
// written with the locale's symbols; digits, grouping and separators are the locale's.
I18nResult<std::string> format_number_with_profile(NumberFormatterCache& cache,
                                                   const ProfileMap<NumberProfile>& profiles,
                                                   std::string_view locale, std::string_view profile,
                                                   std::string_view value);

}  // namespace nuvra::i18n
