// Date, time and datetime formatting: field ranges and their messages, check order,
// proleptic dates, leap seconds, hour cycles, zone names and offsets. Exact texts only
// where CLDR has been stable for years (numeric English and German forms); structure else.
#include <gtest/gtest.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>

#include <string>
#include <string_view>
#include <vector>

#include "i18n/format/date_time_format.h"

namespace nuvra::i18n {
namespace {

// Builds the three profile maps the helpers look up: short, medium and long under their plain
// names, and for datetimes two more entries each, whose "-z" and "-zzzz" suffixes ask for a short
// or a long zone name.
struct Profiles {
  ProfileMap<DateProfile> date;
  ProfileMap<TimeProfile> time;
  ProfileMap<DateTimeProfile> datetime;
  Profiles() {
    const std::pair<std::string, DateLength> lengths[] = {
        {"short", DateLength::Short}, {"medium", DateLength::Medium}, {"long", DateLength::Long}};
    for (const auto& [name, length] : lengths) {
      date[name] = {length, std::nullopt};
      time[name] = {length, std::nullopt};
      datetime[name] = {length, TimeZoneNameLength::None, std::nullopt};
      datetime[name + "-z"] = {length, TimeZoneNameLength::Short, std::nullopt};
      datetime[name + "-zzzz"] = {length, TimeZoneNameLength::Long, std::nullopt};
    }
  }
};

template <class R>
std::string shown(const R& out) {
  // Turns a result into one comparable string: the formatted text on success, else "code:
  // message", so expected errors can be written as plain text.
  return out ? *out : out.error().code + ": " + out.error().message;
}

struct Fixture {
  DateFormatterCache cache;
  Profiles profiles;
  // Each helper forwards to one formatting entry point with the fixture's shared cache, so a
  // locale loaded by one call stays cached for the later ones.
  std::string date(std::string_view locale, std::string_view profile, int32_t y, uint8_t m, uint8_t d) {
    return shown(format_date_with_profile(cache, profiles.date, locale, profile, y, m, d));
  }
  std::string time(std::string_view locale, std::string_view profile, uint8_t h, uint8_t mi, uint8_t s,
                   uint32_t ns = 0) {
    return shown(format_time_with_profile(cache, profiles.time, locale, profile, h, mi, s, ns));
  }
  // The defaults give zone "", offset 0, instant 0 and the fields 2024-07-01 09:30:00. Tests
  // override only as many leading arguments as they need, which is why zone, offset and instant
  // come before the fields.
  std::string datetime(std::string_view locale, std::string_view profile, std::string_view zone, int32_t offset = 0,
                       int64_t epoch = 0, int32_t y = 2024, uint8_t m = 7, uint8_t d = 1, uint8_t h = 9,
                       uint8_t mi = 30, uint8_t s = 0, uint32_t ns = 0) {
    return shown(format_datetime_with_profile(cache, profiles.datetime, locale, profile, y, m, d, h, mi, s, ns, zone,
                                              offset, epoch));
  }
};

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

TEST(FormatDateTime, CivilDaysCountEveryDayOfTheRange) {
  // Day numbers count from 1970-01-01 as zero. Worked: 30 × 365 + 7 leap days (1972 to 1996) =
  // 10,957 for 2000-01-01, plus 31 + 29 = 11,017 for 2000-03-01.
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11'017);
  EXPECT_EQ(days_from_civil(0, 3, 1), -719'468);
  // Walks every valid date from -9999-01-01 to 9999-12-31 in order and requires each day number to
  // be one more than the previous one, so the first gap or repeat fails with that date.
  int64_t expected = days_from_civil(-9999, 1, 1);
  int64_t leap_years = 0;
  for (int32_t y = -9999; y <= 9999; ++y) {
    leap_years += days_in_month(y, 2) == 29;
    for (uint32_t m = 1; m <= 12; ++m) {
      for (uint32_t d = 1; d <= days_in_month(y, m); ++d) {
        if (days_from_civil(y, m, d) != expected++) FAIL() << y << "-" << m << "-" << d;
      }
    }
  }
  // Years 1 to 9999 hold 2,499 − 99 + 24 = 2,424 leap years, the negative years mirror them, and
  // year 0 is leap: 4,849 in all.
  EXPECT_EQ(leap_years, 2 * 2425 - 1);  // 400-year cycles of 97 leap years, around year 0
}

TEST(FormatDateTime, FieldRangesAndTheirMessages) {
  Fixture f;
  const auto range = [](std::string_view code, std::string_view text) {
    return std::string(code) + ": " + std::string(text);
  };
  struct Row {
    std::string got, expected;
  };
  // The day's upper bound follows the month and the leap year: 2000 is leap as a multiple of 400,
  // 1900 is not. Where several fields are bad, year is reported before month and month before day,
  // as the 13/40 rows show. Seconds allow 60, and nanoseconds are checked but not shown in the
  // medium form.
  const Row rows[] = {
      {f.date("de", "medium", 2024, 2, 29), "29.02.2024"},
      {f.date("de", "medium", 2000, 2, 29), "29.02.2000"},
      {f.date("de", "medium", 2023, 2, 29), range("I18N_DATE_VALUE", "The day = 29 argument is out of range 1..=28")},
      {f.date("de", "medium", 1900, 2, 29), range("I18N_DATE_VALUE", "The day = 29 argument is out of range 1..=28")},
      {f.date("de", "medium", 2024, 4, 31), range("I18N_DATE_VALUE", "The day = 31 argument is out of range 1..=30")},
      {f.date("de", "medium", 2024, 1, 0), range("I18N_DATE_VALUE", "The day = 0 argument is out of range 1..=31")},
      {f.date("de", "medium", 2024, 0, 1), range("I18N_DATE_VALUE", "The month = 0 argument is out of range 1..=12")},
      {f.date("de", "medium", 2024, 13, 40),
       range("I18N_DATE_VALUE", "The month = 13 argument is out of range 1..=12")},
      {f.date("de", "medium", 10000, 13, 40),
       range("I18N_DATE_VALUE", "The year = 10000 argument is out of range -9999..=9999")},
      {f.date("de", "medium", -10000, 1, 1),
       range("I18N_DATE_VALUE", "The year = -10000 argument is out of range -9999..=9999")},
      {f.time("de", "medium", 24, 0, 0), range("I18N_TIME_VALUE", "The Hour = 24 argument is out of range 0..=23")},
      {f.time("de", "medium", 23, 60, 0), range("I18N_TIME_VALUE", "The Minute = 60 argument is out of range 0..=59")},
      {f.time("de", "medium", 23, 59, 61), range("I18N_TIME_VALUE", "The Second = 61 argument is out of range 0..=60")},
      {f.time("de", "medium", 23, 59, 59, 1'000'000'000),
       range("I18N_TIME_VALUE", "The Nanosecond = 1000000000 argument is out of range 0..=999999999")},
      {f.time("de", "medium", 23, 59, 59, 999'999'999), "23:59:59"},
      {f.time("de", "medium", 23, 59, 60), "23:59:60"},
      {f.datetime("de", "medium", "", 0, 0, 2023, 2, 29),
       range("I18N_DATETIME_VALUE", "The day = 29 argument is out of range 1..=28")},
      {f.datetime("de", "medium", "", 0, 0, 2024, 2, 29, 24),
       range("I18N_DATETIME_VALUE", "The Hour = 24 argument is out of range 0..=23")},
      // A field is reported before the zone and the offset are looked at.
      {f.datetime("de", "long-z", "not a zone", 99'999, 0, 2024, 2, 29, 1, 2, 61),
       range("I18N_DATETIME_VALUE", "The Second = 61 argument is out of range 0..=60")},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.expected);
  // The lowest allowed year formats in the English long form without any error code.
  EXPECT_FALSE(contains(f.date("en", "long", -9999, 1, 1), "I18N_"));
}

TEST(FormatDateTime, ProfileThenLocaleThenFields) {
  Fixture f;
  // Profile lookup comes first: the locale "e" is invalid and the year out of range, yet the
  // unknown profile is what is reported. Names are case-sensitive ("Short"), and a quote in the
  // name is escaped in the message.
  EXPECT_EQ(f.date("e", "nope", 10000, 1, 1), "I18N_FORMAT_PROFILE_UNKNOWN: unknown date format profile \"nope\"");
  EXPECT_EQ(f.time("e", "Short", 99, 0, 0), "I18N_FORMAT_PROFILE_UNKNOWN: unknown time format profile \"Short\"");
  EXPECT_EQ(f.datetime("e", "x\"y", "nowhere"),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown datetime format profile \"x\\\"y\"");
  // With a known profile, the invalid locale is reported before bad fields and before an
  // unrecognized zone.
  const std::string bad_locale =
      "I18N_FORMAT_LOCALE: invalid format locale \"e\": The given language subtag is invalid";
  EXPECT_EQ(f.date("e", "short", 10000, 1, 1), bad_locale);
  EXPECT_EQ(f.time("e", "short", 99, 0, 0), bad_locale);
  EXPECT_EQ(f.datetime("e", "short-z", "nowhere", 0, 0, 10000), bad_locale);
  // Failed locales leave nothing in the cache.
  EXPECT_EQ(f.cache.locale_count(), 0u);
}

TEST(FormatDateTime, NumericFormsAndProlepticDates) {
  Fixture f;
  struct Row {
    std::string got, expected;
  };
  // Datetime profiles without a zone name accept any zone and offset, since neither is looked at;
  // the short forms drop the seconds.
  const Row rows[] = {
      {f.date("en", "short", 2024, 2, 29), "2/29/24"},
      {f.date("de", "short", 2024, 2, 29), "29.02.24"},
      {f.time("de", "short", 13, 5, 9), "13:05"},
      {f.time("de", "medium", 13, 5, 9, 999'000'000), "13:05:09"},
      {f.datetime("de", "short", "not a zone"), "01.07.24, 09:30"},
      {f.datetime("de", "medium", "", 99'999, 0, 2024, 7, 1, 0, 0, 60), "01.07.2024, 00:00:60"},
      // Gregorian rules before 1582: 1000 is no leap year, and the ten days dropped in
      // October 1582 exist.
      {f.date("de", "medium", 1582, 10, 10), "10.10.1582"},
      {f.date("de", "medium", 1000, 3, 1), "01.03.1000"},
      {f.date("de", "medium", 1000, 2, 29), "I18N_DATE_VALUE: The day = 29 argument is out of range 1..=28"},
      {f.date("de", "medium", 1, 1, 1), "01.01.1"},
      {f.date("de", "medium", 9999, 12, 31), "31.12.9999"},
  };
  for (const Row& row : rows) EXPECT_EQ(row.got, row.expected);
  // Year 0 is 1 BC and a leap year.
  EXPECT_FALSE(contains(f.date("en", "long", 0, 2, 29), "I18N_"));
  // The locale's calendar: the Buddhist year of 2024, also for a date before 1582.
  EXPECT_TRUE(contains(f.date("en-u-ca-buddhist", "long", 2024, 2, 29), "2567"));
  // Buddhist years run 543 ahead: 2024 + 543 = 2567 and 1000 + 543 = 1543.
  EXPECT_TRUE(contains(f.date("en-u-ca-buddhist", "long", 1000, 3, 1), "1543"));
}

TEST(FormatDateTime, LeapSecondUsesTheLocaleDigits) {
  Fixture f;
  // English medium time is 12-hour, so 13:05:60 shows as 1:05:60.
  const std::string english = f.time("en", "medium", 13, 5, 60);
  EXPECT_TRUE(contains(english, "1:05:60")) << english;
  const std::string arabic = f.time("ar-EG", "medium", 13, 5, 60);
  EXPECT_TRUE(contains(arabic, "\u0665:\u0666\u0660")) << arabic;  // 5:60
  // The leap second must come out in the locale's digits, so no ASCII "60" may remain.
  EXPECT_FALSE(contains(arabic, "60")) << arabic;
  // Only the second changes: 23:59:60 stays on its own day.
  EXPECT_EQ(f.datetime("de", "medium", "", 0, 0, 2016, 12, 31, 23, 59, 60), "31.12.2016, 23:59:60");
}

TEST(FormatDateTime, HourCycles) {
  Fixture f;
  struct Row {
    std::string_view locale;
    uint8_t hour;
    std::string_view present, absent;
  };
  // Each row names a text that must appear and one that must not, checked for all three lengths.
  // The hc extension overrides the locale default: h11 shows noon as 0, h24 shows midnight as 24.
  const Row rows[] = {
      {"en", 13, "1:05", "13"},          {"de", 13, "13:05", "PM"},         {"en-u-hc-h23", 13, "13:05", "PM"},
      {"en-u-hc-h23", 0, "0:05", "AM"},  {"de-u-hc-h12", 13, "1:05", "13"}, {"en-u-hc-h11", 12, "0:05", "12"},
      {"de-u-hc-h24", 0, "24:05", "PM"},
  };
  for (const Row& row : rows) {
    for (std::string_view profile : {"short", "medium", "long"}) {
      const std::string text = f.time(row.locale, profile, row.hour, 5, 0);
      EXPECT_TRUE(contains(text, row.present)) << row.locale << " " << profile << ": " << text;
      EXPECT_FALSE(contains(text, row.absent)) << row.locale << " " << profile << ": " << text;
    }
  }
  // The short 12-hour forms still carry the day period mark.
  EXPECT_TRUE(contains(f.time("en", "short", 13, 5, 0), "PM"));
  EXPECT_TRUE(contains(f.time("de-u-hc-h12", "short", 13, 5, 0), "PM"));
}

TEST(FormatDateTime, PatternsCarryAZoneOnlyWhenAsked) {
  // Collects each run of zone pattern letters outside quotes; an apostrophe toggles quoting, so
  // "HH:mm:ss 'z' v" yields only "v".
  const auto zone_runs = [](const icu::UnicodeString& pattern) {
    std::vector<std::string> runs;
    bool quoted = false;
    for (int32_t i = 0; i < pattern.length();) {
      const char16_t c = pattern[i];
      if (c == u'\'') quoted = !quoted;
      int32_t j = i + 1;
      if (!quoted && std::u16string_view(u"zZvVOXx").find(c) != std::u16string_view::npos) {
        while (j < pattern.length() && pattern[j] == c) ++j;
        // The run is stored as the same letter repeated, e.g. "zzzz", so it compares directly with
        // the expected runs.
        runs.push_back(std::string(static_cast<size_t>(j - i), static_cast<char>(c)));
      }
      i = j;
    }
    return runs;
  };
  for (const char* tag : {"en", "de", "zh", "ja", "ko", "th", "fa", "ar", "hi", "ru", "he", "fr-CA"}) {
    const icu::Locale locale = icu::Locale::forLanguageTag(tag, *std::make_unique<UErrorCode>(U_ZERO_ERROR));
    for (DateLength length : {DateLength::Short, DateLength::Medium, DateLength::Long}) {
      using Runs = std::vector<std::string>;
      // Plain time and datetime patterns must carry no zone letter at all; the zoned sets must
      // carry exactly one run, "z" for short and "zzzz" for long, whatever letters the locale's
      // own pattern used.
      const std::pair<DateFieldSet, Runs> cases[] = {{DateFieldSet::Time, {}},
                                                     {DateFieldSet::DateTime, {}},
                                                     {DateFieldSet::ZonedShort, {"z"}},
                                                     {DateFieldSet::ZonedLong, {"zzzz"}}};
      for (const auto& [fields, expected] : cases) {
        auto pattern = date_format_pattern(locale, {fields, length});
        ASSERT_TRUE(pattern.ok()) << tag;
        std::string text;
        pattern->toUTF8String(text);
        EXPECT_EQ(zone_runs(*pattern), expected) << tag << ": " << text;
        // A pattern may not be empty or begin or end with a space, so adding or removing a zone
        // leaves no stray separator.
        EXPECT_FALSE(text.empty() || text.front() == ' ' || text.back() == ' ') << tag << ": " << text;
      }
    }
  }
  struct Row {
    std::u16string_view pattern, stripped;
  };
  // without_zone_fields drops zone letters together with the spaces, brackets, parentheses and
  // commas that set them apart on either side, while quoted literals such as 'z' and 'ч' and a day
  // period before the hour stay.
  const Row rows[] = {{u"h:mm:ss a z", u"h:mm:ss a"},       {u"zzzz HH:mm:ss", u"HH:mm:ss"},
                      {u"H:mm:ss (zzzz)", u"H:mm:ss"},      {u"H 'h' mm 'min' ss 's' zzzz", u"H 'h' mm 'min' ss 's'"},
                      {u"HH:mm:ss 'z' v", u"HH:mm:ss 'z'"}, {u"HH.mm.ssZZZZZ", u"HH.mm.ss"},
                      {u"Bh:mm:ss [z]", u"Bh:mm:ss"},       {u"h:mm:ss a, zzzz", u"h:mm:ss a"},
                      {u"zzzz\u3000HH:mm", u"HH:mm"},      {u"H:mm:ss 'ч'. z", u"H:mm:ss 'ч'."},
                      {u"a h시 m분 s초 z", u"a h시 m분 s초"}};
  for (const Row& row : rows) {
    const icu::UnicodeString got = without_zone_fields(icu::UnicodeString(row.pattern.data(), row.pattern.size()));
    EXPECT_EQ(std::u16string_view(got.getBuffer(), got.length()), row.stripped);
  }
}

// Where the locale's long time pattern sets its zone apart with punctuation ("[z]", "(z)",
// ", z"), the time without a zone drops that punctuation and a zone added to a shorter time
// keeps it. ICU's own pattern for the same fields is the reference.
TEST(FormatDateTime, ZonePunctuationFollowsTheLocale) {
  Fixture f;
  const int64_t summer = 1'719'846'245;  // 2024-07-01T15:04:05Z, 11:04:05 in New York
  // Reference text from ICU: take the locale's time pattern for the style, reduce it to a
  // skeleton, remove every zone letter, add 'z' if asked, let the pattern generator choose the
  // best pattern, then format the instant in the given zone.
  const auto icu_pattern_text = [](const icu::Locale& locale, icu::DateFormat::EStyle style, bool zone,
                                   UDate instant, const char* zone_id) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> plain(icu::DateFormat::createTimeInstance(style, locale));
    icu::UnicodeString pattern;
    dynamic_cast<icu::SimpleDateFormat&>(*plain).toPattern(pattern);
    icu::UnicodeString skeleton = icu::DateTimePatternGenerator::staticGetSkeleton(pattern, status);
    for (char16_t letter : std::u16string_view(u"zZvVOXx")) skeleton.findAndReplace(icu::UnicodeString(letter), u"");
    if (zone) skeleton += u'z';
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    icu::SimpleDateFormat format(generator->getBestPattern(skeleton, status), locale, status);
    format.adoptTimeZone(icu::TimeZone::createTimeZone(zone_id));
    icu::UnicodeString out;
    format.format(instant, out);
    std::string text;
    out.toUTF8String(text);
    // The status collects failures from the skeleton, generator and format calls, so one check
    // covers all of them.
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    return text;
  };
  const std::pair<std::string_view, icu::DateFormat::EStyle> lengths[] = {
      {"short", icu::DateFormat::kShort}, {"medium", icu::DateFormat::kMedium}, {"long", icu::DateFormat::kLong}};
  for (const char* tag : {"zh-TW", "zh-Hant", "zh-Hant-HK", "zh-Hant-MO", "yue", "yue-Hant", "yue-Hant-HK", "sq",
                          "fa", "es", "hr", "en", "de", "zh"}) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    for (const auto& [length, style] : lengths) {
      const std::string profile(length);
      const std::string time = f.time(tag, profile, 15, 4, 5);
      // Without a zone the time must match ICU exactly; the instant is 15 × 3,600,000 + 4 × 60,000
      // + 5,000 = 54,245,000 ms, 15:04:05 on the epoch day in UTC.
      EXPECT_EQ(time, icu_pattern_text(locale, style, false, 15 * 3'600'000.0 + 4 * 60'000 + 5'000, "UTC"))
          << tag << " " << length;
      // The fields 11:04:05 are New York local time at the instant, offset −14,400 s (−4 h), so
      // both texts describe the same moment; only endings are compared, since the date part
      // differs by locale.
      const std::string plain = f.datetime(tag, profile, "", 0, 0, 2024, 7, 1, 11, 4, 5);
      const std::string zoned =
          f.datetime(tag, profile + "-z", "America/New_York", -14'400, summer, 2024, 7, 1, 11, 4, 5);
      const std::string plain_time = icu_pattern_text(locale, style, false, summer * 1000.0, "America/New_York");
      const std::string zoned_time = icu_pattern_text(locale, style, true, summer * 1000.0, "America/New_York");
      EXPECT_TRUE(plain.ends_with(plain_time)) << tag << " " << length << ": " << plain << " | " << plain_time;
      EXPECT_TRUE(zoned.ends_with(zoned_time)) << tag << " " << length << ": " << zoned << " | " << zoned_time;
    }
  }
}

TEST(FormatDateTime, ZoneIdentifiers) {
  icu::UnicodeString canonical;
  // Besides canonical names, links and legacy IDs such as US/Eastern, Asia/Calcutta, GMT0, EST and
  // CST6CDT are accepted.
  for (std::string_view id : {"America/New_York", "US/Eastern", "Asia/Calcutta", "Asia/Kolkata", "UTC", "Etc/UTC",
                              "GMT", "GMT0", "Etc/GMT+5", "EST", "CST6CDT", "Europe/Berlin"})
    EXPECT_TRUE(canonical_iana_zone(id, canonical)) << id;
  // Offsets written as text, abbreviations such as PST and IST, SystemV names, Etc/Unknown,
  // unknown names, the empty string and a name with an extra trailing byte are all refused.
  for (std::string_view id : {"", "not a zone", "+02:00", "GMT+2", "GMT+02:00", "PST", "IST", "SystemV/EST5",
                              "Etc/Unknown", "America/Nowhere", "America/New_York\xff"})
    EXPECT_FALSE(canonical_iana_zone(id, canonical)) << id;
}

TEST(FormatDateTime, ZoneNamesOffsetsAndTheirErrors) {
  Fixture f;
  const int64_t summer = 1'719'840'600;  // 2024-07-01T13:30Z
  const int64_t winter = 1'705'311'000;  // 2024-01-15T09:30Z
  // The naming instant chooses the name; the fields stay as given.
  const std::string daylight = f.datetime("en", "medium-zzzz", "America/New_York", -14'400, summer);
  const std::string standard = f.datetime("en", "medium-zzzz", "America/New_York", -14'400, winter);
  EXPECT_TRUE(contains(daylight, "Daylight")) << daylight;
  EXPECT_TRUE(contains(standard, "Standard")) << standard;
  const std::string fields = f.datetime("en", "medium", "");
  // The zoned text starts with exactly the unzoned text, so the zone is only appended.
  EXPECT_EQ(daylight.substr(0, fields.size()), fields);
  EXPECT_EQ(standard.substr(0, fields.size()), fields);
  // The link US/Eastern gives the same text as America/New_York.
  EXPECT_EQ(f.datetime("en", "medium-zzzz", "US/Eastern", -14'400, summer), daylight);

  struct Row {
    std::string_view profile, zone;
    int32_t offset;
    std::string_view ending;
  };
  // Offsets are seconds: 3,600 is one hour and 64,800 the 18-hour limit. Etc/GMT+5 is a fixed zone
  // at −5 h, so −18,000 shows as GMT-5 and 64,800 as GMT+18.
  const Row rows[] = {
      {"short-z", "UTC", 0, "UTC"},
      // A fixed zone given another offset shows only that offset.
      {"short-z", "UTC", 3'600, "GMT+1"},
      {"short-zzzz", "UTC", 3'600, "GMT+01:00"},
      {"short-z", "Etc/GMT+5", -18'000, "GMT-5"},
      {"short-z", "Etc/GMT+5", 64'800, "GMT+18"},
      {"short-zzzz", "GMT", -64'800, "GMT-18:00"},
  };
  for (const Row& row : rows) {
    const std::string text = f.datetime("de", row.profile, row.zone, row.offset, summer);
    // The German short fields are followed by one space and then the zone.
    EXPECT_TRUE(text.starts_with("01.07.24, 09:30 ")) << text;
    EXPECT_TRUE(text.ends_with(row.ending)) << row.zone << " " << row.offset << ": " << text;
  }
  EXPECT_TRUE(f.datetime("en", "short-zzzz", "Etc/UTC", 0, summer).ends_with(" Coordinated Universal Time"));
  // A zone without a name of its own in the locale falls back to the given offset.
  EXPECT_TRUE(f.datetime("de", "short-z", "America/New_York", -14'400, summer).ends_with("GMT-4"));
  // Instants far outside the field years still name the zone.
  EXPECT_FALSE(contains(f.datetime("en", "long-z", "Europe/Berlin", 3'600, INT64_MIN), "I18N_"));
  EXPECT_FALSE(contains(f.datetime("en", "long-z", "Europe/Berlin", 3'600, INT64_MAX), "I18N_"));

  const std::string offset_error =
      "I18N_TIME_ZONE_OFFSET: invalid UTC offset: The time zone offset was invalid. Must be within \u00b118:00:00.";
  // 64,801 is one second past +18:00:00; INT32_MIN is far past the negative limit.
  EXPECT_EQ(f.datetime("en", "long-zzzz", "Europe/Berlin", 64'801), offset_error);
  EXPECT_EQ(f.datetime("en", "long-zzzz", "Europe/Berlin", -64'801), offset_error);
  EXPECT_EQ(f.datetime("en", "long-zzzz", "Europe/Berlin", INT32_MIN), offset_error);
  // The zone is checked before the offset: 99,999 is out of range, yet the zone error is reported.
  EXPECT_EQ(f.datetime("en", "short-z", "not a zone", 99'999),
            "I18N_TIME_ZONE_DATA: ICU does not recognize IANA time-zone ID \"not a zone\"");
  EXPECT_EQ(f.datetime("en", "short-z", "+02:00"),
            "I18N_TIME_ZONE_DATA: ICU does not recognize IANA time-zone ID \"+02:00\"");
  EXPECT_EQ(f.datetime("en", "short-z", ""), "I18N_TIME_ZONE_DATA: ICU does not recognize IANA time-zone ID \"\"");
  // Control characters in the ID are escaped in the message, so the newline shows as \n.
  EXPECT_EQ(f.datetime("en", "short-z", "a\nb"),
            "I18N_TIME_ZONE_DATA: ICU does not recognize IANA time-zone ID \"a\\nb\"");
  // Without zone names the zone arguments are not looked at.
  EXPECT_EQ(f.datetime("de", "short", "not a zone", INT32_MAX, INT64_MIN), "01.07.24, 09:30");
}

TEST(FormatDateTime, CacheKeepsAtMostItsLocales) {
  Fixture f;
  // Forty distinct private-use tags each ask for a locale; every one still formats correctly, and
  // afterwards the count equals the cap.
  for (int i = 0; i < 40; ++i) {
    const std::string locale = "de-x-" + std::to_string(1000 + i);
    EXPECT_EQ(f.date(locale, "short", 2024, 2, 29), "29.02.24");
  }
  EXPECT_EQ(f.cache.locale_count(), DateFormatterCache::MAX_LOCALES);
}

}  // namespace
}  // namespace nuvra::i18n
