// Exact decimals (grammar, limits, shifts, rounding, rendering), profile lookup and
// format_number: written digit positions kept, signs, locale digits and grouping, the
// error order and texts, and the formatter cache.
#include <gtest/gtest.h>

#include <string>

#include "i18n/format/exact_decimal.h"
#include "i18n/format/number_format.h"
#include "i18n/format/profile_lookup.h"

namespace nuvra::i18n {
namespace {

// render_decimal of a parse, or "syntax" / "limit".
std::string parsed(std::string_view text) {
  auto d = parse_exact_decimal(text);
  // Both failure kinds map to a single word, so a row can hold either an expected failure or an
  // expected rendering.
  if (!d) return d.error() == DecimalParseError::Syntax ? "syntax" : "limit";
  // render_decimal writes a minus but not a plus; otherwise "+5" would come out "++5". The plus is
  // added back here to show the parser keeps a written plus sign.
  return (d->sign == DecimalSign::Plus ? "+" : "") + render_decimal(*d);
}

TEST(ExactDecimal, ParseKeepsWrittenPositionsAndRefusesOffGrammar) {
  struct Row {
    std::string_view text, expected;
  };
  // An exponent moves the point over the written digits without dropping zeros: "0.50E1" keeps
  // both zeros as "05.0", and "0e2" pads to "000". The exponent takes "-" but not "+". Exponent
  // 32768, the shifted "10E32767" and exponent -32769 all fall outside the range and are limit
  // errors.
  const Row rows[] = {
      {"1234567.891", "1234567.891"}, {"1.50", "1.50"},     {"007", "007"},     {".5", "0.5"},
      {"-0", "-0"},                   {"+5", "+5"},         {"-007.50", "-007.50"}, {"0.000", "0.000"},
      {"1e3", "1000"},                {"1.5E3", "1500"},    {"1.5e-3", "0.0015"}, {"15E-1", "1.5"},
      {"0.50E1", "05.0"},             {"007E1", "0070"},    {"1e0", "1"},       {"0e2", "000"},
      {"", "syntax"},                 {"-", "syntax"},      {"+", "syntax"},    {"5.", "syntax"},
      {".", "syntax"},                {"1,000", "syntax"},  {" 1", "syntax"},   {"1 ", "syntax"},
      {"1e", "syntax"},               {"e5", "syntax"},     {"1.2.3", "syntax"}, {"1e+3", "syntax"},
      {"1.e3", "syntax"},             {"1e3.5", "syntax"},  {"1e3e4", "syntax"}, {"--1", "syntax"},
      {".e5", "syntax"},              {"1e-", "syntax"},    {"\xd9\xa1", "syntax"}, {"0x10", "syntax"},
      {"1e32768", "limit"},           {"10E32767", "limit"}, {"1e-32769", "limit"},
  };
  for (const Row& row : rows) EXPECT_EQ(parsed(row.text), row.expected) << row.text;

  // 32768 digits on either side of the point are accepted. One more digit on either side is a
  // limit error.
  std::string digits(32768, '7');
  EXPECT_EQ(parsed(digits), digits);
  EXPECT_EQ(parsed("0." + digits), "0." + digits);
  EXPECT_EQ(parsed(digits + "7"), "limit");
  EXPECT_EQ(parsed("0." + digits + "7"), "limit");
  EXPECT_EQ(parsed("x" + digits + "7"), "syntax");  // syntax is judged before limits
}

TEST(ExactDecimal, MultiplyPow10MovesDigitsAndClampsBounds) {
  struct Row {
    std::string_view text;
    int16_t k;
    std::string_view expected;
  };
  // A power-of-ten shift keeps every written digit and pads zeros only where the point moves past
  // them. "007" by -2 keeps its three digits as "0.07". "12" by -2 needs one padded zero, "0.12".
  // "-0" by 3 keeps its sign, "-0000".
  const Row rows[] = {
      {"1.5", 3, "1500"},  {"1.5", -3, "0.0015"}, {"15", -1, "1.5"},   {"0.50", 1, "05.0"},
      {"007", 1, "0070"},  {"12", -2, "0.12"},    {"007", -2, "0.07"}, {"-5", -2, "-0.05"},
      {"0", -2, "0.00"},   {"-0", 3, "-0000"},
  };
  for (const Row& row : rows) {
    auto d = parse_exact_decimal(row.text);
    ASSERT_TRUE(d.ok()) << row.text;
    multiply_pow10(*d, row.k);
    EXPECT_EQ(render_decimal(*d), row.expected) << row.text << " * 10^" << row.k;
  }
  // A bound leaving the 16-bit range makes the value zero, sign kept.
  auto big = parse_exact_decimal("-1" + std::string(32767, '0'));
  ASSERT_TRUE(big.ok());
  multiply_pow10(*big, 1);
  EXPECT_TRUE(is_zero(*big));
  EXPECT_EQ(render_decimal(*big), "-0");
}

TEST(ExactDecimal, RoundsHalfAwayFromZeroAndPads) {
  struct Row {
    std::string_view text;
    uint16_t digits;
    std::string_view expected;
  };
  // Rounding works on the exact digits and goes half away from zero. "2.675" and "-2.675" both
  // reach 2.68 in magnitude, and "9.995" carries into a new integer digit, "10.00". Written
  // leading zeros survive, "007.5" to "008". Short fractions are padded, "5" to "5.00". A negative
  // value that rounds to zero keeps its sign, "-0.004" to "-0.00".
  const Row rows[] = {
      {"9.995", 2, "10.00"}, {"2.675", 2, "2.68"},  {"-2.675", 2, "-2.68"}, {"2.674", 2, "2.67"},
      {"1234.5", 0, "1235"}, {"1.2345", 3, "1.235"}, {"5", 2, "5.00"},      {"0.004", 2, "0.00"},
      {"-0.004", 2, "-0.00"}, {"0.005", 2, "0.01"},  {"99.5", 0, "100"},    {"0.5", 0, "1"},
      {"0.05", 0, "0"},      {"007.5", 0, "008"},   {"1.5E3", 2, "1500.00"}, {"0.0999", 1, "0.1"},
  };
  for (const Row& row : rows) {
    auto d = parse_exact_decimal(row.text);
    ASSERT_TRUE(d.ok()) << row.text;
    ASSERT_TRUE(round_to_fraction_digits(*d, row.digits)) << row.text;
    EXPECT_EQ(render_decimal(*d), row.expected) << row.text << " to " << row.digits;
  }
  // A carry past the highest position is refused and leaves the value as it was.
  std::string nines(32768, '9');
  auto d = parse_exact_decimal(nines + ".5");
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(round_to_fraction_digits(*d, 0));
  EXPECT_EQ(render_decimal(*d), nines + ".5");
}

// ---------------------------------------------------------------------------------------

ProfileMap<NumberProfile> number_profiles() {
  // Profile lookup uses the exact name, so "Plain" and the empty name below are unknown.
  ProfileMap<NumberProfile> map;
  map["plain"] = {};
  map["sci"] = {NumberInputProfile{NumberNotation::DecimalOrScientific}};
  return map;
}

// Success and error collapse into one string, with an error written as "code: message". This lets
// a row compare either outcome in one field. A new profile map is built on every call.
std::string format(NumberFormatterCache& cache, std::string_view locale, std::string_view value,
                   std::string_view profile = "plain") {
  auto out = format_number_with_profile(cache, number_profiles(), locale, profile, value);
  return out ? *out : out.error().code + ": " + out.error().message;
}

TEST(FormatNumber, KeepsWrittenDigitsSignsAndLocaleGrouping) {
  struct Row {
    std::string_view locale, value, expected;
  };
  // Latin-digit locales whose separators and grouping are long-stable CLDR data.
  const Row rows[] = {
      {"en", "1234567.891", "1,234,567.891"}, {"en", "1.50", "1.50"},   {"en", "007", "007"},
      {"en", ".5", "0.5"},                    {"en", "1e3", "1,000"},   {"en", "1.5E3", "1,500"},
      {"en", "+5", "+5"},                     {"en", "-0", "-0"},       {"en", "-1234.5", "-1,234.5"},
      {"en", "+0.00", "+0.00"},               {"en", "0001234", "0,001,234"},
      {"de", "1234567.891", "1.234.567,891"}, {"de", "1.50", "1,50"},   {"de", "-0.5", "-0,5"},
      {"hi", "1234567.891", "12,34,567.891"}, {"EN", "1.50", "1.50"},   {"en-u-nu-latn", "12345", "12,345"},
  };
  NumberFormatterCache cache;
  // One cache serves every row, so later rows may reuse formatters built for earlier locales.
  // Written leading zeros take part in grouping, as in "0001234" to "0,001,234", and the locale
  // tag is matched regardless of case, "EN".
  for (const Row& row : rows) EXPECT_EQ(format(cache, row.locale, row.value), row.expected) << row.locale << " " << row.value;
}

TEST(FormatNumber, UsesTheDigitsOfTheLocaleNumberingSystem) {
  NumberFormatterCache cache;
  // Arabic by default writes Arabic-Indic digits and keeps both fraction digits.
  std::string ar = format(cache, "ar", "1.50");
  EXPECT_NE(ar.find("\xd9\xa1"), std::string::npos) << ar;                // U+0661
  EXPECT_NE(ar.find("\xd9\xa5\xd9\xa0"), std::string::npos) << ar;        // U+0665 U+0660
  EXPECT_EQ(ar.find('1'), std::string::npos) << ar;
  // An explicit "-u-nu-arab" must give exactly the default Arabic output.
  EXPECT_EQ(format(cache, "ar-u-nu-arab", "1.50"), ar);
  std::string latn = format(cache, "ar-u-nu-latn", "1234.50");
  EXPECT_NE(latn.find("1,234.50"), std::string::npos) << latn;
  // Hebrew keeps the minus sign of negative zero (with whatever marks the locale adds).
  std::string he = format(cache, "he", "-0");
  EXPECT_NE(he.find("-0"), std::string::npos) << he;
}

TEST(FormatNumber, ErrorsInStepOrderWithTheirTexts) {
  // A numbering system of 99 bytes, which ICU would ignore and write Latin digits.
  const std::string nu_too_long = "en-u-nu-xxxx" + [] {
    std::string more;
    for (int i = 1; i < 20; ++i) more += "-xxxx";
    return more;
  }();
  const std::string nu_refusal = "I18N_FORMAT_LOCALE: invalid format locale \"" + nu_too_long +
                                 "\": \"-u-nu\" value longer than ICU can hold (more than 95 bytes in ICU's form)";
  struct Row {
    std::string_view locale, profile, value, expected;
  };
  // The rows fix the check order. The profile is looked up first, so an unknown profile is
  // reported even with the invalid locale "e" and the value "x". Next comes the locale, reported
  // before the bad value "x". The value is checked last. A quote inside a profile name is escaped
  // in the message, "a\"b". Syntax and limit failures carry different texts.
  const Row rows[] = {
      {"e", "compact", "x", "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"compact\""},
      {"en", "Plain", "1", "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"Plain\""},
      {"en", "", "1", "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"\""},
      {"en", "a\"b", "1", "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"a\\\"b\""},
      {"e", "plain", "x", "I18N_FORMAT_LOCALE: invalid format locale \"e\": The given language subtag is invalid"},
      {"en--US", "plain", "1", "I18N_FORMAT_LOCALE: invalid format locale \"en--US\": Invalid subtag"},
      {nu_too_long, "plain", "x", nu_refusal},
      {"en", "plain", "1,000", "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"1,000\": Failed to parse the input string"},
      {"en", "plain", " 1", "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \" 1\": Failed to parse the input string"},
      {"en", "plain", "10E32767", "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"10E32767\": Magnitude or number of digits exceeded"},
  };
  NumberFormatterCache cache;
  for (const Row& row : rows) EXPECT_EQ(format(cache, row.locale, row.value, row.profile), row.expected) << row.value;

  // 32769 digits is one past the 32768-digit limit, so this plain digit string fails as a limit
  // error, not a syntax error.
  std::string long_value(32769, '1');
  EXPECT_EQ(format(cache, "en", long_value),
            "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"" + long_value + "\": Magnitude or number of digits exceeded");
  // A numbering system without data: the formatter cannot be built.
  std::string data = format(cache, "en-u-nu-abcd", "1");
  // Only the prefix naming the profile "plain" is checked; the rest of the message comes from the
  // library.
  EXPECT_EQ(data.rfind("I18N_FORMAT_DATA: could not construct number profile \"plain\": ", 0), 0u) << data;
}

TEST(FormatNumber, CacheGivesTheSameTextAsAFreshCacheAndStaysBounded) {
  NumberFormatterCache warm;
  // "1.50" appears twice, so within one round the warm cache meets a value it has already
  // formatted.
  const std::string_view values[] = {"1.50", "2.25", "-3", "+4", "007", "1.50", "0.001", "-0"};
  // Three rounds reuse the warm cache. Each result is compared with a cache built fresh for that
  // single call, so cached state must never change the text.
  for (int round = 0; round < 3; ++round) {
    for (std::string_view locale : {"en", "de", "ar", "hi"}) {
      for (std::string_view value : values) {
        NumberFormatterCache fresh;
        EXPECT_EQ(format(warm, locale, value), format(fresh, locale, value)) << locale << " " << value;
      }
    }
  }
  // Each private-use subtag gives a distinct locale string, 100 in all. The count is checked after
  // every call so that it never passes MAX_LOCALES, while the output stays correct.
  for (int i = 0; i < 100; ++i) {
    std::string locale = "en-x-p" + std::to_string(i);
    EXPECT_EQ(format(warm, locale, "1234"), "1,234");
    EXPECT_LE(warm.locale_count(), NumberFormatterCache::MAX_LOCALES);
  }
  // Many shapes in one locale stay correct across the shape bound.
  for (int digits = 0; digits < 150; ++digits) {
    std::string value = "1." + std::string(static_cast<size_t>(digits), '0') + "1";
    EXPECT_EQ(format(warm, "en", value), value);
  }
}

// Every profile kind puts its own name into the same message template; "relative_time" keeps its
// underscore.
TEST(ProfileLookup, EveryKindNamesItselfInTheMessage) {
  FormatRegistrySpec registry;
  registry.date["d"] = {};
  EXPECT_TRUE(find_date_profile(registry.date, "d").ok());
  EXPECT_EQ(find_date_profile(registry.date, "D").error().message, "unknown date format profile \"D\"");
  EXPECT_EQ(find_percent_profile(registry.percent, "p").error().message, "unknown percent format profile \"p\"");
  EXPECT_EQ(find_currency_profile(registry.currency, "c").error().message, "unknown currency format profile \"c\"");
  EXPECT_EQ(find_time_profile(registry.time, "t").error().message, "unknown time format profile \"t\"");
  EXPECT_EQ(find_datetime_profile(registry.datetime, "t").error().message, "unknown datetime format profile \"t\"");
  EXPECT_EQ(find_relative_time_profile(registry.relative_time, "r").error().message,
            "unknown relative_time format profile \"r\"");
  EXPECT_EQ(find_list_profile(registry.list, "l").error().message, "unknown list format profile \"l\"");
  EXPECT_EQ(find_unit_profile(registry.unit, "u").error().message, "unknown unit format profile \"u\"");
  auto error = find_unit_profile(registry.unit, "u").error();
  EXPECT_EQ(error.code, "I18N_FORMAT_PROFILE_UNKNOWN");
  // A lookup error carries only a code and a message, with no path, position, line or message id
  // set.
  EXPECT_FALSE(error.path || error.start || error.line || error.message_id);
}

}  // namespace
}  // namespace nuvra::i18n
