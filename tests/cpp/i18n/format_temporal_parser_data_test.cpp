// Temporal parser data: input modes, calendars, the layout read off formatted samples,
// month names and day periods, and the refusals of inspect_temporal_parts.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "i18n/format/temporal_parser_data.h"

namespace nuvra::i18n {
namespace {

using F = TemporalField;

// Each test builds its own Fixture, so formatter caches and profile maps are never shared between
// tests; the three maps are what the prepare_* functions look profiles up in by name.
struct Fixture {
  NumberFormatterCache numbers;
  DateFormatterCache dates;
  ProfileMap<DateProfile> date;
  ProfileMap<TimeProfile> time;
  ProfileMap<DateTimeProfile> datetime;
  // Each length name gets four entries: a strict-text date profile and a "-seg" date profile in
  // segments mode, plus strict-text time and datetime profiles. The "none" and "seg" entries below
  // exist to trigger the missing-declaration and wrong-mode refusals.
  Fixture() {
    const std::pair<std::string, DateLength> lengths[] = {
        {"short", DateLength::Short}, {"medium", DateLength::Medium}, {"long", DateLength::Long}};
    for (const auto& [name, length] : lengths) {
      // The 1950 is the value that NumericLayouts later reads back as two_digit_year_start; the
      // "-seg" variant leaves it unset.
      date[name] = {length, DateInputProfile{InputMode::StrictText, 1950}};
      date[name + "-seg"] = {length, DateInputProfile{InputMode::Segments, std::nullopt}};
      time[name] = {length, TimeInputProfile{InputMode::StrictText}};
      datetime[name] = {length, TimeZoneNameLength::Long, DateTimeInputProfile{InputMode::StrictText, std::nullopt}};
    }
    // A std::nullopt input profile means the profile declares no input mode at all, which every
    // prepare_* call refuses whatever mode is asked for.
    date["none"] = {DateLength::Short, std::nullopt};
    time["none"] = {DateLength::Short, std::nullopt};
    time["seg"] = {DateLength::Short, TimeInputProfile{InputMode::Segments}};
    datetime["none"] = {DateLength::Short, TimeZoneNameLength::None, std::nullopt};
    datetime["seg"] = {DateLength::Short, TimeZoneNameLength::None,
                       DateTimeInputProfile{InputMode::Segments, std::nullopt}};
  }
  // Each wrapper passes the shared caches and the matching profile map. The mode defaults to
  // StrictText, so a call without a mode tests the strict path.
  I18nResult<TemporalParserSetup> of_date(std::string_view locale, std::string_view profile,
                                          InputMode mode = InputMode::StrictText) {
    return prepare_date_parser(numbers, dates, date, locale, profile, mode);
  }
  I18nResult<TemporalParserSetup> of_time(std::string_view locale, std::string_view profile,
                                          InputMode mode = InputMode::StrictText) {
    return prepare_time_parser(numbers, dates, time, locale, profile, mode);
  }
  I18nResult<TemporalParserSetup> of_datetime(std::string_view locale, std::string_view profile,
                                              InputMode mode = InputMode::StrictText) {
    return prepare_datetime_parser(numbers, dates, datetime, locale, profile, mode);
  }
};

// Collapses a result to "ok" or "CODE: message" so a whole table of outcomes compares with
// EXPECT_EQ and a failure prints the full error.
std::string error_of(const I18nResult<TemporalParserSetup>& setup) {
  return setup ? "ok" : setup.error().code + ": " + setup.error().message;
}

// The locale "e" is invalid, yet only the last row reports it, so checks run in this order:
// profile lookup, then input-mode declaration, then locale. A missing declaration gets a per-kind
// code (DATE, TIME, DATETIME), but a mode mismatch on time or datetime profiles uses the shared
// I18N_TEMPORAL_INPUT_MODE code.
TEST(TemporalParserData, InputModesThenLocaleThenCalendar) {
  Fixture f;
  const std::pair<std::string, std::string> rows[] = {
      {error_of(f.of_date("e", "nope")), "I18N_FORMAT_PROFILE_UNKNOWN: unknown date format profile \"nope\""},
      {error_of(f.of_date("e", "none")),
       "I18N_DATE_INPUT_MODE: date format profile \"none\" does not declare an input mode"},
      {error_of(f.of_date("e", "short-seg")),
       "I18N_DATE_INPUT_MODE: date format profile \"short-seg\" does not declare strict_text input"},
      {error_of(f.of_date("e", "short", InputMode::Segments)),
       "I18N_DATE_INPUT_MODE: date format profile \"short\" does not declare segments input"},
      {error_of(f.of_time("e", "none", InputMode::Segments)),
       "I18N_TIME_INPUT_MODE: time format profile \"none\" does not declare an input mode"},
      {error_of(f.of_time("e", "seg")),
       "I18N_TEMPORAL_INPUT_MODE: time format profile \"seg\" does not declare strict_text input"},
      {error_of(f.of_datetime("e", "none")),
       "I18N_DATETIME_INPUT_MODE: datetime format profile \"none\" does not declare an input mode"},
      {error_of(f.of_datetime("e", "short", InputMode::Segments)),
       "I18N_TEMPORAL_INPUT_MODE: datetime format profile \"short\" does not declare segments input"},
      {error_of(f.of_date("e", "short")),
       "I18N_FORMAT_LOCALE: invalid format locale \"e\": The given language subtag is invalid"},
  };
  for (const auto& [got, expected] : rows) EXPECT_EQ(got, expected);

  // The second string is the calendar name as it appears in the refusal; for example, the islamic
  // extension is reported as HijriSimulatedMecca.
  const std::pair<std::string_view, std::string_view> refused[] = {{"ja-u-ca-japanese", "Japanese"},
                                                                   {"zh-u-ca-chinese", "Chinese"},
                                                                   {"ko-u-ca-dangi", "Dangi"},
                                                                   {"he-u-ca-hebrew", "Hebrew"},
                                                                   {"ar-u-ca-islamic", "HijriSimulatedMecca"},
                                                                   {"en-u-ca-roc", "Roc"}};
  for (const auto& [locale, name] : refused) {
    const std::string tail = " needs explicit era or leap-month fields for calendar " + std::string(name);
    EXPECT_EQ(error_of(f.of_date(locale, "short")), "I18N_DATE_INPUT_CALENDAR: date profile \"short\"" + tail);
    // The datetime path runs the same date-calendar check under its own profile name, so its
    // message still says "date profile". Time profiles skip the check, which is why the same
    // locales give "ok" there.
    EXPECT_EQ(error_of(f.of_datetime(locale, "seg", InputMode::Segments)),
              "I18N_DATE_INPUT_CALENDAR: date profile \"seg\"" + tail);
    EXPECT_EQ(error_of(f.of_time(locale, "short")), "ok") << locale;
  }
  // These locales, including calendar extensions not in the refused list, pass the calendar check.
  for (std::string_view locale : {"fa", "th", "am-u-ca-ethiopic", "en-u-ca-islamic-umalqura", "en-u-ca-coptic",
                                  "hi-u-ca-indian", "en-u-ca-iso8601"})
    EXPECT_EQ(error_of(f.of_date(locale, "short")), "ok") << locale;
}

TEST(TemporalParserData, NumericLayouts) {
  Fixture f;
  auto en = f.of_date("en", "short");
  ASSERT_TRUE(en.ok()) << error_of(en);
  // A US short date yields month, day, year. There is always one more separator than there are
  // fields: text before the first field, between each pair, and after the last. So three fields
  // give four separators: "", "/", "/", "".
  EXPECT_EQ(en->data.fields, (std::vector<F>{F::Month, F::Day, F::Year}));
  EXPECT_EQ(en->data.separators, (std::vector<std::string>{"", "/", "/", ""}));
  EXPECT_TRUE(en->data.numeric_month);
  EXPECT_TRUE(en->data.month_names.empty());
  EXPECT_EQ(en->two_digit_year_start, 1950);
  // digits maps each value to the locale's digit character: index 7 is '7' for en, and index 0 is
  // U+0660 for ar-EG below.
  EXPECT_EQ(en->digits[7], U'7');
  ASSERT_NE(en->calendar, nullptr);

  auto de = f.of_datetime("de", "medium");
  ASSERT_TRUE(de.ok()) << error_of(de);
  // Six fields give seven separators. ", " joins the date to the time, and a 24-hour German time
  // has no day periods.
  EXPECT_EQ(de->data.fields, (std::vector<F>{F::Day, F::Month, F::Year, F::Hour, F::Minute, F::Second}));
  EXPECT_EQ(de->data.separators, (std::vector<std::string>{"", ".", ".", ", ", ":", ":", ""}));
  EXPECT_TRUE(de->data.day_periods.empty());

  // The formatter's directional marks are gone; the month is in the locale's own digits.
  auto ar = f.of_date("ar-EG", "short");
  ASSERT_TRUE(ar.ok()) << error_of(ar);
  EXPECT_TRUE(ar->data.numeric_month);
  EXPECT_EQ(ar->digits[0], U'\u0660');
  // U+200F must not survive in any separator, so strict parsing does not require the user to type
  // it.
  for (const std::string& s : ar->data.separators) EXPECT_EQ(s.find("\u200f"), std::string::npos);

  // An era is no field: it stays in the literal text.
  auto buddhist = f.of_date("en-u-ca-buddhist", "short");
  ASSERT_TRUE(buddhist.ok()) << error_of(buddhist);
  EXPECT_EQ(buddhist->data.fields.size(), 3u);
  // The Buddhist era text is folded into the trailing separator, which is why that separator is
  // longer than one character.
  EXPECT_GT(buddhist->data.separators.back().size(), 1u);
}

TEST(TemporalParserData, MonthNamesAndDayPeriods) {
  Fixture f;
  auto en = f.of_date("en", "long");
  ASSERT_TRUE(en.ok()) << error_of(en);
  EXPECT_FALSE(en->data.numeric_month);
  const std::vector<MonthName>& names = en->data.month_names;
  ASSERT_EQ(names.size(), 12u);
  std::vector<uint8_t> months;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      // A strictly increasing order by name also means no two entries share a name.
      EXPECT_LT(names[i - 1].name, names[i].name);
    }
    ASSERT_EQ(names[i].months.size(), 1u) << names[i].name;
    months.push_back(names[i].months[0]);
  }
  std::sort(months.begin(), months.end());
  // Each name maps to exactly one month, and sorting the months shows that all twelve appear once.
  EXPECT_EQ(months, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

  // Month numbers are the calendar's: Persian months of 2024 are 1 to 12 as well.
  auto fa = f.of_date("fa", "long");
  ASSERT_TRUE(fa.ok()) << error_of(fa);
  EXPECT_EQ(fa->data.month_names.size(), 12u);

  auto twelve = f.of_time("en", "short");
  ASSERT_TRUE(twelve.ok()) << error_of(twelve);
  // In a 12-hour pattern the day period is a field of its own. Its two names are ordered with the
  // non-PM entry first.
  EXPECT_EQ(twelve->data.fields, (std::vector<F>{F::Hour, F::Minute, F::DayPeriod}));
  ASSERT_EQ(twelve->data.day_periods.size(), 2u);
  EXPECT_FALSE(twelve->data.day_periods[0].is_pm);
  EXPECT_TRUE(twelve->data.day_periods[1].is_pm);
  EXPECT_NE(twelve->data.day_periods[0].name, twelve->data.day_periods[1].name);

  auto twenty_four = f.of_time("de", "short");
  ASSERT_TRUE(twenty_four.ok()) << error_of(twenty_four);
  // A 24-hour German time yields only hour and minute, with no day-period field or names.
  EXPECT_EQ(twenty_four->data.fields, (std::vector<F>{F::Hour, F::Minute}));
  EXPECT_TRUE(twenty_four->data.day_periods.empty());
}

// Parts are half-open [start, end) ranges in UTF-16 units of the formatted text, tagged with a
// type string. The text is 14 units long, so a range ending at 40 lies outside it.
TEST(TemporalParserData, InspectRefusesWhatCannotBeTyped) {
  const std::array<char32_t, 10> latin = {U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9'};
  const icu::UnicodeString text(u"23\u200f.11.1987 AD");  // day 0-2, mark, month 4-6, year 7-11, era 12-14
  const auto inspect = [&](std::vector<TemporalPart> parts, const icu::UnicodeString& t,
                           InputMode mode = InputMode::StrictText) {
    auto out = inspect_temporal_parts(t, std::move(parts), latin, "p", mode);
    return out ? std::string("ok") : out.error().code + ": " + out.error().message;
  };
  const std::string prefix = "I18N_TEMPORAL_INPUT_UNSUPPORTED: temporal profile \"p\" ";
  // A weekday part is refused by name even when a valid day field sits beside it.
  EXPECT_EQ(inspect({{0, 2, "day"}, {12, 14, "weekday"}}, text), prefix + "needs the unsupported field \"weekday\"");
  // An era alone is not editable, so a text whose only part is an era leaves nothing to type.
  EXPECT_EQ(inspect({{12, 14, "era"}}, text), prefix + "resolved no editable fields");
  // [0,2) and [1,3) overlap, [4,4) is empty, and [4,40) runs past the text; all three cases share
  // one data error.
  EXPECT_EQ(inspect({{0, 2, "day"}, {1, 3, "month"}}, text),
            "I18N_TEMPORAL_INPUT_DATA: temporal profile \"p\" returned overlapping or invalid parts");
  EXPECT_EQ(inspect({{0, 2, "day"}, {4, 4, "month"}}, text),
            "I18N_TEMPORAL_INPUT_DATA: temporal profile \"p\" returned overlapping or invalid parts");
  EXPECT_EQ(inspect({{0, 2, "day"}, {4, 40, "month"}}, text),
            "I18N_TEMPORAL_INPUT_DATA: temporal profile \"p\" returned overlapping or invalid parts");
  // Between "23" and "11" lies only U+200E. After directional marks are removed the gap is empty,
  // so strict text has nothing to tell the fields apart by.
  EXPECT_EQ(inspect({{0, 2, "day"}, {3, 5, "month"}}, icu::UnicodeString(u"23\u200e11")),
            prefix + "has no visible separator between fields");
  // The segment parsers read no separators, so fields may touch.
  EXPECT_EQ(inspect({{0, 2, "day"}, {3, 5, "month"}}, icu::UnicodeString(u"23\u200e11"), InputMode::Segments), "ok");

  // The parts are given out of order, and the result comes back ordered by start. The era at
  // [12,14) is not a field: the space at 11 plus "AD" become the trailing " AD". The mark at unit
  // 2 is dropped, leaving "." as the first inner separator.
  auto data =
      inspect_temporal_parts(text, {{7, 11, "year"}, {0, 2, "day"}, {12, 14, "era"}, {4, 6, "month"}}, latin, "p",
                             InputMode::StrictText);
  ASSERT_TRUE(data.ok());
  EXPECT_EQ(data->fields, (std::vector<F>{F::Day, F::Month, F::Year}));
  EXPECT_EQ(data->separators, (std::vector<std::string>{"", ".", ".", " AD"}));
  EXPECT_TRUE(data->numeric_month);
  // The month span "Nov" holds no digits, so numeric_month is false; the "11" above is all digits
  // and gives true.
  auto words = inspect_temporal_parts(icu::UnicodeString(u"23 Nov 1987"),
                                      {{0, 2, "day"}, {3, 6, "month"}, {7, 11, "year"}}, latin, "p",
                                      InputMode::StrictText);
  ASSERT_TRUE(words.ok());
  EXPECT_FALSE(words->numeric_month);
}

}  // namespace
}  // namespace nuvra::i18n
