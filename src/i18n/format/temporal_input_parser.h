// Judges a typed date, time or datetime against the layout the profile's formatter writes
// (fields and literal separators learnt from a formatted sample), or the same fields given
// one by one as segments: valid (with the ISO value), incomplete (more typing can fix it),
// invalid, or ambiguous (a month name shared by several months). The user's text never
// raises; only the set-up and the writing of the JSON can fail.
#pragma once

#include <unicode/calendar.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "i18n/format/date_time_format.h"
#include "i18n/format/number_format.h"
#include "i18n/format/temporal_parser_data.h"
#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"
#include "util/result.h"

namespace nuvra::i18n {

enum class TemporalState : uint8_t { Valid, Incomplete, Invalid, Ambiguous };

std::string_view temporal_state_text(TemporalState state);  // "valid", ..., "ambiguous"

// A refusal of the input: never Valid; `kind` is static text such as "missing_date_field".
struct TemporalInputError {
  TemporalState state = TemporalState::Invalid;
  std::string_view kind;
  bool operator==(const TemporalInputError&) const = default;
};

// Field texts by field code: ASCII digits, a month number read from its name, or "am"/"pm".
struct TemporalFieldMap {
  std::array<std::optional<std::string>, 7> texts;
  std::optional<std::string>& operator[](TemporalField field) { return texts[static_cast<size_t>(field)]; }
  const std::optional<std::string>& operator[](TemporalField field) const {
    return texts[static_cast<size_t>(field)];
  }
};

struct DateValue {
  int32_t year = 0;  // ISO, 1 through 9999
  uint8_t month = 0, day = 0;
  bool operator==(const DateValue&) const = default;
};

struct TimeValue {
  uint8_t hour = 0, minute = 0, second = 0;
  uint32_t nanosecond = 0;
  bool operator==(const TimeValue&) const = default;
};

// One result for the three kinds: a date result carries only `date`, a time result only
// `time`, a datetime result both; both absent unless Valid.
struct TemporalParseResult {
  TemporalState state = TemporalState::Valid;
  std::optional<DateValue> date;
  std::optional<TimeValue> time;
  std::string_view error;  // not Valid: the error kind
  bool operator==(const TemporalParseResult&) const = default;
};

using Digits = std::array<char32_t, 10>;

// Embedding and isolate controls refused ("bidi_control"); directional marks removed.
Result<std::string, TemporalInputError> check_temporal_input(std::string_view text);

// A field and the rest after it. The digit reader writes the locale's digits as ASCII.
struct FieldRead {
  std::string text;
  std::string_view rest;
};
Result<FieldRead, TemporalInputError> read_digit_field(std::string_view rest, const Digits& digits,
                                                       size_t max_digits);
Result<FieldRead, TemporalInputError> read_month_name(std::string_view rest, const TemporalParserData& data);
Result<FieldRead, TemporalInputError> read_day_period(std::string_view rest, const TemporalParserData& data);

// Walks the input along the separators and fields, by exact bytes.
Result<TemporalFieldMap, TemporalInputError> match_temporal_text(std::string_view input,
                                                                  const TemporalParserData& data,
                                                                  const Digits& digits);

// Year, month and day as a date of `calendar` (its own year numbering, no era), returned in
// ISO. Two year digits take the calendar year of zero or more whose date falls first in or
// after ISO year `two_digit_year_start`: the window is a range of ISO years in every
// calendar. The year range (ISO 1 through 9999 for a result) is on the ISO date.
Result<DateValue, TemporalInputError> finish_date_fields(const TemporalFieldMap& fields,
                                                         std::optional<int32_t> two_digit_year_start,
                                                         const icu::Calendar& calendar);
Result<TimeValue, TemporalInputError> finish_time_fields(const TemporalFieldMap& fields);

// The segment readers: each segment holds nothing but its field.
Result<std::string, TemporalInputError> read_segment_digits(std::string_view segment, const Digits& digits,
                                                            size_t max_digits);
Result<TemporalFieldMap, TemporalInputError> parse_date_segments(const TemporalParserData& data, const Digits& digits,
                                                                 std::string_view year, std::string_view month,
                                                                 std::string_view day);
Result<TemporalFieldMap, TemporalInputError> parse_time_segments(const TemporalParserData& data, const Digits& digits,
                                                                 std::string_view hour, std::string_view minute,
                                                                 std::optional<std::string_view> second,
                                                                 std::optional<std::string_view> day_period);

// {"state":...,"value":{...}|null,"error":...|null}, compact; the value's keys follow the
// result's kind (year, month, day, then hour, minute, second, nanosecond).
json::Result<std::string> write_temporal_parse_result(const TemporalParseResult& result);

// Set-up (profile, mode "strict_text", locale, digits, formatter, calendar, layout), match,
// final checks, JSON (I18N_DATE_PARSE_JSON, I18N_TIME_PARSE_JSON, I18N_DATETIME_PARSE_JSON).
I18nResult<std::string> parse_date_json(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                        const ProfileMap<DateProfile>& profiles, std::string_view locale,
                                        std::string_view profile, std::string_view input);
I18nResult<std::string> parse_time_json(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                        const ProfileMap<TimeProfile>& profiles, std::string_view locale,
                                        std::string_view profile, std::string_view input);
I18nResult<std::string> parse_datetime_json(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                            const ProfileMap<DateTimeProfile>& profiles, std::string_view locale,
                                            std::string_view profile, std::string_view input);

// The same with mode "segments"; `second` and `day_period` may be absent (Python None).
I18nResult<std::string> parse_date_segments_json(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                                 const ProfileMap<DateProfile>& profiles, std::string_view locale,
                                                 std::string_view profile, std::string_view year,
                                                 std::string_view month, std::string_view day);
I18nResult<std::string> parse_time_segments_json(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                                 const ProfileMap<TimeProfile>& profiles, std::string_view locale,
                                                 std::string_view profile, std::string_view hour,
                                                 std::string_view minute, std::optional<std::string_view> second,
                                                 std::optional<std::string_view> day_period);
I18nResult<std::string> parse_datetime_segments_with_profile(
    NumberFormatterCache& numbers, DateFormatterCache& dates, const ProfileMap<DateTimeProfile>& profiles,
    std::string_view locale, std::string_view profile, std::string_view year, std::string_view month,
    std::string_view day, std::string_view hour, std::string_view minute, std::optional<std::string_view> second,
    std::optional<std::string_view> day_period);

}  // namespace nuvra::i18n
