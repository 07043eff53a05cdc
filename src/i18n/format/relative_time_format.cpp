// The day patterns come from the locale's "fields" data with ICU's own locale fallback;
// the number and its plural category come from the cached decimal formatter, so written
// digits (1.0, 007) reach both the text and the category. A value too long for ICU to
// read exactly takes its category from exact selection instead.
#include "i18n/format/relative_time_format.h"

#include <unicode/resbund.h>
#include <unicode/simpleformatter.h>

#include "i18n/format/plural_selection.h"
#include "i18n/format/profile_lookup.h"
#include "i18n/locale_internal.h"

namespace nuvra::i18n {
namespace {

namespace nf = icu::number;

// The keyword order is shared by the bundle lookup and by relative_day_patterns[d][i], and OTHER
// must stay the index of "other", since both the loader and the formatter fall back to it.
constexpr const char* PLURAL_KEYWORDS[6] = {"zero", "one", "two", "few", "many", "other"};
constexpr size_t OTHER = 5;

// Only the first five keywords are compared. Any other keyword, "other" itself or an unknown one,
// maps to OTHER; for example, "few" gives 3.
size_t plural_index(const icu::UnicodeString& keyword) {
  for (size_t i = 0; i < OTHER; ++i)
    if (keyword == icu::UnicodeString(PLURAL_KEYWORDS[i], -1, US_INV)) return i;
  return OTHER;
}

// Fills the locale's day patterns; ICU's error name when the data lacks the "other" ones.
Result<void, std::string> load_day_patterns(CachedLocale& locale) {
  // Patterns load once per cached locale. The flag is set only after both directions succeed, so a
  // failed load is tried again on the next call.
  if (locale.relative_days_loaded) return {};
  UErrorCode status = U_ZERO_ERROR;
  // ICU calls do nothing once status holds a failure, so a failure anywhere along this chain
  // reaches the single check below.
  icu::ResourceBundle bundle(nullptr, locale.locale, status);
  icu::ResourceBundle relative =
      bundle.getWithFallback("fields", status).getWithFallback("day", status).getWithFallback("relativeTime", status);
  if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
  const char* directions[2] = {"future", "past"};
  for (size_t d = 0; d < 2; ++d) {
    icu::ResourceBundle patterns = relative.getWithFallback(directions[d], status);
    if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
    for (size_t i = 0; i < 6; ++i) {
      // Each category gets its own status, so a category the locale lacks (English has no "few")
      // leaves an empty pattern instead of failing the whole load.
      UErrorCode item_status = U_ZERO_ERROR;
      icu::UnicodeString text = patterns.getWithFallback(PLURAL_KEYWORDS[i], item_status).getString(item_status);
      locale.relative_day_patterns[d][i] = U_SUCCESS(item_status) ? text : icu::UnicodeString();
    }
    // Only "other" is required, because formatting falls back to it for any empty category.
    if (locale.relative_day_patterns[d][OTHER].isEmpty()) return unexpected(std::string("U_MISSING_RESOURCE_ERROR"));
  }
  locale.relative_days_loaded = true;
  return {};
}

}  // namespace

I18nResult<std::string> format_relative_time_with_profile(NumberFormatterCache& cache,
                                                          const ProfileMap<RelativeTimeProfile>& profiles,
                                                          std::string_view locale, std::string_view profile,
                                                          std::string_view value, std::string_view unit) {
  // The profile is only checked for existence; its contents are not read.
  NUVRA_TRY_VOID(find_relative_time_profile(profiles, profile));
  if (unit != "day")
    return unexpected(make_i18n_error("I18N_RELATIVE_TIME_UNIT", "relative-time profile " + quote_text(profile) +
                                                                     " requires unit 'day'; got " + quote_text(unit)));
  NUVRA_TRY(CachedLocale * cached, cache.locale(locale));
  auto decimal = parse_exact_decimal(value);
  if (!decimal) return unexpected(number_value_error(value, decimal.error()));
  // The sign is read before it is cleared, so "-0" still selects the past patterns. The formatter
  // and the plural rules then see the unsigned value.
  const bool past = decimal->sign == DecimalSign::Minus;
  decimal->sign = DecimalSign::None;

  auto data_error = [&](std::string_view failure) { return format_data_error("relative_time", profile, failure); };
  auto formatter = cache.formatter(*cached, shape_of(*decimal, NumberStyle::Decimal));
  if (!formatter) return unexpected(data_error(formatter.error()));
  auto rules = cardinal_rules(*cached);
  if (!rules) return unexpected(data_error(rules.error()));
  if (auto loaded = load_day_patterns(*cached); !loaded) return unexpected(data_error(loaded.error()));

  UErrorCode status = U_ZERO_ERROR;
  // formatDecimal takes the number as decimal text, so no digit passes through a double.
  nf::FormattedNumber number = (*formatter)->formatDecimal(scientific_text(*decimal), status);
  icu::UnicodeString digits = number.toString(status);
  if (auto restored = restore_written_zeros(number, *decimal, cached->locale, digits); !restored)
    return unexpected(data_error(restored.error()));
  icu::UnicodeString keyword;
  // Short values are selected on the formatted number, so the category reads the same operands as
  // the printed digits. Long values go through exact selection on the rendered text, and the UTF-8
  // keyword is converted back.
  if (is_plural_exact(*decimal)) {
    keyword = (*rules)->select(number, status);
  } else {
    auto selected = select_plural(**rules, render_decimal(*decimal));
    if (!selected) return unexpected(data_error(selected.error()));
    keyword = icu::UnicodeString::fromUTF8(*selected);
  }
  // One check covers the formatting and an ICU select, because status passes through both.
  if (U_FAILURE(status)) return unexpected(data_error(u_errorName(status)));
  const auto& patterns = cached->relative_day_patterns[past ? 1 : 0];
  // A category whose pattern is empty in this locale falls back to "other".
  size_t category = plural_index(keyword);
  if (patterns[category].isEmpty()) category = OTHER;
  // Some categories are written without the number (Arabic "one"); zero to one argument.
  icu::SimpleFormatter pattern(patterns[category], 0, 1, status);
  icu::UnicodeString text;
  // The digits fill argument 0; a pattern without a placeholder leaves them out.
  pattern.format(digits, text, status);
  if (U_FAILURE(status)) return unexpected(data_error(u_errorName(status)));
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace nuvra::i18n
