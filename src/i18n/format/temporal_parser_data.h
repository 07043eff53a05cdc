// What the date, time and datetime input parsers learn from a profile's own formatter: the
// order of the fields and the literal text between them (read off a formatted sample), the
// month names when months are written in words, and the day-period names. No layout is
// written by hand, so whatever the formatter writes can be typed back in.
#pragma once

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/format/date_time_format.h"
#include "i18n/format/number_format.h"
#include "i18n/formats/format_registry.h"
#include "i18n/formats/i18n_error.h"

namespace nuvra::i18n {

// The editable fields; the codes order them in the parsers' field map.
enum class TemporalField : uint8_t { Year = 0, Month = 1, Day = 2, Hour = 3, Minute = 4, Second = 5, DayPeriod = 6 };

struct MonthName {
  std::string name;             // directional marks removed
  std::vector<uint8_t> months;  // 1-based, in order of first appearance; several: ambiguous
  bool operator==(const MonthName&) const = default;
};

struct DayPeriodName {
  std::string name;  // directional marks removed
  bool is_pm = false;
  bool operator==(const DayPeriodName&) const = default;
};

struct TemporalParserData {
  std::vector<TemporalField> fields;       // in the order the formatter writes them
  std::vector<std::string> separators;     // fields.size() + 1 texts, directional marks removed
  // By name bytes. Months in words: every month text. Months in digits: the formatter's month
  // texts that the locale's digits do not spell, read beside the digits; mostly none.
  std::vector<MonthName> month_names;
  std::vector<DayPeriodName> day_periods;  // morning first; at most two
  bool numeric_month = true;               // the sample's month is written in the locale's digits (or absent)
  bool operator==(const TemporalParserData&) const = default;
};

enum class TemporalKind : uint8_t { Date, Time, DateTime };

// Everything a parse call needs besides the user's text. The formatter and its calendar
// belong to the date formatter cache: valid until its next call.
struct TemporalParserSetup {
  TemporalParserData data;
  std::array<char32_t, 10> digits{};
  std::optional<int32_t> two_digit_year_start;
  const icu::SimpleDateFormat* formatter = nullptr;
  const icu::Calendar* calendar = nullptr;
};

// The set-up of a parse call, in this order, the first failure ending it: the profile and
// its input mode (`mode` is the method's), the locale, the locale's digits (number parser
// data), the formatter ("date parser", "time parser", "datetime parser"), the calendar
// (dates only), the sample's parts, the required fields (text methods: year, month, day, and
// hour and minute for datetimes; hour and minute for times), the month names (months in
// words) and the day periods (a day-period field present).
I18nResult<TemporalParserSetup> prepare_date_parser(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                                    const ProfileMap<DateProfile>& profiles, std::string_view locale,
                                                    std::string_view profile, InputMode mode);
I18nResult<TemporalParserSetup> prepare_time_parser(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                                    const ProfileMap<TimeProfile>& profiles, std::string_view locale,
                                                    std::string_view profile, InputMode mode);
I18nResult<TemporalParserSetup> prepare_datetime_parser(NumberFormatterCache& numbers, DateFormatterCache& dates,
                                                        const ProfileMap<DateTimeProfile>& profiles,
                                                        std::string_view locale, std::string_view profile,
                                                        InputMode mode);

// One part of a formatted value: a field's UTF-16 range in the text and its part name
// ("year", "month", "day", "hour", "minute", "second", "dayPeriod", "era", "weekday",
// "timeZoneName", ...).
struct TemporalPart {
  int32_t begin = 0, end = 0;
  std::string_view name;
};

// The fields, separators and numeric_month of a formatted sample: era parts stay in the
// literal text, any other non-editable field is refused, and parts must not overlap. For the
// text parsers (`mode` StrictText) a separator between two fields must also be visible; the
// segment parsers read no separators.
I18nResult<TemporalParserData> inspect_temporal_parts(const icu::UnicodeString& text, std::vector<TemporalPart> parts,
                                                      const std::array<char32_t, 10>& digits, std::string_view profile,
                                                      InputMode mode);

// The name that messages give a refused calendar (ICU's calendar type), or none when the
// parsers can fill the calendar from year, month and day alone.
std::optional<std::string_view> refused_calendar_name(std::string_view calendar_type);

}  // namespace nuvra::i18n
