// Temporal input: the text matcher along a learnt layout, the segment readers, the final
// checks (two-digit years, leap days, 12/24-hour clocks, seconds), the JSON results, and
// round trips through the formatters. Inputs other than stable en/de numeric layouts are
// built from the parser data itself, so no expectation leans on one ICU data release.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unicode/gregocal.h>

#include "i18n/format/date_time_format.h"
#include "i18n/format/temporal_input_parser.h"
#include "util/utf8.h"

namespace nuvra::i18n {
namespace {

using F = TemporalField;

struct Fixture {
  NumberFormatterCache numbers;
  DateFormatterCache dates;
  ProfileMap<DateProfile> date;
  ProfileMap<TimeProfile> time;
  ProfileMap<DateTimeProfile> datetime;
  Fixture() {
    const std::pair<std::string, DateLength> lengths[] = {
        {"short", DateLength::Short}, {"medium", DateLength::Medium}, {"long", DateLength::Long}};
    for (const auto& [name, length] : lengths) {
      date[name] = {length, DateInputProfile{InputMode::StrictText, 1950}};
      date[name + "-4"] = {length, DateInputProfile{InputMode::StrictText, std::nullopt}};
      date[name + "-seg"] = {length, DateInputProfile{InputMode::Segments, std::nullopt}};
      date[name + "-seg1950"] = {length, DateInputProfile{InputMode::Segments, 1950}};
      time[name] = {length, TimeInputProfile{InputMode::StrictText}};
      time[name + "-seg"] = {length, TimeInputProfile{InputMode::Segments}};
      datetime[name] = {length, TimeZoneNameLength::None, DateTimeInputProfile{InputMode::StrictText, 1950}};
      datetime[name + "-seg"] = {length, TimeZoneNameLength::None, DateTimeInputProfile{InputMode::Segments, 1950}};
    }
  }
  std::string date_text(std::string_view locale, std::string_view profile, std::string_view input) {
    return shown(parse_date_json(numbers, dates, date, locale, profile, input));
  }
  std::string time_text(std::string_view locale, std::string_view profile, std::string_view input) {
    return shown(parse_time_json(numbers, dates, time, locale, profile, input));
  }
  std::string datetime_text(std::string_view locale, std::string_view profile, std::string_view input) {
    return shown(parse_datetime_json(numbers, dates, datetime, locale, profile, input));
  }
  static std::string shown(const I18nResult<std::string>& r) {
    return r ? *r : r.error().code + ": " + r.error().message;
  }
  TemporalParserSetup setup_time(std::string_view locale, std::string_view profile, InputMode mode) {
    auto s = prepare_time_parser(numbers, dates, time, locale, profile, mode);
    EXPECT_TRUE(s.ok()) << locale << " " << profile;
    return s ? std::move(s).value() : TemporalParserSetup{};
  }
  TemporalParserSetup setup_date(std::string_view locale, std::string_view profile, InputMode mode) {
    auto s = prepare_date_parser(numbers, dates, date, locale, profile, mode);
    EXPECT_TRUE(s.ok()) << locale << " " << profile;
    return s ? std::move(s).value() : TemporalParserSetup{};
  }
};

std::string refusal(std::string_view state, std::string_view kind) {
  return "{\"state\":\"" + std::string(state) + "\",\"value\":null,\"error\":\"" + std::string(kind) + "\"}";
}
std::string date_json(int y, int m, int d) {
  return "{\"state\":\"valid\",\"value\":{\"year\":" + std::to_string(y) + ",\"month\":" + std::to_string(m) +
         ",\"day\":" + std::to_string(d) + "},\"error\":null}";
}
std::string time_json(int h, int mi, int s) {
  return "{\"state\":\"valid\",\"value\":{\"hour\":" + std::to_string(h) + ",\"minute\":" + std::to_string(mi) +
         ",\"second\":" + std::to_string(s) + ",\"nanosecond\":0},\"error\":null}";
}

// The input a user types for the layout: separators and the given field texts in order.
std::string compose(const TemporalParserData& data, const std::map<F, std::string>& texts) {
  std::string out = data.separators.empty() ? "" : data.separators[0];
  for (size_t i = 0; i < data.fields.size(); ++i) {
    auto found = texts.find(data.fields[i]);
    out += found == texts.end() ? "" : found->second;
    out += data.separators[i + 1];
  }
  return out;
}

// The field texts of a formatted value, cut along its layout's separators (the inverse of
// compose; every separator between two fields is visible).
std::map<F, std::string> split(const TemporalParserData& data, std::string_view text) {
  std::map<F, std::string> out;
  size_t at = data.separators[0].size();
  for (size_t i = 0; i < data.fields.size() && at <= text.size(); ++i) {
    const std::string& next = data.separators[i + 1];
    const size_t end = std::min(text.size(), next.empty() ? text.size() : text.find(next, at));
    out[data.fields[i]] = std::string(text.substr(at, end - at));
    at = end + next.size();
  }
  return out;
}

std::string day_period_name(const TemporalParserData& data, bool pm) {
  for (const DayPeriodName& p : data.day_periods)
    if (p.is_pm == pm) return p.name;
  return "?";
}

TEST(TemporalInput, NumericDateLayout) {
  Fixture f;
  const std::pair<std::string_view, std::string> rows[] = {
      {"", refusal("incomplete", "missing_date_field")},
      {"11/2", refusal("incomplete", "unfinished_date_separator")},
      {"11/23/", refusal("incomplete", "missing_date_field")},
      {"11/23/8", refusal("incomplete", "year_requires_four_digits")},
      {"11/23/198", refusal("incomplete", "year_requires_four_digits")},
      {"11/23/87", date_json(1987, 11, 23)},
      {"11/23/49", date_json(2049, 11, 23)},
      {"11/23/50", date_json(1950, 11, 23)},
      {"11/23/00", date_json(2000, 11, 23)},
      {"11/23/0087", date_json(87, 11, 23)},
      {"1/2/2026", date_json(2026, 1, 2)},
      {"11/23/1987x", refusal("invalid", "trailing_temporal_input")},
      {"11-23-1987", refusal("invalid", "wrong_date_separator")},
      {"111/23/1987", refusal("invalid", "date_field_too_long")},
      {"11/23/198700", refusal("invalid", "date_field_too_long")},
      {"x1/23/1987", refusal("invalid", "foreign_or_invalid_digit")},
      {"\xd9\xa1\xd9\xa1/23/1987", refusal("invalid", "foreign_or_invalid_digit")},  // Arabic-Indic 11
      {"13/1/1987", refusal("invalid", "invalid_date")},
      {"0/1/1987", refusal("invalid", "invalid_date")},
      {"1/0/1987", refusal("invalid", "invalid_date")},
      {"2/30/1987", refusal("invalid", "invalid_date")},
      {"1/1/10000", refusal("invalid", "invalid_date")},
      {"1/1/0000", refusal("invalid", "date_out_of_range")},
      {"2/29/2024", date_json(2024, 2, 29)},
      {"2/29/2000", date_json(2000, 2, 29)},
      {"2/29/1900", refusal("invalid", "invalid_date")},
      {"2/29/2023", refusal("invalid", "invalid_date")},
      {"2/29/1582", refusal("invalid", "invalid_date")},  // proleptic: no Julian leap day
      {"10/10/1582", date_json(1582, 10, 10)},             // ... and no cutover gap
      {"11/23/1987\xe2\x80\xae", refusal("invalid", "bidi_control")},
      {"\xe2\x81\xa6" "11/23/1987", refusal("invalid", "bidi_control")},
      {"11/\xe2\x80\x8e" "23/19\xe2\x80\x8f" "87\xd8\x9c", date_json(1987, 11, 23)},
  };
  for (const auto& [input, expected] : rows) EXPECT_EQ(f.date_text("en", "short", input), expected) << input;
  EXPECT_EQ(f.date_text("en", "short-4", "11/23/87"), refusal("incomplete", "year_requires_four_digits"));
  EXPECT_EQ(f.date_text("en", "short-4", "11/23/1987"), date_json(1987, 11, 23));
  EXPECT_EQ(f.date_text("de", "medium", "29.02.2024"), date_json(2024, 2, 29));
  EXPECT_EQ(f.date_text("de", "medium", "29.02."), refusal("incomplete", "missing_date_field"));
  EXPECT_EQ(f.date_text("de", "medium", "29,02,2024"), refusal("invalid", "wrong_date_separator"));
  // Set-up failures raise; the input is never looked at.
  EXPECT_EQ(f.date_text("en", "short-seg", "11/23/1987"),
            "I18N_DATE_INPUT_MODE: date format profile \"short-seg\" does not declare strict_text input");
}

TEST(TemporalInput, TwentyFourHourClockAndSeconds) {
  Fixture f;
  const std::pair<std::string_view, std::string> rows[] = {
      {"13:47:59", time_json(13, 47, 59)},
      {"0:00:00", time_json(0, 0, 0)},
      {"7:05:09", time_json(7, 5, 9)},
      {"23:59:59", time_json(23, 59, 59)},
      {"24:00:00", refusal("invalid", "time_field_out_of_range")},
      {"23:60:00", refusal("invalid", "time_field_out_of_range")},
      {"23:59:60", refusal("invalid", "time_field_out_of_range")},
      {"23:59:61", refusal("invalid", "time_field_out_of_range")},
      {"23:59:", refusal("incomplete", "missing_date_field")},
      {"23:5", refusal("incomplete", "unfinished_date_separator")},
      {"23:59:599", refusal("invalid", "date_field_too_long")},
  };
  for (const auto& [input, expected] : rows) EXPECT_EQ(f.time_text("de", "medium", input), expected) << input;
  EXPECT_EQ(f.time_text("de", "short", "13:47"), time_json(13, 47, 0));  // no seconds shown: 0

  // Datetime: the date's refusal wins over the time's.
  EXPECT_EQ(f.datetime_text("de", "medium", "23.11.1987, 13:47:59"),
            "{\"state\":\"valid\",\"value\":{\"year\":1987,\"month\":11,\"day\":23,\"hour\":13,\"minute\":47,"
            "\"second\":59,\"nanosecond\":0},\"error\":null}");
  EXPECT_EQ(f.datetime_text("de", "medium", "30.02.1987, 25:00:00"), refusal("invalid", "invalid_date"));
  EXPECT_EQ(f.datetime_text("de", "medium", "28.02.1987, 25:00:00"), refusal("invalid", "time_field_out_of_range"));
}

TEST(TemporalInput, TwelveHourClock) {
  Fixture f;
  const TemporalParserData data = f.setup_time("en", "short", InputMode::StrictText).data;
  ASSERT_EQ(data.day_periods.size(), 2u);
  const std::string am = day_period_name(data, false), pm = day_period_name(data, true);
  const auto typed = [&](std::string hour, std::string period) {
    return f.time_text("en", "short", compose(data, {{F::Hour, hour}, {F::Minute, "05"}, {F::DayPeriod, period}}));
  };
  EXPECT_EQ(typed("12", am), time_json(0, 5, 0));
  EXPECT_EQ(typed("12", pm), time_json(12, 5, 0));
  EXPECT_EQ(typed("1", pm), time_json(13, 5, 0));
  EXPECT_EQ(typed("11", am), time_json(11, 5, 0));
  EXPECT_EQ(typed("0", am), refusal("invalid", "hour_out_of_range"));
  EXPECT_EQ(typed("13", pm), refusal("invalid", "hour_out_of_range"));
  EXPECT_EQ(typed("1", ""), refusal("incomplete", "missing_day_period"));
  EXPECT_EQ(typed("1", "\xe2\x82\xac"), refusal("invalid", "unknown_day_period"));
  // Only the formatter's own literal: an ordinary space does not stand for a no-break one.
  const std::string& before_period = data.separators[2];
  for (std::string_view nbsp : {"\xc2\xa0", "\xe2\x80\xaf"}) {
    const size_t at = before_period.find(nbsp);
    if (at == std::string::npos) continue;
    TemporalParserData plain = data;
    plain.separators[2].replace(at, nbsp.size(), " ");
    EXPECT_EQ(f.time_text("en", "short", compose(plain, {{F::Hour, "1"}, {F::Minute, "05"}, {F::DayPeriod, pm}})),
              refusal("invalid", "wrong_date_separator"));
  }
}

TEST(TemporalInput, MonthNames) {
  Fixture f;
  const TemporalParserData data = f.setup_date("en", "long", InputMode::StrictText).data;
  ASSERT_FALSE(data.numeric_month);
  std::string november;
  for (const MonthName& m : data.month_names)
    if (m.months == std::vector<uint8_t>{11}) november = m.name;
  ASSERT_FALSE(november.empty());
  std::string upper = november;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto typed = [&](std::string month) {
    return f.date_text("en", "long", compose(data, {{F::Year, "1987"}, {F::Month, month}, {F::Day, "23"}}));
  };
  EXPECT_EQ(typed(november), date_json(1987, 11, 23));
  EXPECT_EQ(typed(upper), refusal("invalid", "unknown_month_name"));
  EXPECT_EQ(typed(november.substr(0, 3)), refusal("invalid", "unknown_month_name"));
  EXPECT_EQ(typed("11"), refusal("invalid", "unknown_month_name"));
  if (data.separators[0].empty()) {
    EXPECT_EQ(f.date_text("en", "long", ""), refusal("incomplete", "missing_month_name"));
  }

  // A name shared by two months, and the longest of several prefixes.
  TemporalParserData shared;
  shared.fields = {F::Day, F::Month, F::Year};
  shared.separators = {"", " ", " ", ""};
  shared.numeric_month = false;
  shared.month_names = {{"Ma", {3}}, {"Mai", {5, 6}}, {"Mair", {7}}};
  const Digits latin = {U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9'};
  const auto month_of = [&](std::string_view input) -> std::string {
    auto m = match_temporal_text(input, shared, latin);
    return m ? *(*m)[F::Month] : std::string(temporal_state_text(m.error().state)) + " " + std::string(m.error().kind);
  };
  EXPECT_EQ(month_of("1 Mai 2000"), "ambiguous ambiguous_month_name");
  EXPECT_EQ(month_of("1 Mair 2000"), "7");
  EXPECT_EQ(month_of("1 Ma 2000"), "3");
  EXPECT_EQ(month_of("1 M 2000"), "invalid unknown_month_name");
  EXPECT_EQ(month_of("1 "), "incomplete missing_month_name");
  EXPECT_EQ(write_temporal_parse_result({TemporalState::Ambiguous, std::nullopt, std::nullopt, "ambiguous_month_name"})
                .value(),
            refusal("ambiguous", "ambiguous_month_name"));
}

TEST(TemporalInput, Segments) {
  Fixture f;
  const auto date_seg = [&](std::string_view profile, std::string_view y, std::string_view m, std::string_view d) {
    return Fixture::shown(parse_date_segments_json(f.numbers, f.dates, f.date, "en", profile, y, m, d));
  };
  EXPECT_EQ(date_seg("short-seg", "87", "11", "23"), refusal("incomplete", "year_requires_four_digits"));
  EXPECT_EQ(date_seg("short-seg1950", "87", "11", "23"), date_json(1987, 11, 23));
  EXPECT_EQ(date_seg("short-seg", "2024", "2", "29"), date_json(2024, 2, 29));
  EXPECT_EQ(date_seg("short-seg", "2023", "2", "29"), refusal("invalid", "invalid_date"));
  EXPECT_EQ(date_seg("short-seg", "1987", "11 ", "23"), refusal("invalid", "foreign_or_invalid_digit"));
  EXPECT_EQ(date_seg("short-seg", " 1987", "11", "23"), refusal("invalid", "foreign_or_invalid_digit"));
  EXPECT_EQ(date_seg("short-seg", "1987", "", "23"), refusal("incomplete", "missing_date_field"));
  EXPECT_EQ(date_seg("short-seg", "1987", "11", "233"), refusal("invalid", "date_field_too_long"));
  EXPECT_EQ(date_seg("short-seg", "1987", "1\xe2\x81\xa6" "1", "23"), refusal("invalid", "bidi_control"));
  EXPECT_EQ(date_seg("short-seg", "1987", "1\xe2\x80\x8f" "1", "23"), date_json(1987, 11, 23));

  const TemporalParserData words = f.setup_date("en", "long-seg", InputMode::Segments).data;
  std::string november;
  for (const MonthName& m : words.month_names)
    if (m.months == std::vector<uint8_t>{11}) november = m.name;
  ASSERT_FALSE(november.empty());
  EXPECT_EQ(date_seg("long-seg", "1987", november, "23"), date_json(1987, 11, 23));
  EXPECT_EQ(date_seg("long-seg", "1987", "11", "23"), date_json(1987, 11, 23));
  EXPECT_EQ(date_seg("long-seg", "1987", november + "x", "23"), refusal("invalid", "trailing_month_input"));
  EXPECT_EQ(date_seg("long-seg", "1987", "11 ", "23"), refusal("invalid", "unknown_month_name"));
  EXPECT_EQ(date_seg("long-seg", "1987", "", "23"), refusal("incomplete", "missing_month_name"));

  using Opt = std::optional<std::string_view>;
  const auto time_seg = [&](std::string_view locale, std::string_view profile, std::string_view h, std::string_view m,
                            Opt s, Opt p) {
    return Fixture::shown(parse_time_segments_json(f.numbers, f.dates, f.time, locale, profile, h, m, s, p));
  };
  // de medium: 24-hour clock with seconds.
  EXPECT_EQ(time_seg("de", "medium-seg", "13", "47", "59", std::nullopt), time_json(13, 47, 59));
  EXPECT_EQ(time_seg("de", "medium-seg", "13", "47", std::nullopt, std::nullopt),
            refusal("incomplete", "missing_second"));
  EXPECT_EQ(time_seg("de", "medium-seg", "13", "47", "", std::nullopt), refusal("incomplete", "missing_date_field"));
  EXPECT_EQ(time_seg("de", "medium-seg", "13", "47", "59", "PM"), refusal("invalid", "unexpected_day_period"));
  EXPECT_EQ(time_seg("de", "medium-seg", "13", "47", "59", ""), time_json(13, 47, 59));
  EXPECT_EQ(time_seg("de", "medium-seg", "13", "47", "60", std::nullopt),
            refusal("invalid", "time_field_out_of_range"));
  // de short: no seconds.
  EXPECT_EQ(time_seg("de", "short-seg", "13", "47", "5", std::nullopt), refusal("invalid", "unexpected_second"));
  EXPECT_EQ(time_seg("de", "short-seg", "13", "47", "", std::nullopt), time_json(13, 47, 0));
  // en short: 12-hour clock, names exactly as the formatter writes them.
  const TemporalParserData twelve = f.setup_time("en", "short-seg", InputMode::Segments).data;
  const std::string pm = day_period_name(twelve, true);
  EXPECT_EQ(time_seg("en", "short-seg", "1", "05", std::nullopt, pm), time_json(13, 5, 0));
  EXPECT_EQ(time_seg("en", "short-seg", "1", "05", std::nullopt, std::nullopt),
            refusal("incomplete", "missing_day_period"));
  EXPECT_EQ(time_seg("en", "short-seg", "1", "05", std::nullopt, ""), refusal("incomplete", "missing_day_period"));
  EXPECT_EQ(time_seg("en", "short-seg", "1", "05", std::nullopt, pm + "x"),
            refusal("invalid", "trailing_day_period_input"));
  EXPECT_EQ(time_seg("en", "short-seg", "1", "05", std::nullopt, "\xe2\x80\xae" + pm),
            refusal("invalid", "bidi_control"));

  const auto datetime_seg = [&](std::string_view d, std::string_view h, Opt s) {
    return Fixture::shown(parse_datetime_segments_with_profile(f.numbers, f.dates, f.datetime, "de", "medium-seg",
                                                               "1987", "11", d, h, "47", s, std::nullopt));
  };
  EXPECT_EQ(datetime_seg("23", "13", "59"),
            "{\"state\":\"valid\",\"value\":{\"year\":1987,\"month\":11,\"day\":23,\"hour\":13,\"minute\":47,"
            "\"second\":59,\"nanosecond\":0},\"error\":null}");
  EXPECT_EQ(datetime_seg("x", "x", "59"), refusal("invalid", "foreign_or_invalid_digit"));
  EXPECT_EQ(datetime_seg("31", "13", std::nullopt), refusal("incomplete", "missing_second"));
  EXPECT_EQ(datetime_seg("31", "25", "59"), refusal("invalid", "invalid_date"));
}

// The window of two-digit years is a range of ISO years in every calendar: a two-digit year
// is the calendar year ending in those digits whose date falls first in 1950 or later.
TEST(TemporalInput, TwoDigitYearsInOtherCalendars) {
  Fixture f;
  const auto seg = [&](std::string_view locale, std::string_view y, std::string_view m, std::string_view d) {
    return Fixture::shown(parse_date_segments_json(f.numbers, f.dates, f.date, locale, "short-seg1950", y, m, d));
  };
  // Buddhist years are ISO + 543, so 1950-2049 are 2493-2592 BE.
  const std::tuple<std::string_view, std::string_view, std::string_view, std::string> buddhist[] = {
      {"67", "2", "29", date_json(2024, 2, 29)},
      {"93", "1", "1", date_json(1950, 1, 1)},
      {"92", "12", "31", date_json(2049, 12, 31)},
      {"30", "11", "23", date_json(1987, 11, 23)},
      {"68", "2", "29", refusal("invalid", "invalid_date")},  // 2568 BE is 2025, no leap day
  };
  for (std::string_view locale : {"th", "en-u-ca-buddhist"}) {
    for (const auto& [y, m, d, expected] : buddhist) EXPECT_EQ(seg(locale, y, m, d), expected) << locale << " " << y;
  }
  // The text parser takes the same year: the layout is learnt, the fields typed in it.
  const TemporalParserData th = f.setup_date("th", "short", InputMode::StrictText).data;
  EXPECT_EQ(f.date_text("th", "short", compose(th, {{F::Year, "67"}, {F::Month, "2"}, {F::Day, "29"}})),
            date_json(2024, 2, 29));

  // Hijri years are shorter: AH 1369 began in October 1949, so its first month lies before
  // the window and "69" there is AH 1469, while its sixth month (March 1950) is in it. Each
  // two-digit year reads as the four-digit year it stands for.
  for (std::string_view locale : {"en-u-ca-islamic-civil", "en-u-ca-islamic-umalqura"}) {
    EXPECT_EQ(seg(locale, "69", "1", "1"), seg(locale, "1469", "1", "1")) << locale;
    EXPECT_EQ(seg(locale, "69", "6", "1"), seg(locale, "1369", "6", "1")) << locale;
    EXPECT_EQ(seg(locale, "68", "1", "1"), seg(locale, "1468", "1", "1")) << locale;
    EXPECT_EQ(seg(locale, "70", "1", "1"), seg(locale, "1370", "1", "1")) << locale;
    EXPECT_NE(seg(locale, "69", "1", "1"), seg(locale, "1369", "1", "1")) << locale;
  }
  // Gregorian calendars keep the plain rule: the first year from 1950 ending in the digits.
  EXPECT_EQ(seg("en", "49", "12", "31"), date_json(2049, 12, 31));
  EXPECT_EQ(seg("en-u-ca-iso8601", "50", "1", "1"), date_json(1950, 1, 1));
}

// Day numbers from 1970-01-01 and back, proleptic Gregorian: the standard library's
// calendar, not the parser's own arithmetic, so the sweeps check it too.
int64_t days_from_civil(int64_t y, int m, int d) {
  using namespace std::chrono;
  const year_month_day date{year(static_cast<int>(y)), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))};
  return sys_days(date).time_since_epoch().count();
}
std::tuple<int32_t, uint8_t, uint8_t> civil_from_days(int64_t z) {
  using namespace std::chrono;
  const year_month_day date{sys_days(days(z))};
  return {static_cast<int>(date.year()), static_cast<uint8_t>(static_cast<unsigned>(date.month())),
          static_cast<uint8_t>(static_cast<unsigned>(date.day()))};
}

// Profiles of one locale's date texts, for sweeps over ISO days: what the formatter writes
// on a day, and what the parse reads from a text, which must write back as that very text
// (and read the same typed field by field).
struct DateSweep {
  NumberFormatterCache numbers;
  DateFormatterCache dates;
  ProfileMap<DateProfile> profiles;
  std::string locale;
  TemporalParserSetup setup;
  DateSweep(std::string_view locale_tag, DateLength length, int32_t start) : locale(locale_tag) {
    profiles["text"] = {length, DateInputProfile{InputMode::StrictText, start}};
    profiles["seg"] = {length, DateInputProfile{InputMode::Segments, start}};
    auto prepared = prepare_date_parser(numbers, dates, profiles, locale, "text", InputMode::StrictText);
    EXPECT_TRUE(prepared.ok()) << locale;
    if (prepared) setup = std::move(prepared).value();
  }
  std::string text_on(int64_t day) {
    const auto [y, m, d] = civil_from_days(day);
    auto text = format_date_with_profile(dates, profiles, locale, "text", y, m, d);
    EXPECT_TRUE(text.ok()) << locale << " " << y << "-" << int(m) << "-" << int(d);
    return text ? *text : std::string();
  }
  std::optional<int64_t> read(const std::string& text) {
    const std::string json = Fixture::shown(parse_date_json(numbers, dates, profiles, locale, "text", text));
    const std::map<F, std::string> fields = split(setup.data, text);
    if (compose(setup.data, fields) == text) {
      EXPECT_EQ(Fixture::shown(parse_date_segments_json(numbers, dates, profiles, locale, "seg", fields.at(F::Year),
                                                        fields.at(F::Month), fields.at(F::Day))),
                json)
          << locale << " " << text;
    }
    int y = 0, m = 0, d = 0;
    if (std::sscanf(json.c_str(), "{\"state\":\"valid\",\"value\":{\"year\":%d,\"month\":%d,\"day\":%d}", &y, &m,
                    &d) != 3)
      return std::nullopt;
    const int64_t day = days_from_civil(y, m, d);
    EXPECT_EQ(text_on(day), text) << locale << " " << json;
    return day;
  }
  // The text's year is written as two of the locale's digits in the layout: not signed, not
  // in another era (whose name is not the layout's literal), not in full.
  bool two_digit_year(const std::string& text) {
    const std::map<F, std::string> fields = split(setup.data, text);
    if (compose(setup.data, fields) != text || !fields.count(F::Year)) return false;
    const std::string& year = fields.at(F::Year);
    size_t at = 0, count = 0;
    for (; at < year.size(); ++count) {
      uint32_t n = 0;
      const char32_t cp = utf8::decode(year, at, &n);
      if (std::find(setup.digits.begin(), setup.digits.end(), cp) == setup.digits.end()) return false;
      at += n;
    }
    return count == 2;
  }
};

const int64_t LAST_DAY = days_from_civil(9999, 12, 31);

// The two-digit window in calendars whose years are not the Gregorian ones, found from the
// formatter's own texts: it opens at the first date from 1 January of the window's start
// whose year is written as two digits (earlier years are signed or of another era) and
// closes where that date's text comes again, a hundred calendar years on. The dates written
// there (every ninth day, and the last) read back to themselves, the repeated text to the
// window's first date, and of every two-digit year typed into dates of the window, whatever
// reads is written back as typed.
TEST(TemporalInput, TwoDigitWindowsOfOtherCalendarsReadBackWhatIsWritten) {
  const std::pair<std::string_view, int32_t> windows[] = {{"indian", 1}, {"persian", 1},       {"coptic", 1},
                                                          {"ethiopic", 1}, {"islamic-civil", 1}, {"buddhist", 9900}};
  for (const auto& [calendar, start] : windows) {
    // The first of a few languages whose short dates write the calendar's year in two digits.
    const int64_t from = days_from_civil(start, 1, 1), past = std::min(from + 700 * 366, LAST_DAY);
    std::optional<DateSweep> found;
    for (std::string_view language : {"cs", "de", "nl", "it"}) {
      found.emplace(std::string(language) + "-u-ca-" + std::string(calendar), DateLength::Short, start);
      if (found->two_digit_year(found->text_on(past))) break;
      found.reset();
    }
    ASSERT_TRUE(found) << calendar;
    DateSweep& sweep = *found;
    SCOPED_TRACE(sweep.locale + " from " + std::to_string(start));
    // Texts are written in the layout from the window on, so a bisection finds its opening.
    int64_t open = from;
    if (!sweep.two_digit_year(sweep.text_on(open))) {
      int64_t before = open, after = past;
      while (after - before > 1) {
        const int64_t mid = before + (after - before) / 2;
        (sweep.two_digit_year(sweep.text_on(mid)) ? after : before) = mid;
      }
      open = after;
      EXPECT_EQ(sweep.read(sweep.text_on(open - 1)), std::nullopt) << sweep.text_on(open - 1);
    }
    // A hundred calendar years are some 97 (Hijri) to 100 ISO years.
    const std::string first = sweep.text_on(open);
    int64_t close = std::min(open + 101 * 366, LAST_DAY + 1);
    for (int64_t day = open + 96 * 365; day < close; ++day)
      if (sweep.text_on(day) == first) close = day;
    ASSERT_GT(close - open, 96 * 365);

    for (int64_t day = open; day < close; day += 9) EXPECT_EQ(sweep.read(sweep.text_on(day)), day);
    EXPECT_EQ(sweep.read(sweep.text_on(close - 1)), close - 1);
    if (close <= LAST_DAY) {
      EXPECT_EQ(sweep.read(sweep.text_on(close)), open);
    }

    for (int64_t day = open; day < close; day += 3001) {
      std::map<F, std::string> fields = split(sweep.setup.data, sweep.text_on(day));
      for (int year = 0; year < 100; ++year) {
        fields[F::Year] = utf8::encode(sweep.setup.digits[year / 10]) + utf8::encode(sweep.setup.digits[year % 10]);
        sweep.read(compose(sweep.setup.data, fields));
      }
    }
  }
}

// The year range is that of the ISO date read, as format_date's is: years written in full
// read back up to ISO 9999 in every calendar that parses, also where the calendar's own
// years pass 9999 first (10000 BE is ISO 9457).
TEST(TemporalInput, WholeYearsReadBackToTheEndOfIsoYear9999) {
  for (std::string_view locale : {"en-u-ca-buddhist", "en-u-ca-ethiopic-amete-alem", "en-u-ca-persian",
                                  "en-u-ca-islamic-civil", "en-u-ca-indian", "en-u-ca-coptic"}) {
    SCOPED_TRACE(locale);
    DateSweep sweep(locale, DateLength::Short, 1950);
    for (int64_t day = days_from_civil(9400, 1, 1); day <= LAST_DAY; day += 37)
      EXPECT_EQ(sweep.read(sweep.text_on(day)), day) << sweep.text_on(day);
    EXPECT_EQ(sweep.read(sweep.text_on(LAST_DAY)), LAST_DAY);
  }
}

// A numeric month also takes the month texts the formatter writes in other digits (CLDR's
// dz writes December "12" among Tibetan digits), and only those.
TEST(TemporalInput, NumericMonthTakesTheFormattersOtherTexts) {
  const Digits tibetan = {U'\u0f20', U'\u0f21', U'\u0f22', U'\u0f23', U'\u0f24',
                          U'\u0f25', U'\u0f26', U'\u0f27', U'\u0f28', U'\u0f29'};
  TemporalParserData data;
  data.fields = {F::Year, F::Month, F::Day};
  data.separators = {"", "/", "/", ""};
  data.month_names = {{"12", {12}}};
  // The month typed within a whole date, and as a segment.
  const auto month_of = [&](std::string_view month) -> std::string {
    const std::string year = "\u0f22\u0f20\u0f22\u0f24", day = "\u0f21\u0f27";
    const auto shown = [](const auto& r) {
      return r ? *(*r)[F::Month] : std::string(temporal_state_text(r.error().state)) + " " + std::string(r.error().kind);
    };
    return shown(match_temporal_text(year + "/" + std::string(month) + "/" + day, data, tibetan)) + " | " +
           shown(parse_date_segments(data, tibetan, year, month, day));
  };
  const std::string foreign = "invalid foreign_or_invalid_digit";
  const std::pair<std::string_view, std::string> rows[] = {
      {"12", "12 | 12"},
      {"\u0f21\u0f22", "12 | 12"},  // the locale's digits still read
      {"\u0f21\u0f21", "11 | 11"},
      {"11", foreign + " | " + foreign},  // never written so
      {"1\u0f22", foreign + " | " + foreign},
      {"1", foreign + " | " + foreign},
      {"12x", "invalid wrong_date_separator | " + foreign},
  };
  for (const auto& [month, expected] : rows) EXPECT_EQ(month_of(month), expected) << month;

  // dz's medium dates of every month read back, typed whole or field by field.
  Fixture f;
  const TemporalParserData dz = f.setup_date("dz", "medium", InputMode::StrictText).data;
  for (uint8_t month = 1; month <= 12; ++month) {
    auto text = format_date_with_profile(f.dates, f.date, "dz", "medium", 2024, month, 17);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(f.date_text("dz", "medium", *text), date_json(2024, month, 17)) << *text;
    const std::map<F, std::string> typed = split(dz, *text);
    EXPECT_EQ(Fixture::shown(parse_date_segments_json(f.numbers, f.dates, f.date, "dz", "medium-seg",
                                                      typed.at(F::Year), typed.at(F::Month), typed.at(F::Day))),
              date_json(2024, month, 17))
        << *text;
  }
}

// Whatever the formatter writes parses back to the same fields, in every length, for
// Latin, Persian (own calendar and digits) and Thai (Buddhist years, two digits in short).
TEST(TemporalInput, RoundTripThroughFormatters) {
  Fixture f;
  struct Day {
    int32_t y;
    uint8_t m, d;
  };
  // With the two window edges: two-digit years of 1950-2049 read back.
  const Day days[] = {{1987, 11, 23}, {2024, 2, 29}, {2000, 1, 1}, {1999, 12, 31}, {2026, 8, 10}, {1950, 1, 1},
                      {2049, 12, 31}};
  struct Clock {
    uint8_t h, mi, s;
  };
  const Clock clocks[] = {{0, 5, 9}, {12, 0, 0}, {13, 47, 59}, {23, 59, 59}};
  for (std::string_view locale : {"en", "de", "fa", "th"}) {
    for (std::string_view length_name : {"short", "medium", "long"}) {
      const std::string length(length_name);
      for (const Day& day : days) {
        auto text = format_date_with_profile(f.dates, f.date, locale, length, day.y, day.m, day.d);
        ASSERT_TRUE(text.ok()) << locale << " " << length;
        EXPECT_EQ(f.date_text(locale, length, *text), date_json(day.y, day.m, day.d)) << locale << length << *text;
      }
      const TemporalParserData time_data = f.setup_time(locale, length_name, InputMode::StrictText).data;
      const bool seconds = std::find(time_data.fields.begin(), time_data.fields.end(), F::Second) !=
                           time_data.fields.end();
      for (const Clock& c : clocks) {
        auto text = format_time_with_profile(f.dates, f.time, locale, length_name, c.h, c.mi, c.s, 0);
        ASSERT_TRUE(text.ok()) << locale << " " << length;
        EXPECT_EQ(f.time_text(locale, length_name, *text), time_json(c.h, c.mi, seconds ? c.s : 0))
            << locale << length << *text;
        auto both = format_datetime_with_profile(f.dates, f.datetime, locale, length, 1987, 11, 23, c.h, c.mi, c.s, 0,
                                                 "", 0, 0);
        ASSERT_TRUE(both.ok()) << locale << " " << length;
        const std::string date_part = date_json(1987, 11, 23), time_part = time_json(c.h, c.mi, seconds ? c.s : 0);
        const std::string expected = date_part.substr(0, date_part.find("},")) + "," +
                                     time_part.substr(time_part.find("\"hour\""));
        EXPECT_EQ(f.datetime_text(locale, length, *both), expected) << locale << length << *both;
      }
    }
  }
}

// Calendars with their own year numbering and eras: dates written in full years read back.
TEST(TemporalInput, RoundTripOtherCalendars) {
  Fixture f;
  const std::tuple<int32_t, uint8_t, uint8_t> days[] = {{1987, 11, 23}, {2024, 2, 29}, {2024, 9, 11}, {2031, 3, 1}};
  for (std::string_view locale : {"am-u-ca-ethiopic", "am-u-ca-ethiopic-amete-alem", "en-u-ca-coptic",
                                  "en-u-ca-islamic-umalqura", "en-u-ca-islamic-civil", "hi-u-ca-indian",
                                  "en-u-ca-iso8601", "en-u-ca-buddhist", "ar-EG", "fa-u-nu-latn"}) {
    for (std::string_view length : {"medium", "long"}) {
      for (const auto& [y, m, d] : days) {
        auto text = format_date_with_profile(f.dates, f.date, locale, length, y, m, d);
        ASSERT_TRUE(text.ok()) << locale << " " << length;
        EXPECT_EQ(f.date_text(locale, length, *text), date_json(y, m, d)) << locale << " " << length << " " << *text;
      }
    }
  }
}

}  // namespace
}  // namespace nuvra::i18n
