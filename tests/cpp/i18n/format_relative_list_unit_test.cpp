// Relative days, lists and measurement units. Exact texts only for long-stable English
// data; other locales are compared with ICU's own formatters, run live.
#include <gtest/gtest.h>
#include <unicode/formattedvalue.h>
#include <unicode/listformatter.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "i18n/format/list_format.h"
#include "i18n/format/number_format.h"
#include "i18n/format/relative_time_format.h"
#include "i18n/format/unit_format.h"

namespace nuvra::i18n {
namespace {

template <class T>
std::string text_or_error(const I18nResult<T>& out) {
  // Success yields the formatted text and failure yields "code: message", so every test, passing
  // or failing, compares a single string with EXPECT_EQ.
  return out ? *out : out.error().code + ": " + out.error().message;
}

// substr clamps at the end of text, so a text shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A fresh map holding only a default-built "days" profile is made on each call, so any other
// profile name fails the lookup; the unit defaults to "day".
std::string relative(NumberFormatterCache& cache, std::string_view locale, std::string_view value,
                     std::string_view unit = "day", std::string_view profile = "days") {
  ProfileMap<RelativeTimeProfile> profiles;
  profiles["days"] = {};
  return text_or_error(format_relative_time_with_profile(cache, profiles, locale, profile, value, unit));
}

// The number is always written, even for 1, 0 and -0, and the input's own digits are kept ("1.0",
// "007"); the sign alone picks "in" or "ago", so "-0" reads "0 days ago".
TEST(FormatRelativeTime, EnglishAlwaysWritesTheNumber) {
  NumberFormatterCache cache;
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"3", "in 3 days"},     {"-3", "3 days ago"},   {"1", "in 1 day"},           {"-1", "1 day ago"},
      {"0", "in 0 days"},     {"-0", "0 days ago"},   {"+2", "in 2 days"},         {"1.5", "in 1.5 days"},
      {"1.0", "in 1.0 days"}, {"007", "in 007 days"}, {"-1234", "1,234 days ago"}, {"1e1", "in 10 days"},
      {"-1000000000000000001", "1,000,000,000,000,000,001 days ago"}};  // i = 10^18 + 1, not 1
  // The input value is streamed after a failure so the failing row can be found.
  for (auto [value, expected] : rows) EXPECT_EQ(relative(cache, "en", value), expected) << value;
}

TEST(FormatRelativeTime, MatchesIcuForIntegerDaysInOtherLocales) {
  NumberFormatterCache cache;
  for (const char* locale : {"ru", "ar", "de-CH", "fr", "pl", "ja", "ar-u-nu-latn"}) {
    // One status is shared by forLanguageTag and the formatter constructor; ICU calls do nothing
    // once status holds an error, so the single ASSERT covers both steps.
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icu_locale = icu::Locale::forLanguageTag(locale, status);
    icu::RelativeDateTimeFormatter reference(icu_locale, status);
    ASSERT_TRUE(U_SUCCESS(status)) << locale;
    // Below 1000: ICU's relative formatter groups with its older number formatter, which
    // ignores the minimum grouping digits that format_number (and so we) honour.
    for (int offset : {-21, -5, -2, -1, 0, 1, 2, 3, 11, 100, 999}) {
      icu::UnicodeString expected16;
      // formatNumeric writes ICU's text into expected16, which is then converted to UTF-8 to match
      // our output.
      reference.formatNumeric(offset, UDAT_REL_UNIT_DAY, expected16, status);
      std::string expected;
      expected16.toUTF8String(expected);
      // std::to_string gives the plain ASCII integer, for example "-21", as the exact decimal
      // input.
      EXPECT_EQ(relative(cache, locale, std::to_string(offset)), expected) << locale << " " << offset;
    }
  }
}

// Checks run in the order profile, unit, locale, value, data; each call is invalid at every later
// step, so only the first failing step may be reported. On the first call, locale "e", value "x"
// and unit "week" are all bad, yet the unknown profile wins.
TEST(FormatRelativeTime, ErrorsInStepOrder) {
  NumberFormatterCache cache;
  EXPECT_EQ(relative(cache, "e", "x", "week", "nope"),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown relative_time format profile \"nope\"");
  // The unit must be exactly "day": a plural, a capital, an empty string and a trailing space are
  // all refused, and the message quotes the unit as given.
  for (std::string_view unit : {"days", "Day", "week", "", "day "})
    EXPECT_EQ(relative(cache, "e", "x", unit),
              "I18N_RELATIVE_TIME_UNIT: relative-time profile \"days\" requires unit 'day'; got \"" +
                  std::string(unit) + "\"")
        << unit;
  // With the profile and unit valid, the bad locale is reported before the bad value "x".
  EXPECT_EQ(relative(cache, "e", "x"),
            "I18N_FORMAT_LOCALE: invalid format locale \"e\": The given language subtag is invalid");
  EXPECT_EQ(relative(cache, "en", "5."),
            "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"5.\": Failed to parse the input string");
  // This tag passes the locale step but the formatter cannot be built; only the fixed prefix is
  // compared because the rest of the message comes from ICU.
  std::string data = relative(cache, "en-u-nu-abcd", "1");
  EXPECT_TRUE(starts_with(data, "I18N_FORMAT_DATA: could not construct relative_time profile \"days\": ")) << data;
}

// Every kind is paired with every length, giving six profiles keyed "kind-length" from name_of,
// for example "and-wide" or "or-narrow".
ProfileMap<ListProfile> list_profiles() {
  ProfileMap<ListProfile> map;
  const ListKind kinds[] = {ListKind::And, ListKind::Or};
  const ListLength lengths[] = {ListLength::Wide, ListLength::Short, ListLength::Narrow};
  for (ListKind kind : kinds)
    for (ListLength length : lengths)
      map[std::string(name_of(kind)) + "-" + std::string(name_of(length))] = {kind, length};
  return map;
}

std::string list(NumberFormatterCache& cache, std::string_view locale, std::string_view profile,
                 const std::vector<std::string>& values) {
  // The profile map is rebuilt on each call, so tests share no profile state.
  return text_or_error(format_list_with_profile(cache, list_profiles(), locale, profile, values));
}

TEST(FormatList, EnglishWideAndLengths) {
  NumberFormatterCache cache;
  // An empty list formats as an empty string, and a single item is returned unchanged.
  EXPECT_EQ(list(cache, "en", "and-wide", {}), "");
  // One text comes back byte for byte, marks and markup included.
  EXPECT_EQ(list(cache, "en", "and-wide", {"<b>\xe2\x80\x8e"}), "<b>\xe2\x80\x8e");
  EXPECT_EQ(list(cache, "en", "and-wide", {"a", "b"}), "a and b");
  EXPECT_EQ(list(cache, "en", "and-wide", {"a", "b", "c", "d"}), "a, b, c, and d");
  EXPECT_EQ(list(cache, "en", "or-wide", {"a", "b"}), "a or b");
  EXPECT_EQ(list(cache, "en", "or-wide", {"a", "b", "c"}), "a, b, or c");
  EXPECT_EQ(list(cache, "en", "and-wide", {"x & y", "\"z\""}), "x & y and \"z\"");
}

// Each of the six profiles is compared with ICU's ListFormatter in five locales, for two and three
// items, the first item being non-ASCII.
TEST(FormatList, EachKindAndLengthMatchesIcu) {
  NumberFormatterCache cache;
  const std::vector<std::string> items = {"\xce\xb1", "b", "c"};
  for (const auto& [name, profile] : list_profiles()) {
    for (const char* locale : {"en", "de", "es", "ar", "zh"}) {
      UErrorCode status = U_ZERO_ERROR;
      // The ternaries map our kind and length onto ICU's enums; any length that is neither Wide
      // nor Short is taken as Narrow.
      std::unique_ptr<icu::ListFormatter> reference(
          icu::ListFormatter::createInstance(icu::Locale::forLanguageTag(locale, status),
                                             profile.kind == ListKind::And ? ULISTFMT_TYPE_AND : ULISTFMT_TYPE_OR,
                                             profile.length == ListLength::Wide    ? ULISTFMT_WIDTH_WIDE
                                             : profile.length == ListLength::Short ? ULISTFMT_WIDTH_SHORT
                                                                                   : ULISTFMT_WIDTH_NARROW,
                                             status));
      ASSERT_TRUE(U_SUCCESS(status)) << name << " " << locale;
      for (size_t n = 2; n <= 3; ++n) {
        // The first item goes through fromUTF8 because it is non-ASCII; only the first n parts are
        // formatted.
        icu::UnicodeString parts[3] = {icu::UnicodeString::fromUTF8(items[0]), "b", "c"};
        icu::UnicodeString joined;
        reference->format(parts, static_cast<int32_t>(n), joined, status);
        std::string expected;
        joined.toUTF8String(expected);
        // The vector is built from the first n items, matching the n parts given to ICU.
        EXPECT_EQ(list(cache, locale, name, {items.begin(), items.begin() + n}), expected) << name << " " << locale;
      }
    }
  }
  // The widths and kinds really differ in English.
  EXPECT_NE(list(cache, "en", "and-wide", {"a", "b", "c"}), list(cache, "en", "and-narrow", {"a", "b", "c"}));
  // Conditional patterns: Spanish writes "e" for "and" before an "i" sound.
  std::string spanish = list(cache, "es", "and-wide", {"padre", "hijo"});
  // Only " e " is searched for, so the rest of the Spanish text is not pinned to one data release.
  EXPECT_NE(spanish.find(" e "), std::string::npos) << spanish;
}

TEST(FormatList, Errors) {
  NumberFormatterCache cache;
  // Profile names are case-sensitive, and the lookup happens before the locale is checked.
  EXPECT_EQ(list(cache, "e", "And-wide", {"a"}),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown list format profile \"And-wide\"");
  // The locale is still validated when the list is empty, so an empty input does not skip that
  // step.
  EXPECT_EQ(list(cache, "e", "and-wide", {}),
            "I18N_FORMAT_LOCALE: invalid format locale \"e\": The given language subtag is invalid");
}

// Three profiles map "long", "short" and "narrow" onto UnitWidth; "long" is the default.
std::string unit(NumberFormatterCache& cache, std::string_view locale, std::string_view value, std::string_view id,
                 std::string_view profile = "long") {
  ProfileMap<UnitProfile> profiles;
  profiles["long"] = {UnitWidth::Long};
  profiles["short"] = {UnitWidth::Short};
  profiles["narrow"] = {UnitWidth::Narrow};
  return text_or_error(format_unit_with_profile(cache, profiles, locale, profile, value, id));
}

TEST(FormatUnit, EnglishPluralsSignsAndWidths) {
  NumberFormatterCache cache;
  struct Row {
    std::string_view value, id, profile, expected;
  };
  // "1.0" takes the plural, and an explicit "+" is kept in the output.
  const Row rows[] = {
      {"1", "meter", "long", "1 meter"},      {"2", "meter", "long", "2 meters"},
      {"-5", "meter", "long", "-5 meters"},   {"+3", "meter", "long", "+3 meters"},
      {"1.0", "meter", "long", "1.0 meters"}, {"1234.50", "kilometer", "long", "1,234.50 kilometers"},
      {"2", "meter", "short", "2 m"},         {"1", "kilometer-per-hour", "long", "1 kilometer per hour"},
      // Past ICU's exact digits: i = 10^18 + 1 is not 1.
      {"-1000000000000000001", "meter", "long", "-1,000,000,000,000,000,001 meters"},
      {"+1000000000000000001", "meter", "long", "+1,000,000,000,000,000,001 meters"}};
  for (const Row& row : rows)
    EXPECT_EQ(unit(cache, "en", row.value, row.id, row.profile), row.expected) << row.id << " " << row.value;
  // Narrow is its own width, and other units and locales format with their own number.
  std::string narrow = unit(cache, "en", "2", "celsius", "narrow");
  EXPECT_NE(narrow, unit(cache, "en", "2", "celsius", "long"));
  EXPECT_NE(narrow.find('2'), std::string::npos) << narrow;
  std::string arabic = unit(cache, "ar", "-12", "foot");
  EXPECT_NE(arabic.find("\xd9\xa1\xd9\xa2"), std::string::npos) << arabic;  // ١٢
}

// ICU's own digits and separators for `value` with `id` at `width`: how it groups that unit.
std::string icu_unit_number(std::string_view locale, std::string_view value, std::string_view id,
                            UNumberUnitWidth width) {
  UErrorCode status = U_ZERO_ERROR;
  icu::number::FormattedNumber formatted =
      icu::number::NumberFormatter::withLocale(icu::Locale::forLanguageTag(locale, status))
          .unit(icu::MeasureUnit::forIdentifier(id, status))
          .unitWidth(width)
          .formatDecimal(value, status);
  icu::UnicodeString text = formatted.toString(status);
  icu::ConstrainedFieldPosition position;
  position.constrainCategory(UFIELD_CATEGORY_NUMBER);
  // start begins at INT32_MAX and limit at 0, so the min/max loop gathers the span of the number
  // fields; if no such field is found, start >= limit and the EXPECT below fails.
  int32_t start = INT32_MAX, limit = 0;
  while (formatted.nextPosition(position, status)) {
    UNumberFormatFields field = static_cast<UNumberFormatFields>(position.getField());
    // Only the integer, fraction and separator fields are kept, so the sign and the unit's words
    // fall outside the returned span.
    if (field == UNUM_INTEGER_FIELD || field == UNUM_FRACTION_FIELD || field == UNUM_GROUPING_SEPARATOR_FIELD ||
        field == UNUM_DECIMAL_SEPARATOR_FIELD) {
      start = std::min(start, position.getStart());
      limit = std::max(limit, position.getLimit());
    }
  }
  EXPECT_TRUE(U_SUCCESS(status) && start < limit) << u_errorName(status);
  std::string out;
  // The returned UTF-8 text is just ICU's digits and separators for this unit and width.
  text.tempSubStringBetween(start, limit).toUTF8String(out);
  return out;
}

TEST(FormatUnit, GroupsEveryLengthAsIcuGroupsTheUnit) {
  // Indian-style locales group percents in threes but plain numbers by 3 then 2; values past
  // ICU's exact plural reading take another path, which must group the same way.
  NumberFormatterCache cache;
  const std::pair<std::string_view, UNumberUnitWidth> widths[] = {
      {"long", UNUM_UNIT_WIDTH_FULL_NAME}, {"short", UNUM_UNIT_WIDTH_SHORT}, {"narrow", UNUM_UNIT_WIDTH_NARROW}};
  // 6 locales, 3 units, 3 widths, 6 lengths and 2 signs give 648 cases.
  for (std::string_view locale : {"ml", "bn", "ccp", "mr", "or", "te"})
    for (std::string_view id : {"percent", "permille", "meter"})
      for (const auto& [profile, width] : widths)
        for (size_t length = 15; length <= 20; ++length)
          for (std::string sign : {"", "-"}) {
            // For example, length 15 with sign "-" gives "-111111111111111".
            std::string value = sign + std::string(length, '1');
            std::string expected = icu_unit_number(locale, value, id, width);
            std::string text = unit(cache, locale, value, id, profile);
            // Containment rather than equality: only the grouped digit run must agree with ICU,
            // not the sign or the unit text.
            EXPECT_NE(text.find(expected), std::string::npos)
                << locale << " " << id << " " << profile << " " << value << ": " << text << " lacks " << expected;
          }
}

TEST(FormatUnit, ErrorsInStepOrder) {
  NumberFormatterCache cache;
  // The unknown profile "wide" is reported although the unit id "Meter" is also invalid.
  EXPECT_EQ(unit(cache, "e", "x", "Meter", "wide"),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown unit format profile \"wide\"");
  // Capitals, an underscore, the empty id, a space, non-ASCII letters and a newline all fail the
  // character rule before the locale is checked.
  for (std::string_view id : {"Meter", "square_meter", "", "square meter", "m\xc3\xa8tre", "meter\n"})
    EXPECT_EQ(unit(cache, "e", "x", id),
              "I18N_UNIT_ID: unit ID " + std::string(id == "meter\n" ? "\"meter\\n\"" : "\"" + std::string(id) + "\"") +
                  " must use lowercase ASCII letters, digits, and '-'")
        << id;
  EXPECT_EQ(unit(cache, "e", "x", "meter"),
            "I18N_FORMAT_LOCALE: invalid format locale \"e\": The given language subtag is invalid");
  // A grouping separator in the input makes the exact decimal unparsable.
  EXPECT_EQ(unit(cache, "en", "1,000", "meter"),
            "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"1,000\": Failed to parse the input string");
  // Unknown identifiers, and units ICU would only compose from parts, have no patterns.
  for (std::string_view id : {"zzz", "megameter", "foot-and-inch", "meter-per-fortnight", "-"}) {
    // "-" and the other ids pass the character rule, so they reach the data step and fail there
    // with the fixed prefix.
    std::string text = unit(cache, "en", "1", id);
    EXPECT_TRUE(starts_with(text, "I18N_FORMAT_DATA: could not construct unit profile \"long\": "))
        << id << " " << text;
  }
}

}  // namespace
}  // namespace nuvra::i18n
