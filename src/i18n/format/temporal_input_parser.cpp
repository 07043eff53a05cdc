// The temporal text matcher, the segment readers and the final checks. Every step either
// refuses with a state and a kind or hands the rest of the input on; the field texts are
// ASCII, so the final checks never look at the locale's digits again.
#include "i18n/format/temporal_input_parser.h"

#include <unicode/timezone.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "i18n/format/number_parser_data.h"
#include "util/utf8.h"

namespace nuvra::i18n {
namespace {

using F = TemporalField;

TemporalInputError incomplete(std::string_view kind) { return {TemporalState::Incomplete, kind}; }
TemporalInputError invalid(std::string_view kind) { return {TemporalState::Invalid, kind}; }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The literal rule: the separator typed in full, or the input ending inside it.
Result<std::string_view, TemporalInputError> match_literal(std::string_view rest, std::string_view literal) {
  if (starts_with(rest, literal)) return rest.substr(literal.size());
  if (rest.size() < literal.size() && starts_with(literal, rest))
    return unexpected(incomplete("unfinished_date_separator"));
  return unexpected(invalid("wrong_date_separator"));
}

int digit_value(char32_t cp, const Digits& digits) {
  for (int i = 0; i < 10; ++i)
    if (digits[i] == cp) return i;
  return -1;
}

// The longest name that prefixes `rest` (names are distinct, so lengths never tie).
template <class Entry>
const Entry* longest_prefix(std::string_view rest, const std::vector<Entry>& entries) {
  const Entry* best = nullptr;
  for (const Entry& entry : entries)
    if (starts_with(rest, entry.name) && (!best || entry.name.size() > best->name.size())) best = &entry;
  return best;
}

// Decimal ASCII text (the readers' output) as a number no greater than `max`.
std::optional<uint32_t> read_number(std::string_view text, uint32_t max) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

// Proleptic Gregorian date of a day count from 1970-01-01.
DateValue civil_from_days(int64_t days, int64_t& year) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {0, static_cast<uint8_t>(month), static_cast<uint8_t>(day)};
}

// How a typed year goes into a calendar. The formatter writes the year of the present era
// (the parsers take no era), which is the calendar's extended year less a fixed offset
// (Buddhist 543 years, Amete Alem 5500, none for most); the year goes in as that extended
// year. A Gregorian year is written the same way but may also be 0 (1 BC) or reach below
// it, so it is the extended year in every era; other calendars' dates must stay in the
// present era.
struct CalendarYears {
  std::unique_ptr<icu::Calendar> date;  // UTC, lenient: the fields read back are the check
  bool is_gregorian = false;
  int32_t era = 0;
  int32_t extended_offset = 0;
};

std::optional<CalendarYears> calendar_years(const icu::Calendar& calendar) {
  CalendarYears out;
  out.date.reset(calendar.clone());
  if (!out.date) return std::nullopt;
  out.date->setTimeZone(*icu::TimeZone::getGMT());
  // A strict calendar refuses years below its own minimum, and the Hijri ones put theirs at
  // 1 while writing AH 0 as "0"; a lenient one takes every year and moves a field it does not
  // have, which the read-back then refuses.
  out.date->setLenient(true);
  const std::string_view type = out.date->getType();
  out.is_gregorian = type == "gregorian" || type == "iso8601";
  if (!out.is_gregorian) {
    UErrorCode status = U_ZERO_ERROR;
    out.date->setTime(field_instant(1987, 11, 23, 0, 0, 0, 0), status);
    out.era = out.date->get(UCAL_ERA, status);
    out.extended_offset = out.date->get(UCAL_EXTENDED_YEAR, status) - out.date->get(UCAL_YEAR, status);
    if (U_FAILURE(status)) return std::nullopt;
  }
  return out;
}

// The date with that year (as typed), month and day, as ISO; false when the calendar
// refuses it.
bool calendar_date_to_iso(CalendarYears& years, int32_t year, uint32_t month, uint32_t day, int64_t& iso_year,
                          DateValue& out) {
  icu::Calendar& date = *years.date;
  UErrorCode status = U_ZERO_ERROR;
  date.clear();
  date.set(UCAL_EXTENDED_YEAR, year + years.extended_offset);
  date.set(UCAL_MONTH, static_cast<int32_t>(month) - 1);
  date.set(UCAL_DATE, static_cast<int32_t>(day));
  const UDate instant = date.getTime(status);
  if (U_FAILURE(status)) return false;
  // The typed fields must survive: a calendar that moved them (month 13, day 31 of a month
  // of 30) refused them.
  if (date.get(UCAL_EXTENDED_YEAR, status) != year + years.extended_offset ||
      date.get(UCAL_MONTH, status) != static_cast<int32_t>(month) - 1 ||
      date.get(UCAL_DATE, status) != static_cast<int32_t>(day) ||
      (!years.is_gregorian && date.get(UCAL_ERA, status) != years.era) || U_FAILURE(status))
    return false;
  const double days = std::floor(instant / 86400000.0);
  if (!std::isfinite(days) || std::fabs(days) > 1e9) return false;
  out = civil_from_days(static_cast<int64_t>(days), iso_year);
  return true;
}

// The year as typed of the calendar's date on ISO `iso_year`-01-01; a date of an earlier era
// lies before every typed year, which counts from 1.
std::optional<int32_t> typed_year_on(CalendarYears& years, int32_t iso_year) {
  if (years.is_gregorian) return iso_year;
  UErrorCode status = U_ZERO_ERROR;
  years.date->clear();
  years.date->setTime(field_instant(iso_year, 1, 1, 0, 0, 0, 0), status);
  const int32_t era = years.date->get(UCAL_ERA, status);
  const int32_t year = years.date->get(UCAL_YEAR, status);
  if (U_FAILURE(status)) return std::nullopt;
  return era < years.era ? 1 : year;
}

// The two-digit window is a range of ISO years, whatever the calendar counts: the year is
// the first one ending in `two_digits` whose date falls in ISO year `start` or later. Every
// date of a calendar year after the one holding `start`-01-01 does, so of the candidates,
// 100 calendar years apart, at most two are tried. A candidate is judged by the typed date,
// or by the first of its month where that day does not exist in it (the build that follows
// then refuses the day). Buddhist with start 1950: "67" is 2567 BE (2024), not 1967 BE.
// Only years of zero or more are candidates: the formatter writes a year before zero with
// its sign ("-78"), never as two digits.
std::optional<int32_t> window_year(CalendarYears& years, int32_t start, uint32_t two_digits, uint32_t month,
                                   uint32_t day) {
  const std::optional<int32_t> on_start = typed_year_on(years, start);
  if (!on_start) return std::nullopt;
  const int32_t first = std::max(*on_start, 0);
  int32_t year = first + ((static_cast<int32_t>(two_digits) - first % 100) % 100 + 100) % 100;
  for (int candidate = 0; candidate < 2; ++candidate, year += 100) {
    int64_t iso_year = 0;
    DateValue iso;
    if (!calendar_date_to_iso(years, year, month, day, iso_year, iso) &&
        !calendar_date_to_iso(years, year, month, 1, iso_year, iso))
      return std::nullopt;
    if (iso_year >= start) return year;
  }
  return std::nullopt;
}

I18nError json_error(std::string_view code, const json::Error& error) {
  return make_i18n_error(std::string(code), error.display());
}

TemporalParseResult refused(const TemporalInputError& error) {
  return {error.state, std::nullopt, std::nullopt, error.kind};
}

TemporalParseResult date_result(const TemporalFieldMap& fields, const TemporalParserSetup& setup) {
  auto date = finish_date_fields(fields, setup.two_digit_year_start, *setup.calendar);
  if (!date) return refused(date.error());
  return {TemporalState::Valid, *date, std::nullopt, {}};
}

TemporalParseResult time_result(const TemporalFieldMap& fields) {
  auto time = finish_time_fields(fields);
  if (!time) return refused(time.error());
  return {TemporalState::Valid, std::nullopt, *time, {}};
}

TemporalParseResult datetime_result(const TemporalFieldMap& fields, const TemporalParserSetup& setup) {
  auto date = finish_date_fields(fields, setup.two_digit_year_start, *setup.calendar);
  auto time = finish_time_fields(fields);
  if (!date) return refused(date.error());
  if (!time) return refused(time.error());
  return {TemporalState::Valid, *date, *time, {}};
}

I18nResult<std::string> to_json(const TemporalParseResult& result, std::string_view code) {
  auto json = write_temporal_parse_result(result);
  if (!json) return unexpected(json_error(code, json.error()));
  return std::move(json).value();
}

// Both maps' texts in one; the time map only adds fields the date map lacks.
TemporalFieldMap join(TemporalFieldMap date, const TemporalFieldMap& time) {
  for (size_t i = 0; i < date.texts.size(); ++i)
    if (!date.texts[i]) date.texts[i] = time.texts[i];
  return date;
}

}  // namespace

std::string_view temporal_state_text(TemporalState state) {
  switch (state) {
    case TemporalState::Valid:
      return "valid";
    case TemporalState::Incomplete:
      return "incomplete";
    case TemporalState::Invalid:
      return "invalid";
    case TemporalState::Ambiguous:
      return "ambiguous";
  }
  return "invalid";
}

Result<std::string, TemporalInputError> check_temporal_input(std::string_view text) {
  if (contains_embedding_or_isolate(text)) return unexpected(invalid("bidi_control"));
  return strip_directional_marks(text);
}

Result<FieldRead, TemporalInputError> read_digit_field(std::string_view rest, const Digits& digits,
                                                       size_t max_digits) {
  if (rest.empty()) return unexpected(incomplete("missing_date_field"));
  FieldRead out;
  size_t at = 0;
  while (at < rest.size()) {
    uint32_t length = 0;
    const int value = digit_value(utf8::decode(rest, at, &length), digits);
    if (value < 0) break;
    if (out.text.size() == max_digits) return unexpected(invalid("date_field_too_long"));
    out.text += static_cast<char>('0' + value);
    at += length;
  }
  if (out.text.empty()) return unexpected(invalid("foreign_or_invalid_digit"));
  out.rest = rest.substr(at);
  return out;
}

Result<FieldRead, TemporalInputError> read_month_name(std::string_view rest, const TemporalParserData& data) {
  const MonthName* name = longest_prefix(rest, data.month_names);
  if (!name || name->months.empty())
    return unexpected(rest.empty() ? incomplete("missing_month_name") : invalid("unknown_month_name"));
  if (name->months.size() > 1) return unexpected(TemporalInputError{TemporalState::Ambiguous, "ambiguous_month_name"});
  return FieldRead{std::to_string(name->months.front()), rest.substr(name->name.size())};
}

Result<FieldRead, TemporalInputError> read_day_period(std::string_view rest, const TemporalParserData& data) {
  const DayPeriodName* name = longest_prefix(rest, data.day_periods);
  if (!name) return unexpected(rest.empty() ? incomplete("missing_day_period") : invalid("unknown_day_period"));
  return FieldRead{name->is_pm ? "pm" : "am", rest.substr(name->name.size())};
}

namespace {

// A month in the locale's digits, or one of the month texts a numeric month also takes
// (`month_names`): the longer reading wins, the text on a tie; the digits' error otherwise.
Result<FieldRead, TemporalInputError> read_numeric_month(std::string_view rest, const TemporalParserData& data,
                                                         const Digits& digits) {
  auto number = read_digit_field(rest, digits, 2);
  if (data.month_names.empty()) return number;
  auto name = read_month_name(rest, data);
  if (name && (!number || name->rest.size() <= number->rest.size())) return name;
  return number;
}

// The month segment: its number in the locale's digits, or a month text. Months in words take
// any of their texts (with the name reader's errors); months in digits only their extra
// texts, preferred where both read, and otherwise keep the digits' error.
Result<std::string, TemporalInputError> read_segment_month(std::string_view segment, const TemporalParserData& data,
                                                           const Digits& digits) {
  auto number = read_segment_digits(segment, digits, 2);
  if ((data.numeric_month && data.month_names.empty()) || (number && !data.numeric_month)) return number;
  auto name = [&]() -> Result<std::string, TemporalInputError> {
    NUVRA_TRY(const std::string text, check_temporal_input(segment));
    NUVRA_TRY(FieldRead read, read_month_name(text, data));
    if (!read.rest.empty()) return unexpected(invalid("trailing_month_input"));
    return std::move(read.text);
  }();
  if (name || !data.numeric_month) return name;
  return number;
}

}  // namespace

Result<TemporalFieldMap, TemporalInputError> match_temporal_text(std::string_view input,
                                                                  const TemporalParserData& data,
                                                                  const Digits& digits) {
  NUVRA_TRY(const std::string text, check_temporal_input(input));
  TemporalFieldMap map;
  std::string_view rest = text;
  if (data.separators.size() != data.fields.size() + 1) return unexpected(invalid("wrong_date_separator"));
  NUVRA_TRY(rest, match_literal(rest, data.separators[0]));
  for (size_t i = 0; i < data.fields.size(); ++i) {
    const F field = data.fields[i];
    Result<FieldRead, TemporalInputError> read =
        field == F::Year                          ? read_digit_field(rest, digits, 5)
        : field == F::Month && !data.numeric_month ? read_month_name(rest, data)
        : field == F::Month                       ? read_numeric_month(rest, data, digits)
        : field == F::DayPeriod                   ? read_day_period(rest, data)
                                                  : read_digit_field(rest, digits, 2);
    if (!read) return unexpected(read.error());
    map[field] = std::move(read->text);
    NUVRA_TRY(rest, match_literal(read->rest, data.separators[i + 1]));
  }
  if (!rest.empty()) return unexpected(invalid("trailing_temporal_input"));
  return map;
}

Result<DateValue, TemporalInputError> finish_date_fields(const TemporalFieldMap& fields,
                                                         std::optional<int32_t> two_digit_year_start,
                                                         const icu::Calendar& calendar) {
  const std::optional<std::string>& year_text = fields[F::Year];
  if (!year_text) return unexpected(incomplete("missing_temporal_field"));
  int32_t year = 0;
  std::optional<uint32_t> two_digits;  // placed by the window once month and day are known
  if (year_text->size() == 2) {
    if (!two_digit_year_start) return unexpected(incomplete("year_requires_four_digits"));
    two_digits = read_number(*year_text, 99);
    if (!two_digits) return unexpected(invalid("date_field_out_of_range"));
  } else if (year_text->size() < 4) {
    return unexpected(incomplete("year_requires_four_digits"));
  } else {
    auto value = read_number(*year_text, INT32_MAX);
    if (!value) return unexpected(invalid("date_field_out_of_range"));
    year = static_cast<int32_t>(*value);
  }
  const std::optional<std::string>& month_text = fields[F::Month];
  if (!month_text) return unexpected(incomplete("missing_temporal_field"));
  auto month = read_number(*month_text, 255);
  if (!month) return unexpected(invalid("date_field_out_of_range"));
  const std::optional<std::string>& day_text = fields[F::Day];
  if (!day_text) return unexpected(incomplete("missing_temporal_field"));
  auto day = read_number(*day_text, 255);
  if (!day) return unexpected(invalid("date_field_out_of_range"));

  if (*month == 0 || *day == 0) return unexpected(invalid("invalid_date"));
  std::optional<CalendarYears> years = calendar_years(calendar);
  if (!years) return unexpected(invalid("invalid_date"));
  if (two_digits) {
    const std::optional<int32_t> placed = window_year(*years, *two_digit_year_start, *two_digits, *month, *day);
    if (!placed) return unexpected(invalid("invalid_date"));
    year = *placed;
  }
  // No calendar's year beyond five digits falls in ISO -9999..9999 (the year reader stops
  // there); the bound keeps the calendar's arithmetic clear of years it would overflow on.
  if (year > 99999) return unexpected(invalid("invalid_date"));
  int64_t iso_year = 0;
  DateValue value;
  if (!calendar_date_to_iso(*years, year, *month, *day, iso_year, value)) return unexpected(invalid("invalid_date"));
  // The year range is on the ISO date, as format_date's is, not on the calendar's own
  // numbering: 10000 BE is ISO 9457 and is written, so it reads back. (Typed years are never
  // negative, so no date here lies before ISO -9999.)
  if (iso_year > 9999) return unexpected(invalid("invalid_date"));
  if (iso_year < 1) return unexpected(invalid("date_out_of_range"));
  value.year = static_cast<int32_t>(iso_year);
  return value;
}

Result<TimeValue, TemporalInputError> finish_time_fields(const TemporalFieldMap& fields) {
  const std::optional<std::string>& hour_text = fields[F::Hour];
  if (!hour_text) return unexpected(incomplete("missing_temporal_field"));
  auto hour = read_number(*hour_text, 255);
  const std::optional<std::string>& minute_text = fields[F::Minute];
  if (!minute_text) return unexpected(incomplete("missing_temporal_field"));
  auto minute = read_number(*minute_text, 255);
  const std::optional<std::string>& second_text = fields[F::Second];
  auto second = second_text ? read_number(*second_text, 255) : std::optional<uint32_t>(0);
  if (!hour || !minute || !second) return unexpected(invalid("time_field_out_of_range"));

  uint32_t h = *hour;
  if (const std::optional<std::string>& period = fields[F::DayPeriod]) {
    if (h < 1 || h > 12) return unexpected(invalid("hour_out_of_range"));
    if (h == 12) h = 0;
    if (*period == "pm") h += 12;
  } else if (h > 23) {
    return unexpected(invalid("time_field_out_of_range"));
  }
  if (*minute > 59 || *second > 59) return unexpected(invalid("time_field_out_of_range"));
  return TimeValue{static_cast<uint8_t>(h), static_cast<uint8_t>(*minute), static_cast<uint8_t>(*second), 0};
}

Result<std::string, TemporalInputError> read_segment_digits(std::string_view segment, const Digits& digits,
                                                            size_t max_digits) {
  NUVRA_TRY(const std::string text, check_temporal_input(segment));
  NUVRA_TRY(FieldRead read, read_digit_field(text, digits, max_digits));
  if (!read.rest.empty()) return unexpected(invalid("foreign_or_invalid_digit"));
  return std::move(read.text);
}

Result<TemporalFieldMap, TemporalInputError> parse_date_segments(const TemporalParserData& data, const Digits& digits,
                                                                 std::string_view year, std::string_view month,
                                                                 std::string_view day) {
  TemporalFieldMap map;
  NUVRA_TRY(map[F::Year], read_segment_digits(year, digits, 5));
  NUVRA_TRY(map[F::Month], read_segment_month(month, data, digits));
  NUVRA_TRY(map[F::Day], read_segment_digits(day, digits, 2));
  return map;
}

Result<TemporalFieldMap, TemporalInputError> parse_time_segments(const TemporalParserData& data, const Digits& digits,
                                                                 std::string_view hour, std::string_view minute,
                                                                 std::optional<std::string_view> second,
                                                                 std::optional<std::string_view> day_period) {
  auto shows = [&](F field) { return std::find(data.fields.begin(), data.fields.end(), field) != data.fields.end(); };
  TemporalFieldMap map;
  NUVRA_TRY(map[F::Hour], read_segment_digits(hour, digits, 2));
  NUVRA_TRY(map[F::Minute], read_segment_digits(minute, digits, 2));
  if (shows(F::Second)) {
    if (!second) return unexpected(incomplete("missing_second"));
    NUVRA_TRY(map[F::Second], read_segment_digits(*second, digits, 2));
  } else if (second && !second->empty()) {
    return unexpected(invalid("unexpected_second"));
  }
  if (shows(F::DayPeriod)) {
    if (!day_period) return unexpected(incomplete("missing_day_period"));
    NUVRA_TRY(const std::string text, check_temporal_input(*day_period));
    NUVRA_TRY(FieldRead read, read_day_period(text, data));
    if (!read.rest.empty()) return unexpected(invalid("trailing_day_period_input"));
    map[F::DayPeriod] = std::move(read.text);
  } else if (day_period && !day_period->empty()) {
    return unexpected(invalid("unexpected_day_period"));
  }
  return map;
}

json::Result<std::string> write_temporal_parse_result(const TemporalParseResult& result) {
  json::Writer writer;
  bool is_first = true;
  json::begin_object(writer);
  json::write_key(writer, is_first, "state");
  json::write_string(writer, temporal_state_text(result.state));
  json::write_key(writer, is_first, "value");
  if (result.state == TemporalState::Valid && (result.date || result.time)) {
    bool value_first = true;
    json::begin_object(writer);
    if (result.date) {
      json::write_key(writer, value_first, "year");
      json::write_i64(writer, result.date->year);
      json::write_key(writer, value_first, "month");
      json::write_u64(writer, result.date->month);
      json::write_key(writer, value_first, "day");
      json::write_u64(writer, result.date->day);
    }
    if (result.time) {
      json::write_key(writer, value_first, "hour");
      json::write_u64(writer, result.time->hour);
      json::write_key(writer, value_first, "minute");
      json::write_u64(writer, result.time->minute);
      json::write_key(writer, value_first, "second");
      json::write_u64(writer, result.time->second);
      json::write_key(writer, value_first, "nanosecond");
      json::write_u64(writer, result.time->nanosecond);
    }
    json::end_object(writer);
  } else {
    json::write_null(writer);
  }
  json::write_key(writer, is_first, "error");
  if (result.state == TemporalState::Valid)
    json::write_null(writer);
  else
    json::write_string(writer, result.error);
  json::end_object(writer);
  return json::finish_writing(std::move(writer));
}

I18nResult<std::string> parse_date_json(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                        const ProfileMap<DateProfile>& profiles, std::string_view locale,
                                        std::string_view profile, std::string_view input) {
  NUVRA_TRY(const TemporalParserSetup setup,
            prepare_date_parser(numbers, dates, profiles, locale, profile, InputMode::StrictText));
  auto map = match_temporal_text(input, setup.data, setup.digits);
  return to_json(map ? date_result(*map, setup) : refused(map.error()), "I18N_DATE_PARSE_JSON");
}

I18nResult<std::string> parse_time_json(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                        const ProfileMap<TimeProfile>& profiles, std::string_view locale,
                                        std::string_view profile, std::string_view input) {
  NUVRA_TRY(const TemporalParserSetup setup,
            prepare_time_parser(numbers, dates, profiles, locale, profile, InputMode::StrictText));
  auto map = match_temporal_text(input, setup.data, setup.digits);
  return to_json(map ? time_result(*map) : refused(map.error()), "I18N_TIME_PARSE_JSON");
}

I18nResult<std::string> parse_datetime_json(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                            const ProfileMap<DateTimeProfile>& profiles, std::string_view locale,
                                            std::string_view profile, std::string_view input) {
  NUVRA_TRY(const TemporalParserSetup setup,
            prepare_datetime_parser(numbers, dates, profiles, locale, profile, InputMode::StrictText));
  auto map = match_temporal_text(input, setup.data, setup.digits);
  return to_json(map ? datetime_result(*map, setup) : refused(map.error()), "I18N_DATETIME_PARSE_JSON");
}

I18nResult<std::string> parse_date_segments_json(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                                 const ProfileMap<DateProfile>& profiles, std::string_view locale,
                                                 std::string_view profile, std::string_view year,
                                                 std::string_view month, std::string_view day) {
  NUVRA_TRY(const TemporalParserSetup setup,
            prepare_date_parser(numbers, dates, profiles, locale, profile, InputMode::Segments));
  auto map = parse_date_segments(setup.data, setup.digits, year, month, day);
  return to_json(map ? date_result(*map, setup) : refused(map.error()), "I18N_DATE_PARSE_JSON");
}

I18nResult<std::string> parse_time_segments_json(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                                 const ProfileMap<TimeProfile>& profiles, std::string_view locale,
                                                 std::string_view profile, std::string_view hour,
                                                 std::string_view minute, std::optional<std::string_view> second,
                                                 std::optional<std::string_view> day_period) {
  NUVRA_TRY(const TemporalParserSetup setup,
            prepare_time_parser(numbers, dates, profiles, locale, profile, InputMode::Segments));
  auto map = parse_time_segments(setup.data, setup.digits, hour, minute, second, day_period);
  return to_json(map ? time_result(*map) : refused(map.error()), "I18N_TIME_PARSE_JSON");
}

I18nResult<std::string> parse_datetime_segments_with_profile(
    NumberFormatterCache& numbers, DateFormatterCache& dates, const ProfileMap<DateTimeProfile>& profiles,
    std::string_view locale, std::string_view profile, std::string_view year, std::string_view month,
    std::string_view day, std::string_view hour, std::string_view minute, std::optional<std::string_view> second,
    std::optional<std::string_view> day_period) {
  NUVRA_TRY(const TemporalParserSetup setup,
            prepare_datetime_parser(numbers, dates, profiles, locale, profile, InputMode::Segments));
  auto date = parse_date_segments(setup.data, setup.digits, year, month, day);
  auto time = parse_time_segments(setup.data, setup.digits, hour, minute, second, day_period);
  const TemporalParseResult result = !date   ? refused(date.error())
                                     : !time ? refused(time.error())
                                             : datetime_result(join(*date, *time), setup);
  return to_json(result, "I18N_DATETIME_PARSE_JSON");
}

}  // namespace nuvra::i18n
