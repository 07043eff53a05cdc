// Temporal parser data from formatted samples.
#include "i18n/format/temporal_parser_data.h"

#include <unicode/fpositer.h>
#include <unicode/udat.h>

#include <algorithm>
#include <map>
#include <memory>

#include "i18n/format/number_parser_data.h"
#include "i18n/format/profile_lookup.h"
#include "i18n/format/temporal_input_parser.h"
#include "i18n/locale_internal.h"

namespace nuvra::i18n {

namespace {

// Every ICU failure while the formatted samples are inspected (formatting, cloning the calendar,
// reading a month ordinal) ends in this one error, so it never names the failing step.
I18nError inspect_error() { return make_i18n_error("I18N_TEMPORAL_INPUT_DATA", "could not inspect temporal parts"); }

// The message is "temporal profile", the quoted profile name, then `what` after a space. For
// example, a profile named short with what "resolved no editable fields" reads: temporal profile
// "short" resolved no editable fields.
I18nError unsupported(std::string_view profile, std::string_view what) {
  return make_i18n_error("I18N_TEMPORAL_INPUT_UNSUPPORTED",
                         "temporal profile " + quote_text(profile) + " " + std::string(what));
}

// ICU's date fields as part names.
std::string_view part_name(int32_t field) {
  // Several ICU fields fold into one name: the four hour fields all become "hour", and both month
  // fields become "month". Any field not listed becomes "unknown". Only seven of these names map
  // to a TemporalField through field_of; "era" is skipped by inspect_temporal_parts and every
  // other name makes it refuse the profile.
  switch (field) {
    case UDAT_ERA_FIELD:
      return "era";
    case UDAT_YEAR_FIELD:
    case UDAT_EXTENDED_YEAR_FIELD:
      return "year";
    case UDAT_MONTH_FIELD:
    case UDAT_STANDALONE_MONTH_FIELD:
      return "month";
    case UDAT_DATE_FIELD:
      return "day";
    case UDAT_HOUR_OF_DAY1_FIELD:
    case UDAT_HOUR_OF_DAY0_FIELD:
    case UDAT_HOUR1_FIELD:
    case UDAT_HOUR0_FIELD:
      return "hour";
    case UDAT_MINUTE_FIELD:
      return "minute";
    case UDAT_SECOND_FIELD:
      return "second";
    case UDAT_AM_PM_FIELD:
    case UDAT_AM_PM_MIDNIGHT_NOON_FIELD:
    case UDAT_FLEXIBLE_DAY_PERIOD_FIELD:
      return "dayPeriod";
    case UDAT_FRACTIONAL_SECOND_FIELD:
      return "fractionalSecond";
    case UDAT_DAY_OF_WEEK_FIELD:
    case UDAT_DOW_LOCAL_FIELD:
    case UDAT_STANDALONE_DAY_FIELD:
      return "weekday";
    case UDAT_YEAR_WOY_FIELD:
      return "yearOfWeek";
    case UDAT_YEAR_NAME_FIELD:
      return "yearName";
    case UDAT_RELATED_YEAR_FIELD:
      return "relatedYear";
    case UDAT_QUARTER_FIELD:
    case UDAT_STANDALONE_QUARTER_FIELD:
      return "quarter";
    case UDAT_TIMEZONE_FIELD:
    case UDAT_TIMEZONE_RFC_FIELD:
    case UDAT_TIMEZONE_GENERIC_FIELD:
    case UDAT_TIMEZONE_SPECIAL_FIELD:
    case UDAT_TIMEZONE_LOCALIZED_GMT_OFFSET_FIELD:
    case UDAT_TIMEZONE_ISO_FIELD:
    case UDAT_TIMEZONE_ISO_LOCAL_FIELD:
      return "timeZoneName";
    default:
      return "unknown";
  }
}

// The index in NAMES is cast straight to TemporalField, so this list's order must follow the
// enum's numbering. For example, "hour" at index 3 becomes TemporalField value 3. A name not in
// the list gives nullopt.
std::optional<TemporalField> field_of(std::string_view name) {
  static constexpr std::string_view NAMES[] = {"year", "month", "day", "hour", "minute", "second", "dayPeriod"};
  for (size_t i = 0; i < std::size(NAMES); ++i)
    if (NAMES[i] == name) return static_cast<TemporalField>(i);
  return std::nullopt;
}

// Part begin and end values are UTF-16 indices into `text`, not byte offsets into any UTF-8 copy.
struct FormattedParts {
  icu::UnicodeString text;
  std::vector<TemporalPart> parts;
};

// One part is pushed for each position the ICU iterator reports, in the iterator's order. Nothing
// here sorts the parts or checks them for overlap; inspect_temporal_parts does both.
I18nResult<FormattedParts> format_to_parts(const icu::SimpleDateFormat& format, UDate instant) {
  UErrorCode status = U_ZERO_ERROR;
  FormattedParts out;
  icu::FieldPositionIterator positions;
  format.format(instant, out.text, &positions, status);
  if (U_FAILURE(status)) return unexpected(inspect_error());
  icu::FieldPosition position;
  while (positions.next(position))
    out.parts.push_back({position.getBeginIndex(), position.getEndIndex(), part_name(position.getField())});
  return out;
}

// The half-open range [begin, end) of the UTF-16 text is converted to UTF-8, then directional
// marks are removed. The learnt separators and names then carry no marks, matching user input,
// which check_temporal_input strips of the same marks.
std::string utf8_without_marks(const icu::UnicodeString& text, int32_t begin, int32_t end) {
  std::string out;
  text.tempSubStringBetween(begin, end).toUTF8String(out);
  return strip_directional_marks(out);
}

// The text of the first part named `name`, directional marks removed; none without one.
I18nResult<std::optional<std::string>> first_part_text(const icu::SimpleDateFormat& format, UDate instant,
                                                       std::string_view name) {
  // Only the first part with the wanted name counts. A pattern without that part gives an empty
  // optional rather than an error.
  NUVRA_TRY(FormattedParts formatted, format_to_parts(format, instant));
  for (const TemporalPart& part : formatted.parts)
    if (part.name == name) return std::optional(utf8_without_marks(formatted.text, part.begin, part.end));
  return std::optional<std::string>();
}

// Every day of 2024 is formatted: it is a leap year, so this is 366 samples. A calendar whose
// months do not line up with Gregorian months still shows each of its month names. Each name is
// mapped to the calendar's own month ordinals. The std::map keeps each name once and orders the
// output by name bytes, and a name tied to more than one ordinal is the source of the Ambiguous
// state.
I18nResult<std::vector<MonthName>> collect_month_names(const icu::SimpleDateFormat& format, bool with_time) {
  std::map<std::string, std::vector<uint8_t>, std::less<>> names;
  // The clone gets setTime, so the formatter's own calendar is never moved. A failed clone is
  // reported as inspect_error.
  std::unique_ptr<icu::Calendar> calendar(format.getCalendar()->clone());
  if (!calendar) return unexpected(inspect_error());
  for (uint8_t month = 1; month <= 12; ++month) {
    for (uint8_t day = 1; day <= days_in_month(2024, month); ++day) {
      const UDate instant =
          with_time ? field_instant(2024, month, day, 13, 47, 59, 0) : field_instant(2024, month, day, 0, 0, 0, 0);
      NUVRA_TRY(std::optional<std::string> text, first_part_text(format, instant, "month"));
      if (!text) continue;
      UErrorCode status = U_ZERO_ERROR;
      calendar->setTime(instant, status);
      // UCAL_MONTH counts from zero, so it gets plus one: a calendar's thirteenth month reads 12 +
      // 1 = 13. The upper bound keeps the ordinal within uint8_t before the cast.
      const int32_t ordinal = calendar->get(UCAL_MONTH, status) + 1;
      if (U_FAILURE(status) || ordinal < 1 || ordinal > 255) return unexpected(inspect_error());
      std::vector<uint8_t>& months = names[*text];
      // Each month spans many sampled days, so this check keeps one entry per ordinal under a
      // name.
      if (std::find(months.begin(), months.end(), ordinal) == months.end())
        months.push_back(static_cast<uint8_t>(ordinal));
    }
  }
  std::vector<MonthName> out;
  for (auto& [name, months] : names) out.push_back({name, std::move(months)});
  return out;
}

// The day-period text is sampled at 01:05:09 and at 13:05:09 on one fixed date, which is different
// for date-bearing and time-only formatters. The 01:05 text is stored with flag false and the
// 13:05 text with flag true. When both texts are the same, only the false entry is kept.
I18nResult<std::vector<DayPeriodName>> collect_day_periods(const icu::SimpleDateFormat& format, bool with_date) {
  const int32_t year = with_date ? 2026 : 1970;
  const uint8_t month = with_date ? 8 : 1, day = with_date ? 10 : 1;
  NUVRA_TRY(std::optional<std::string> morning,
            first_part_text(format, field_instant(year, month, day, 1, 5, 9, 0), "dayPeriod"));
  NUVRA_TRY(std::optional<std::string> afternoon,
            first_part_text(format, field_instant(year, month, day, 13, 5, 9, 0), "dayPeriod"));
  std::vector<DayPeriodName> out;
  if (morning) out.push_back({*morning, false});
  if (afternoon && (!morning || *afternoon != *morning)) out.push_back({*afternoon, true});
  return out;
}

// Whether the pattern writes the month from CLDR's month texts (three or more letters) rather
// than through the formatter's number formatter.
bool month_from_texts(const icu::SimpleDateFormat& format) {
  // Pattern letters are scanned for a run of at least three identical M or L letters outside
  // quotes. For example, "d MMM y" reaches run 3 at the third M and gives true. "MM/dd" stops at
  // run 2 and gives false, and "'MMM'" is ignored because it is quoted. A mixed "MML" restarts the
  // run at the L.
  icu::UnicodeString pattern;
  format.toPattern(pattern);
  bool is_quoted = false;
  int32_t run = 0;
  char16_t previous = 0;
  for (int32_t i = 0; i < pattern.length(); ++i) {
    const char16_t c = pattern[i];
    if (c == u'\'') is_quoted = !is_quoted;
    const bool is_month = !is_quoted && (c == u'M' || c == u'L');
    run = is_month ? (c == previous ? run + 1 : 1) : 0;
    if (run >= 3) return true;
    previous = is_month ? c : 0;
  }
  return false;
}

// Whether the locale's digits spell the name's one month, read by the parsers' own digit reader.
bool spells_its_month(const MonthName& name, const Digits& digits) {
  // Only a name tied to exactly one month can qualify. Its text is read with the same segment
  // digit reader the parsers use, taking at most two digits. For example, a name that reads as
  // "12" for month 12 qualifies.
  if (name.months.size() != 1) return false;
  auto read = read_segment_digits(name.name, digits, 2);
  return read && static_cast<uint32_t>(std::stoul(*read)) == name.months.front();
}

// The profile's input mode, checked against the method's.
template <class Profile>
I18nResult<const Profile*> check_input_mode(const Profile* profile, std::string_view kind, std::string_view name,
                                            InputMode wanted, std::string_view absent_code,
                                            std::string_view mismatch_code) {
  // A profile with no input block gets `absent_code`, and a block whose mode differs gets
  // `mismatch_code`. Both messages share the same head. On success the same pointer is returned,
  // so callers may then dereference `input`.
  const std::string head = std::string(kind) + " format profile " + quote_text(name) + " does not declare ";
  if (!profile->input) return unexpected(make_i18n_error(std::string(absent_code), head + "an input mode"));
  if (profile->input->mode != wanted)
    return unexpected(make_i18n_error(std::string(mismatch_code), head + std::string(name_of(wanted)) + " input"));
  return profile;
}

// This is true when each required field appears somewhere in the learnt field order. An empty list
// gives true.
bool has_fields(const TemporalParserData& data, std::initializer_list<TemporalField> required) {
  return std::all_of(required.begin(), required.end(), [&](TemporalField f) {
    return std::find(data.fields.begin(), data.fields.end(), f) != data.fields.end();
  });
}

// Steps shared by the three kinds once the profile's mode is known good.
I18nResult<TemporalParserSetup> prepare(NumberFormatterCache& numbers, DateFormatterCache& dates, TemporalKind kind,
                                        DateLength length, std::optional<int32_t> year_start, std::string_view locale,
                                        std::string_view profile, InputMode mode) {
  // The number locale supplies the digits, which are used both to judge whether the sample's month
  // is numeric and by every later digit reader. The date locale supplies the formatter whose
  // sample fixes the layout.
  NUVRA_TRY(CachedDateLocale * date_locale, dates.locale(locale));
  NUVRA_TRY(CachedLocale * number_locale, numbers.locale(locale));
  NUVRA_TRY(NumberParserData number_data, load_number_parser_data(numbers, *number_locale, profile));
  TemporalParserSetup setup;
  setup.digits = number_data.digits;
  setup.two_digit_year_start = year_start;

  const DateFieldSet fields = kind == TemporalKind::Date   ? DateFieldSet::Date
                              : kind == TemporalKind::Time ? DateFieldSet::Time
                                                           : DateFieldSet::DateTime;
  // Every number in the locale's digits, the only ones the parsers read.
  auto format = dates.formatter(*date_locale, {fields, length, DateNumerals::Digits});
  const std::string_view kind_word = kind == TemporalKind::Date   ? "date parser"
                                     : kind == TemporalKind::Time ? "time parser"
                                                                  : "datetime parser";
  if (!format) return unexpected(format_data_error(kind_word, profile, format.error()));
  setup.formatter = *format;
  // setup.calendar points at the formatter's own calendar, so it stays usable only as long as
  // setup.formatter is held.
  setup.calendar = setup.formatter->getCalendar();

  // Time parsers read no date fields, so the calendar check applies only to date and datetime
  // parsers.
  if (kind != TemporalKind::Time) {
    if (auto refused = refused_calendar_name(setup.calendar->getType()))
      return unexpected(
          make_i18n_error("I18N_DATE_INPUT_CALENDAR", "date profile " + quote_text(profile) +
                                                          " needs explicit era or leap-month fields for calendar " +
                                                          std::string(*refused)));
  }

  // The sample only fixes the layout: the order of the parts and the literal text between them.
  // Its field values are not kept; only numeric_month depends on the month part's characters.
  const UDate sample = kind == TemporalKind::Date   ? field_instant(1987, 11, 23, 0, 0, 0, 0)
                       : kind == TemporalKind::Time ? field_instant(1970, 1, 1, 13, 47, 59, 0)
                                                    : field_instant(1987, 11, 23, 13, 47, 59, 0);
  NUVRA_TRY(FormattedParts formatted, format_to_parts(*setup.formatter, sample));
  NUVRA_TRY(setup.data,
            inspect_temporal_parts(formatted.text, std::move(formatted.parts), setup.digits, profile, mode));

  using F = TemporalField;
  // What counts as complete: a date needs year, month and day in both modes. A datetime needs
  // year, month, day, hour and minute only in strict text mode; in segments mode it passes here. A
  // time needs hour and minute only in strict text mode.
  const bool text_method = mode == InputMode::StrictText;
  if (kind == TemporalKind::Time) {
    if (text_method && !has_fields(setup.data, {F::Hour, F::Minute}))
      return unexpected(make_i18n_error("I18N_TIME_INPUT_UNSUPPORTED", "time profile " + quote_text(profile) +
                                                                           " did not resolve hour and minute fields"));
  } else {
    const bool complete = kind == TemporalKind::Date ? has_fields(setup.data, {F::Year, F::Month, F::Day})
                          : text_method ? has_fields(setup.data, {F::Year, F::Month, F::Day, F::Hour, F::Minute})
                                        : true;
    if (!complete) return unexpected(unsupported(profile, "did not resolve the required fields"));
    // A month written from month texts can mix digit systems where the sample showed only
    // the locale's digits (dz writes December "12" among Tibetan digits); those texts are
    // accepted as written beside the digits, and nothing else is.
    if (!setup.data.numeric_month || month_from_texts(*setup.formatter)) {
      NUVRA_TRY(std::vector<MonthName> names, collect_month_names(*setup.formatter, kind == TemporalKind::DateTime));
      if (setup.data.numeric_month)
        std::erase_if(names, [&](const MonthName& name) { return spells_its_month(name, setup.digits); });
      setup.data.month_names = std::move(names);
    }
  }
  // Day-period names are learnt only when the layout has a dayPeriod part. A date parser never
  // gets them.
  if (kind != TemporalKind::Date && has_fields(setup.data, {F::DayPeriod})) {
    NUVRA_TRY(setup.data.day_periods, collect_day_periods(*setup.formatter, kind == TemporalKind::DateTime));
  }
  return setup;
}

}  // namespace

// The result is nullopt for a calendar in PARSED. A known refused calendar gives its display name,
// for example "hebrew" gives "Hebrew". Any other type is returned as it is.
std::optional<std::string_view> refused_calendar_name(std::string_view calendar_type) {
  static constexpr std::string_view PARSED[] = {"buddhist",  "coptic",        "ethiopic",     "ethiopic-amete-alem",
                                                "gregorian", "islamic-civil", "islamic-tbla", "islamic-umalqura",
                                                "indian",    "iso8601",       "persian"};
  static constexpr std::pair<std::string_view, std::string_view> REFUSED[] = {
      {"chinese", "Chinese"},   {"dangi", "Dangi"}, {"hebrew", "Hebrew"}, {"islamic", "HijriSimulatedMecca"},
      {"japanese", "Japanese"}, {"roc", "Roc"}};
  if (std::find(std::begin(PARSED), std::end(PARSED), calendar_type) != std::end(PARSED)) return std::nullopt;
  for (const auto& [type, name] : REFUSED)
    if (type == calendar_type) return name;
  return calendar_type;  // a calendar this table does not know is not filled blindly
}

// For n kept fields there are n + 1 separators. Separator 0 lies before the first field, separator
// i lies between fields i - 1 and i, and the last lies after the final field. For example,
// "23.11.1987" gives separators "", ".", ".", "" around day, month and year. Era parts are skipped
// without advancing `previous`, so era text ends up inside the next separator: "1987 AD" leaves "
// AD" as the trailing separator.
I18nResult<TemporalParserData> inspect_temporal_parts(const icu::UnicodeString& text, std::vector<TemporalPart> parts,
                                                      const std::array<char32_t, 10>& digits,
                                                      std::string_view profile, InputMode mode) {
  struct Kept {
    int32_t begin, end;
    TemporalField field;
  };
  std::vector<Kept> kept;
  for (const TemporalPart& part : parts) {
    if (part.name == "era") continue;
    auto field = field_of(part.name);
    if (!field) return unexpected(unsupported(profile, "needs the unsupported field " + quote_text(part.name)));
    kept.push_back({part.begin, part.end, *field});
  }
  if (kept.empty()) return unexpected(unsupported(profile, "resolved no editable fields"));
  std::sort(kept.begin(), kept.end(),
            [](const Kept& a, const Kept& b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
  TemporalParserData data;
  int32_t previous = 0;
  for (const Kept& part : kept) {
    // Parts are sorted by begin, so begin < previous means two parts overlap. end <= begin rejects
    // an empty part, and the length test rejects ranges past the text.
    if (part.begin < previous || part.end <= part.begin || part.end > text.length())
      return unexpected(make_i18n_error("I18N_TEMPORAL_INPUT_DATA", "temporal profile " + quote_text(profile) +
                                                                        " returned overlapping or invalid parts"));
    data.separators.push_back(utf8_without_marks(text, previous, part.begin));
    data.fields.push_back(part.field);
    if (part.field == TemporalField::Month) {
      bool numeric = true;
      // Stepping is by code point, so a supplementary-plane digit is compared whole against the
      // ten locale digits. The month counts as numeric only if every code point in it is one of
      // those digits.
      for (int32_t i = part.begin; i < part.end; i = text.moveIndex32(i, 1)) {
        const UChar32 c = text.char32At(i);
        numeric = numeric && std::find(digits.begin(), digits.end(), static_cast<char32_t>(c)) != digits.end();
      }
      data.numeric_month = numeric;
    }
    previous = part.end;
  }
  data.separators.push_back(utf8_without_marks(text, previous, text.length()));
  // The text matcher finds where one field ends by the literal that follows it; the segment
  // parsers get each field on its own and read no literal, so an empty one costs them nothing
  // (zh-Hant's short time writes the day period right before the hour).
  if (mode == InputMode::Segments) return data;
  // Only the inner separators must be non-empty. The leading and trailing ones may be empty, since
  // the text matcher needs a literal only between two fields.
  for (size_t i = 1; i + 1 < data.separators.size(); ++i)
    if (data.separators[i].empty()) return unexpected(unsupported(profile, "has no visible separator between fields"));
  return data;
}

// Once check_input_mode succeeds, `found->input` is present, which the two-digit year start read
// below relies on. Dates use one error code for both a missing mode and a wrong one.
I18nResult<TemporalParserSetup> prepare_date_parser(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                                    const ProfileMap<DateProfile>& profiles, std::string_view locale,
                                                    std::string_view profile, InputMode mode) {
  NUVRA_TRY(const DateProfile* found, find_date_profile(profiles, profile));
  NUVRA_TRY_VOID(check_input_mode(found, "date", profile, mode, "I18N_DATE_INPUT_MODE", "I18N_DATE_INPUT_MODE"));
  return prepare(numbers, dates, TemporalKind::Date, found->length, found->input->two_digit_year_start, locale, profile,
                 mode);
}

// Time parsers read no year, so no two-digit year window is passed.
I18nResult<TemporalParserSetup> prepare_time_parser(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                                    const ProfileMap<TimeProfile>& profiles, std::string_view locale,
                                                    std::string_view profile, InputMode mode) {
  NUVRA_TRY(const TimeProfile* found, find_time_profile(profiles, profile));
  NUVRA_TRY_VOID(check_input_mode(found, "time", profile, mode, "I18N_TIME_INPUT_MODE", "I18N_TEMPORAL_INPUT_MODE"));
  return prepare(numbers, dates, TemporalKind::Time, found->length, std::nullopt, locale, profile, mode);
}

// Datetime parsers pass the profile's two-digit year start as date parsers do, but report a
// mismatched mode under the shared temporal code.
I18nResult<TemporalParserSetup> prepare_datetime_parser(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                                        const ProfileMap<DateTimeProfile>& profiles,
                                                        std::string_view locale, std::string_view profile,
                                                        InputMode mode) {
  NUVRA_TRY(const DateTimeProfile* found, find_datetime_profile(profiles, profile));
  NUVRA_TRY_VOID(
      check_input_mode(found, "datetime", profile, mode, "I18N_DATETIME_INPUT_MODE", "I18N_TEMPORAL_INPUT_MODE"));
  return prepare(numbers, dates, TemporalKind::DateTime, found->length, found->input->two_digit_year_start, locale,
                 profile, mode);
}

}  // namespace nuvra::i18n
