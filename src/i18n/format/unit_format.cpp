// ICU's number formatter with a measure unit, one cached formatter per displayed shape. A
// value too long for ICU's plural selection is written in the pattern of its exact
// category, borrowed from a short value of that category.
#include "i18n/format/unit_format.h"

#include <unicode/formattedvalue.h>
#include <unicode/measunit.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "i18n/format/plural_selection.h"
#include "i18n/format/profile_lookup.h"
#include "i18n/locale_internal.h"
#include "util/internal_error.h"

namespace nuvra::i18n {

bool is_unit_identifier(std::string_view unit) {
  return !unit.empty() && std::all_of(unit.begin(), unit.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

namespace {

// The span of the digits and their separators in a formatted value, [start, limit); empty
// at 0 when there are none.
std::pair<int32_t, int32_t> number_span(const icu::number::FormattedNumber& formatted, UErrorCode& status) {
  icu::ConstrainedFieldPosition position;
  position.constrainCategory(UFIELD_CATEGORY_NUMBER);
  int32_t start = INT32_MAX, limit = 0;
  while (formatted.nextPosition(position, status)) {
    switch (position.getField()) {
      case UNUM_INTEGER_FIELD:
      case UNUM_FRACTION_FIELD:
      case UNUM_DECIMAL_SEPARATOR_FIELD:
      case UNUM_GROUPING_SEPARATOR_FIELD:
        start = std::min(start, position.getStart());
        limit = std::max(limit, position.getLimit());
        break;
      default:
        break;
    }
  }
  return start < limit ? std::pair{start, limit} : std::pair{0, 0};
}

// The value written in the unit pattern of its exact category. ICU chooses the pattern by
// its own reading of the operands, which is wrong past PLURAL_EXACT_DIGITS, so the pattern
// comes from the reduced value (which ICU reads exactly and which has the same category)
// and the digits from the value itself written as a plain number. Some patterns have no
// number (Arabic "one" is the unit's name alone); they are returned as they are. On a
// failure, its description.
Result<icu::UnicodeString, std::string> with_exact_plural_pattern(NumberFormatterCache& cache, CachedLocale& locale,
                                                                  const ExactDecimal& value, const NumberShape& shape) {
  auto rules = cardinal_rules(locale);
  if (!rules) return unexpected(rules.error());
  ExactDecimal unsigned_value = value;
  unsigned_value.sign = DecimalSign::None;
  auto reduced_unsigned = reduce_for_rules(**rules, render_decimal(unsigned_value));
  if (!reduced_unsigned) return unexpected(std::move(reduced_unsigned).error());
  std::string reduced_text = std::move(*reduced_unsigned);
  if (value.sign != DecimalSign::None) reduced_text.insert(0, 1, value.sign == DecimalSign::Minus ? '-' : '+');
  auto reduced = parse_exact_decimal(reduced_text);
  ensure(reduced.ok(), "a reduced plural value is an exact decimal");
  NumberShape reduced_shape = shape_of(*reduced, NumberStyle::Unit);
  reduced_shape.unit = shape.unit;
  reduced_shape.unit_width = shape.unit_width;

  UErrorCode status = U_ZERO_ERROR;
  auto pattern_formatter = cache.formatter(locale, reduced_shape);
  if (!pattern_formatter) return unexpected(pattern_formatter.error());
  icu::number::FormattedNumber patterned = (*pattern_formatter)->formatDecimal(scientific_text(*reduced), status);
  icu::UnicodeString pattern_text = patterned.toString(status);
  auto [pattern_start, pattern_limit] = number_span(patterned, status);
  if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
  if (pattern_start == pattern_limit) return pattern_text;

  // Fetched after the pattern's formatter: the cache may drop a shape to make room.
  auto number_formatter = cache.formatter(locale, shape_of(value, NumberStyle::Decimal));
  if (!number_formatter) return unexpected(number_formatter.error());
  icu::number::FormattedNumber number = (*number_formatter)->formatDecimal(scientific_text(value), status);
  icu::UnicodeString number_text = number.toString(status);
  auto [start, limit] = number_span(number, status);
  if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
  icu::UnicodeString out = pattern_text.tempSubString(0, pattern_start);
  out.append(number_text, start, limit - start);
  out.append(pattern_text, pattern_limit, pattern_text.length() - pattern_limit);
  return out;
}

}  // namespace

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
  icu::UnicodeString text;
  if (is_plural_exact(*decimal)) {
    icu::number::FormattedNumber formatted = (*formatter)->formatDecimal(scientific_text(*decimal), status);
    text = formatted.toString(status);
    if (U_FAILURE(status)) return unexpected(format_data_error("unit", profile, u_errorName(status)));
  } else {
    auto patterned = with_exact_plural_pattern(cache, *cached, *decimal, shape);
    if (!patterned) return unexpected(format_data_error("unit", profile, patterned.error()));
    text = std::move(*patterned);
  }
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace nuvra::i18n
