// Locale step, shared error texts, the formatter cache and format_number.
#include "i18n/format/number_format.h"

#include <unicode/dcfmtsym.h>
#include <unicode/formattedvalue.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "i18n/format/profile_lookup.h"
#include "i18n/locale.h"
#include "i18n/locale_internal.h"

namespace nuvra::i18n {

namespace nf = icu::number;

// ICU's bound on minimum integer and fraction digits.
constexpr int32_t MAX_ICU_INTEGER_DIGITS = 999;
constexpr int32_t MAX_ICU_FRACTION_DIGITS = 999;

I18nError format_locale_error(std::string_view locale, std::string_view reason) {
  std::string message = "invalid format locale ";
  message += quote_text(locale);
  message += ": ";
  message += reason;
  return make_i18n_error("I18N_FORMAT_LOCALE", std::move(message));
}

I18nError number_value_error(std::string_view value, DecimalParseError error) {
  std::string message = "invalid exact decimal ";
  message += quote_text(value);
  message += ": ";
  message += decimal_parse_error_text(error);
  return make_i18n_error("I18N_FORMAT_NUMBER_VALUE", std::move(message));
}

I18nError format_data_error(std::string_view kind, std::string_view profile, std::string_view failure) {
  std::string message = "could not construct ";
  message += kind;
  message += " profile ";
  message += quote_text(profile);
  message += ": ";
  message += failure;
  return make_i18n_error("I18N_FORMAT_DATA", std::move(message));
}

namespace {

// Whether CLDR holds data for the locale or one of its parents other than root. Without
// any, ICU would serve it from the process's default locale, which the environment sets.
bool has_own_locale_data(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_open(nullptr, locale.getBaseName(), &status);
  bool own = U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING;
  ures_close(bundle);
  return own;
}

}  // namespace

I18nResult<icu::Locale> load_format_locale(std::string_view text) {
  auto parsed = parse_locale(text);
  if (!parsed) return unexpected(format_locale_error(text, locale_parse_error_text(parsed.error())));
  if (auto fits = check_icu_capacity(*parsed); !fits) return unexpected(format_locale_error(text, fits.error()));
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale icu_locale = icu::Locale::forLanguageTag(write_locale(*parsed), status);
  if (U_FAILURE(status) || icu_locale.isBogus())
    return unexpected(format_locale_error(text, u_errorName(status)));
  // A tag CLDR has no data for ("xx") formats with root data, keeping its keywords
  // ("-u-ca-buddhist"), so that no result depends on LANG or LC_ALL.
  if (!has_own_locale_data(icu_locale)) {
    const char* keywords = std::strchr(icu_locale.getName(), '@');
    icu_locale = icu::Locale::createFromName(keywords ? keywords : "");
    if (icu_locale.isBogus()) return unexpected(format_locale_error(text, "no locale data"));
  }
  return icu_locale;
}

I18nResult<CachedLocale*> NumberFormatterCache::locale(std::string_view text) {
  auto it = locales_.find(text);
  if (it != locales_.end()) return it->second.get();
  NUVRA_TRY(icu::Locale icu_locale, load_format_locale(text));
  if (locales_.size() >= MAX_LOCALES) locales_.erase(locales_.begin());
  auto slot = std::make_unique<CachedLocale>();
  slot->locale = std::move(icu_locale);
  CachedLocale* out = slot.get();
  locales_.emplace(std::string(text), std::move(slot));
  return out;
}

Result<const nf::LocalizedNumberFormatter*, std::string> NumberFormatterCache::formatter(
    CachedLocale& locale, const NumberShape& shape) {
  auto it = locale.formatters.find(shape);
  if (it != locale.formatters.end()) return it->second.get();

  UErrorCode status = U_ZERO_ERROR;
  // Threshold 1: ICU builds its formatting pipeline on the first call instead of the third,
  // and reports data failures there, before we keep the formatter.
  nf::LocalizedNumberFormatter built = nf::NumberFormatter::withLocale(locale.locale).threshold(1);
  switch (shape.style) {
    case NumberStyle::Decimal:
      break;
    case NumberStyle::Percent:
      built = std::move(built).unit(icu::NoUnit::percent());
      break;
    case NumberStyle::Currency: {
      const char16_t code[4] = {static_cast<char16_t>(shape.currency[0]), static_cast<char16_t>(shape.currency[1]),
                                static_cast<char16_t>(shape.currency[2]), 0};
      built = std::move(built).unit(icu::CurrencyUnit(code, status));
      break;
    }
    case NumberStyle::Unit:
      built = std::move(built)
                  .unit(icu::MeasureUnit::forIdentifier(shape.unit, status))
                  .unitWidth(static_cast<UNumberUnitWidth>(shape.unit_width));
      break;
  }
  built = std::move(built)
              .precision(shape.fraction_digits <= 999 ? nf::Precision::minMaxFraction(shape.fraction_digits,
                                                                                       shape.fraction_digits)
                                                      : nf::Precision::minFraction(999))
              .integerWidth(nf::IntegerWidth::zeroFillTo(shape.integer_digits))
              .sign(shape.explicit_plus ? UNUM_SIGN_ALWAYS : UNUM_SIGN_AUTO);
  if (U_SUCCESS(status)) {
    nf::FormattedNumber probe = built.formatInt(0, status);
    (void)probe;
  }
  if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
  if (locale.formatters.size() >= MAX_SHAPES) locale.formatters.erase(locale.formatters.begin());
  auto owned = std::make_unique<nf::LocalizedNumberFormatter>(std::move(built));
  const nf::LocalizedNumberFormatter* out = owned.get();
  locale.formatters.emplace(shape, std::move(owned));
  return out;
}

Result<const icu::PluralRules*, std::string> cardinal_rules(CachedLocale& locale) {
  if (!locale.cardinal_rules) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(locale.locale, UPLURAL_TYPE_CARDINAL, status));
    if (U_FAILURE(status) || !rules) return unexpected(std::string(u_errorName(status)));
    locale.cardinal_rules = std::move(rules);
  }
  return locale.cardinal_rules.get();
}

NumberShape shape_of(const ExactDecimal& value, NumberStyle style, std::string_view currency) {
  NumberShape shape;
  shape.style = style;
  if (style == NumberStyle::Currency && currency.size() == 3) std::copy_n(currency.data(), 3, shape.currency);
  shape.explicit_plus = value.sign == DecimalSign::Plus;
  // ICU pads to at most 999 positions; beyond that its own minimum (every significant
  // digit) applies, and restore_written_zeros writes the positions it left out.
  shape.integer_digits = static_cast<uint16_t>(std::min<int32_t>(value.upper + 1, 999));
  shape.fraction_digits = static_cast<uint16_t>(std::min<int32_t>(-value.lower, 1000));
  return shape;
}

namespace {

Result<icu::UnicodeString, std::string> zero_digit(const icu::Locale& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
  return symbols.getConstSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol);
}

Result<int32_t, std::string> restore_fraction_zeros(const nf::FormattedNumber& formatted, const ExactDecimal& value,
                                                    const icu::Locale& locale, icu::UnicodeString& text) {
  const int32_t wanted = -static_cast<int32_t>(value.lower);
  if (wanted <= MAX_ICU_FRACTION_DIGITS) return 0;
  UErrorCode status = U_ZERO_ERROR;
  icu::ConstrainedFieldPosition position;
  position.constrainField(UFIELD_CATEGORY_NUMBER, UNUM_FRACTION_FIELD);
  bool found = formatted.nextPosition(position, status);
  if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
  if (!found) return unexpected(std::string("no fraction digits in the formatted number"));
  const int32_t limit = position.getLimit();
  const int32_t missing = wanted - text.countChar32(position.getStart(), limit - position.getStart());
  if (missing <= 0) return 0;
  auto zero = zero_digit(locale);
  if (!zero) return unexpected(std::move(zero).error());
  icu::UnicodeString zeros;
  for (int32_t i = 0; i < missing; ++i) zeros.append(*zero);
  text.insert(limit, zeros);
  return zeros.length();
}

// ICU pads the integer part to at most 999 digits: the positions of `value` above them go
// back at the start of the integer part of `text`, the text of `formatted` (or that text
// with fraction zeros added after the integer part), as the locale's zero digit. They
// continue ICU's grouping upward: its top group is filled to the size of the full group
// below it, then the separator ICU wrote starts each further group of that size. The
// number of UTF-16 units added; on an ICU failure, ICU's error name.
Result<int32_t, std::string> restore_integer_zeros(const nf::FormattedNumber& formatted, const ExactDecimal& value,
                                                   const icu::Locale& locale, icu::UnicodeString& text) {
  const int32_t wanted = static_cast<int32_t>(value.upper) + 1;
  if (wanted <= MAX_ICU_INTEGER_DIGITS) return 0;
  UErrorCode status = U_ZERO_ERROR;
  icu::ConstrainedFieldPosition position;
  position.constrainCategory(UFIELD_CATEGORY_NUMBER);
  int32_t start = -1, limit = -1, separator_chars = 0;
  // The two leftmost grouping separators, as [start, limit).
  int32_t first[2] = {INT32_MAX, INT32_MAX}, second[2] = {INT32_MAX, INT32_MAX};
  while (formatted.nextPosition(position, status)) {
    const int32_t at = position.getStart(), end = position.getLimit();
    if (position.getField() == UNUM_INTEGER_FIELD) {
      start = at;
      limit = end;
    } else if (position.getField() == UNUM_GROUPING_SEPARATOR_FIELD) {
      separator_chars += text.countChar32(at, end - at);
      if (at < first[0]) {
        second[0] = first[0], second[1] = first[1];
        first[0] = at, first[1] = end;
      } else if (at < second[0]) {
        second[0] = at, second[1] = end;
      }
    }
  }
  if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
  // A unit pattern without the number (Arabic "one metre") has no digits to complete.
  if (start < 0) return 0;
  const int32_t missing = wanted - (text.countChar32(start, limit - start) - separator_chars);
  if (missing <= 0) return 0;
  auto zero = zero_digit(locale);
  if (!zero) return unexpected(std::move(zero).error());

  icu::UnicodeString zeros;
  auto append_zeros = [&](int32_t count) {
    for (int32_t i = 0; i < count; ++i) zeros.append(*zero);
  };
  // Without a full group below the top one (no grouping), the zeros join the top group.
  if (second[0] == INT32_MAX) {
    append_zeros(missing);
  } else {
    const icu::UnicodeString separator = text.tempSubString(first[0], first[1] - first[0]);
    const int32_t size = text.countChar32(first[1], second[0] - first[1]);
    const int32_t top = text.countChar32(start, first[0] - start);
    const int32_t fill = std::min(missing, std::max(size - top, 0));
    int32_t rest = missing - fill;
    if (rest > 0) {
      const int32_t head = rest % size == 0 ? size : rest % size;
      append_zeros(head);
      for (rest -= head; rest > 0; rest -= size) {
        zeros.append(separator);
        append_zeros(size);
      }
      zeros.append(separator);
    }
    append_zeros(fill);
  }
  text.insert(start, zeros);
  return zeros.length();
}

}  // namespace

Result<int32_t, std::string> restore_written_zeros(const nf::FormattedNumber& formatted, const ExactDecimal& value,
                                                   const icu::Locale& locale, icu::UnicodeString& text) {
  // The fraction first: its zeros go after the integer part, whose positions stay valid.
  auto fraction = restore_fraction_zeros(formatted, value, locale, text);
  if (!fraction) return fraction;
  auto integer = restore_integer_zeros(formatted, value, locale, text);
  if (!integer) return integer;
  return *fraction + *integer;
}

I18nResult<std::string> format_exact_decimal(NumberFormatterCache& cache, CachedLocale& locale,
                                             const ExactDecimal& value, NumberStyle style,
                                             std::string_view currency, std::string_view kind,
                                             std::string_view profile) {
  auto formatter = cache.formatter(locale, shape_of(value, style, currency));
  if (!formatter) return unexpected(format_data_error(kind, profile, formatter.error()));
  UErrorCode status = U_ZERO_ERROR;
  std::string digits = scientific_text(value);
  nf::FormattedNumber formatted = (*formatter)->formatDecimal(digits, status);
  icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return unexpected(format_data_error(kind, profile, u_errorName(status)));
  if (auto restored = restore_written_zeros(formatted, value, locale.locale, text); !restored)
    return unexpected(format_data_error(kind, profile, restored.error()));
  std::string out;
  text.toUTF8String(out);
  return out;
}

I18nResult<std::string> format_number_with_profile(NumberFormatterCache& cache,
                                                   const ProfileMap<NumberProfile>& profiles,
                                                   std::string_view locale, std::string_view profile,
                                                   std::string_view value) {
  NUVRA_TRY_VOID(find_number_profile(profiles, profile));
  NUVRA_TRY(CachedLocale * cached, cache.locale(locale));
  auto decimal = parse_exact_decimal(value);
  if (!decimal) return unexpected(number_value_error(value, decimal.error()));
  return format_exact_decimal(cache, *cached, *decimal, NumberStyle::Decimal, {}, "number", profile);
}

}  // namespace nuvra::i18n
