// ICU's number formatter with a measure unit, one cached formatter per displayed shape.
#include "i18n/format/unit_format.h"

#include <unicode/measunit.h>

#include <algorithm>

#include "i18n/format/profile_lookup.h"
#include "i18n/locale_internal.h"

namespace nuvra::i18n {

bool is_unit_identifier(std::string_view unit) {
  return !unit.empty() && std::all_of(unit.begin(), unit.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

I18nResult<std::string> format_unit_with_profile(NumberFormatterCache& cache, const ProfileMap<UnitProfile>& profiles,
                                                 std::string_view locale, std::string_view profile,
                                                 std::string_view value, std::string_view unit) {
  NUVRA_TRY(const UnitProfile* found, find_unit_profile(profiles, profile));
  if (!is_unit_identifier(unit))
    return unexpected(make_i18n_error(
        "I18N_UNIT_ID", "unit ID " + quote_text(unit) + " must use lowercase ASCII letters, digits, and '-'"));
  NUVRA_TRY(CachedLocale * cached, cache.locale(locale));
  auto decimal = parse_exact_decimal(value);
  if (!decimal) return unexpected(number_value_error(value, decimal.error()));

  // A unit ICU has no type for is one it would compose from parts, not one with patterns
  // of its own.
  UErrorCode status = U_ZERO_ERROR;
  icu::MeasureUnit measure = icu::MeasureUnit::forIdentifier(std::string(unit), status);
  if (U_FAILURE(status)) return unexpected(format_data_error("unit", profile, u_errorName(status)));
  if (*measure.getType() == '\0')
    return unexpected(format_data_error("unit", profile, "no display patterns for unit " + quote_text(unit)));

  NumberShape shape = shape_of(*decimal, NumberStyle::Unit);
  shape.unit = std::string(unit);
  shape.unit_width = static_cast<uint8_t>(found->width == UnitWidth::Long    ? UNUM_UNIT_WIDTH_FULL_NAME
                                          : found->width == UnitWidth::Short ? UNUM_UNIT_WIDTH_SHORT
                                                                             : UNUM_UNIT_WIDTH_NARROW);
  auto formatter = cache.formatter(*cached, shape);
  if (!formatter) return unexpected(format_data_error("unit", profile, formatter.error()));
  icu::number::FormattedNumber formatted = (*formatter)->formatDecimal(scientific_text(*decimal), status);
  icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return unexpected(format_data_error("unit", profile, u_errorName(status)));
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace nuvra::i18n
