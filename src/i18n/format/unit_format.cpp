// ICU's number formatter with a measure unit, one cached formatter per displayed shape. A
// value too long for ICU's plural selection is written in the pattern of its exact
// category, borrowed from a short value of that category; a negative value whose
// category's pattern has no number, in the pattern of "other", borrowed the same way.
#include "i18n/format/unit_format.h"

#include <unicode/formattedvalue.h>
#include <unicode/measunit.h>

#include <algorithm>
#include <cstdint>
#include <tuple>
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

// `value` written in the unit pattern that ICU chooses for `pattern_value`, a value ICU
// reads exactly: `pattern_value` formatted with the unit, its digits replaced by those of
// `value` as ICU writes it with the unit. Both carry the same sign, which the pattern's text
// keeps. A pattern without a number (Arabic "one" is the unit's name alone) comes back as
// it is, with `has_number` cleared. `unit_writes_number` is false when the caller has seen
// ICU write `value` with the unit without a number. On a failure, its description.
Result<icu::UnicodeString, std::string> in_unit_pattern_of(NumberFormatterCache& cache, CachedLocale& locale,
                                                           const ExactDecimal& value, const NumberShape& shape,
                                                           const ExactDecimal& pattern_value, bool unit_writes_number,
                                                           bool& has_number) {
  NumberShape pattern_shape = shape_of(pattern_value, NumberStyle::Unit);
  pattern_shape.unit = shape.unit;
  pattern_shape.unit_width = shape.unit_width;

  UErrorCode status = U_ZERO_ERROR;
  auto pattern_formatter = cache.formatter(locale, pattern_shape);
  if (!pattern_formatter) return unexpected(pattern_formatter.error());
  icu::number::FormattedNumber patterned = (*pattern_formatter)->formatDecimal(scientific_text(pattern_value), status);
  icu::UnicodeString pattern_text = patterned.toString(status);
  auto [pattern_start, pattern_limit] = number_span(patterned, status);
  if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
  has_number = pattern_start != pattern_limit;
  if (!has_number) return pattern_text;

  // The digits come from the value formatted with the unit itself, since ICU groups a unit
  // by the unit's own pattern (a short percent by the percent pattern, which Indian-style
  // locales group in threes, not by 3 then 2). Only when ICU's reading of the value picks a
  // pattern without a number (a long name, which ICU groups as a plain number) do they
  // come from the plain number. Fetched after the pattern's formatter: the cache may drop a
  // shape to make room.
  icu::number::FormattedNumber number;
  icu::UnicodeString number_text;
  int32_t start = 0, limit = 0;
  for (NumberStyle style : {NumberStyle::Unit, NumberStyle::Decimal}) {
    if (style == NumberStyle::Unit && !unit_writes_number) continue;
    auto number_formatter = cache.formatter(locale, style == NumberStyle::Unit ? shape : shape_of(value, style));
    if (!number_formatter) return unexpected(number_formatter.error());
    number = (*number_formatter)->formatDecimal(scientific_text(value), status);
    number_text = number.toString(status);
    std::tie(start, limit) = number_span(number, status);
    if (U_FAILURE(status)) return unexpected(std::string(u_errorName(status)));
    if (start != limit) break;
  }
  auto restored = restore_written_zeros(number, value, locale.locale, number_text);
  if (!restored) return unexpected(restored.error());
  limit += *restored;
  icu::UnicodeString out = pattern_text.tempSubString(0, pattern_start);
  out.append(number_text, start, limit - start);
  out.append(pattern_text, pattern_limit, pattern_text.length() - pattern_limit);
  return out;
}

// The value whose unit pattern is that of `value`, a value too long for ICU's own reading
// of the operands (PLURAL_EXACT_DIGITS): its reduction, which ICU reads exactly and which
// has the same category. Signed as `value`.
Result<ExactDecimal, std::string> reduced_pattern_value(CachedLocale& locale, const ExactDecimal& value) {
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
  return std::move(*reduced);
}

// A negative value of the category "other" in the locale, whose unit patterns all hold the
// number. "other" is every locale's category of something among these (Polish and Russian
// keep it for fractions only).
Result<ExactDecimal, std::string> negative_other_value(CachedLocale& locale) {
  auto rules = cardinal_rules(locale);
  if (!rules) return unexpected(rules.error());
  for (std::string_view candidate : {"-100", "-1.5", "-0.5"}) {
    auto category = select_plural(**rules, candidate);
    if (!category) return unexpected(std::move(category).error());
    if (*category != "other") continue;
    auto parsed = parse_exact_decimal(candidate);
    ensure(parsed.ok(), "a sample plural value is an exact decimal");
    return std::move(*parsed);
  }
  return unexpected(std::string("no sample value of the plural category other"));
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
  bool has_number = true;
  const bool exact = is_plural_exact(*decimal);
  if (exact) {
    icu::number::FormattedNumber formatted = (*formatter)->formatDecimal(scientific_text(*decimal), status);
    text = formatted.toString(status);
    if (decimal->sign == DecimalSign::Minus) {
      auto [start, limit] = number_span(formatted, status);
      has_number = start != limit;
    }
    if (U_FAILURE(status)) return unexpected(format_data_error("unit", profile, u_errorName(status)));
    // ICU's exact reading counts significant digits only: leading zeros may still be many.
    auto restored = restore_written_zeros(formatted, *decimal, cached->locale, text);
    if (!restored) return unexpected(format_data_error("unit", profile, restored.error()));
  } else {
    auto pattern_value = reduced_pattern_value(*cached, *decimal);
    if (!pattern_value) return unexpected(format_data_error("unit", profile, pattern_value.error()));
    auto patterned = in_unit_pattern_of(cache, *cached, *decimal, shape, *pattern_value, true, has_number);
    if (!patterned) return unexpected(format_data_error("unit", profile, patterned.error()));
    text = std::move(*patterned);
  }
  // A negative amount is never a word alone (Arabic "two kilometres" for -2): it takes the
  // pattern of "other", which writes the number with its sign and the sign's marks. A value
  // ICU read exactly got here by ICU writing it without a number.
  if (!has_number && decimal->sign == DecimalSign::Minus) {
    auto other = negative_other_value(*cached);
    if (!other) return unexpected(format_data_error("unit", profile, other.error()));
    auto patterned = in_unit_pattern_of(cache, *cached, *decimal, shape, *other, !exact, has_number);
    if (!patterned) return unexpected(format_data_error("unit", profile, patterned.error()));
    text = std::move(*patterned);
  }
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace nuvra::i18n
