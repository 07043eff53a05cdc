// Number input parsing: the scanner's states and error kinds over fixed symbol sets, the
// exponent step, percent affixes and ratios, the JSON result, and round trips of
// formatted text through the parsers in several locales.
#include <gtest/gtest.h>

#include <string>

#include "i18n/format/exact_decimal.h"
#include "i18n/format/number_format.h"
#include "i18n/format/number_input_parser.h"
#include "i18n/format/number_parser_data.h"
#include "i18n/format/percent_currency_format.h"

namespace nuvra::i18n {
namespace {

// Symbol set for most tests: ASCII digits, '.' as decimal, ',' as grouping, '-' and '+' as
// prefixes, groups of three on both levels.
NumberParserData latin_data() {
  NumberParserData d;
  for (int i = 0; i < 10; ++i) d.digits[i] = U'0' + i;
  d.decimal = ".";
  d.grouping = ",";
  d.minus_prefix = "-";
  d.plus_prefix = "+";
  d.numbering_system = "latn";
  d.primary_group = 3;
  d.secondary_group = 3;
  return d;
}

// "valid 1234.5", "incomplete unfinished_group", "invalid empty_group".
std::string outcome(const NumberParseResult& r) {
  return std::string(parse_state_text(r.state)) + " " + (r.state == ParseState::Valid ? r.value : std::string(r.error));
}

struct Row {
  std::string_view input, expected;
};

// Runs each row through the plain scanner, or the scientific one when asked, and compares the
// outcome text.
void check(const std::vector<Row>& rows, const NumberParserData& data, bool scientific = false) {
  for (const Row& row : rows) {
    auto r = scientific ? scan_scientific_input(row.input, data) : scan_number_input(row.input, data);
    EXPECT_EQ(outcome(r), row.expected) << "input: " << row.input;
  }
}

TEST(NumberInput, LatinSeparatorsGroupsAndSigns) {
  // The last group before the decimal must hold three digits and the leading group at most three.
  // A trailing separator or a short last group is incomplete, since typing may go on, and this
  // wins over a too-long leading group ("12345,1"); an empty or overlong group is invalid. Leading
  // and trailing zeros and "-0" are kept, and '+' leaves no trace.
  check({{"1,234.5", "valid 1234.5"},
         {"1,23", "incomplete unfinished_group"},
         {"1,2345", "invalid wrong_primary_group"},
         {"1234,567", "invalid wrong_leading_group"},
         {"1,", "incomplete unfinished_group"},
         {"1,,,", "incomplete unfinished_group"},
         {",1", "invalid empty_group"},
         {"1,,2", "invalid empty_group"},
         {"12345,1", "incomplete unfinished_group"},
         {"12345,678", "invalid wrong_leading_group"},
         {"1.", "incomplete missing_fraction_digits"},
         {".5", "incomplete missing_integer_digits"},
         {"1.2.3", "invalid multiple_decimal_separators"},
         {"1..", "invalid multiple_decimal_separators"},
         {"1.2,3", "invalid grouping_in_fraction"},
         {"-", "incomplete sign_without_digits"},
         {"+", "incomplete sign_without_digits"},
         {"", "incomplete empty"},
         {" 1", "invalid whitespace"},
         {"1 ", "invalid whitespace"},
         {"1\xc2\xa0", "invalid whitespace"},
         {"1 234", "invalid foreign_or_invalid_digit"},
         {"007", "valid 007"},
         {"-0", "valid -0"},
         {"+5", "valid 5"},
         {"1.50", "valid 1.50"},
         {"-1,234,567.00", "valid -1234567.00"},
         {"1-", "invalid foreign_or_invalid_digit"},
         {"1E3", "invalid foreign_or_invalid_digit"},
         {"\xd9\xa1", "invalid foreign_or_invalid_digit"},
         {"1\xff", "invalid foreign_or_invalid_digit"}},
        latin_data());

  // 32,768 digits are accepted and 32,769 refused; a long fraction fails the same way.
  std::string digits(32768, '9');
  EXPECT_EQ(outcome(scan_number_input(digits, latin_data())), "valid " + digits);
  EXPECT_EQ(outcome(scan_number_input(digits + "9", latin_data())), "invalid number_out_of_range");
  EXPECT_EQ(outcome(scan_number_input("0." + digits + "9", latin_data())), "invalid number_out_of_range");
}

TEST(NumberInput, LocaleVariants) {
  NumberParserData indian = latin_data();
  // A secondary group of two: digits left of the last three go in pairs, as in 12,34,567.
  indian.secondary_group = 2;
  check({{"12,34,567", "valid 1234567"},
         {"1,234,567", "invalid wrong_secondary_group"},
         {"123,456", "invalid wrong_leading_group"}},
        indian);

  NumberParserData narrow = latin_data();
  narrow.grouping = "\xe2\x80\xaf";  // U+202F
  narrow.decimal = ",";
  // Only the locale's grouping symbol counts; a plain space between digits is still a foreign
  // character.
  check({{"1\xe2\x80\xaf" "234,5", "valid 1234.5"}, {"1 234", "invalid foreign_or_invalid_digit"}}, narrow);

  NumberParserData minus_sign = latin_data();
  minus_sign.minus_prefix = "\xe2\x88\x92";  // U+2212
  // The ASCII hyphen is accepted as a minus next to the locale's own, but only as a prefix.
  check({{"\xe2\x88\x92" "5", "valid -5"}, {"-5", "valid -5"}, {"5-", "invalid foreign_or_invalid_digit"},
         {"\xe2\x88\x92", "incomplete sign_without_digits"}},
        minus_sign);

  NumberParserData suffix_minus = latin_data();
  suffix_minus.minus_prefix = "";
  suffix_minus.minus_suffix = "-";
  // With a suffix minus, both positions are accepted.
  check({{"5-", "valid -5"}, {"-5", "valid -5"}}, suffix_minus);

  NumberParserData arabic = latin_data();
  for (int i = 0; i < 10; ++i) arabic.digits[i] = U'\u0660' + i;
  arabic.decimal = "\xd9\xab";   // U+066B
  arabic.grouping = "\xd9\xac";  // U+066C
  // With locale digits set, ASCII digits are refused, while the valid value comes back in ASCII
  // digits with '.'.
  check({{"12", "invalid foreign_or_invalid_digit"},
         {"\xd9\xa1\xd9\xac\xd9\xa2\xd9\xa3\xd9\xa4\xd9\xab\xd9\xa5", "valid 1234.5"}},
        arabic);

  NumberParserData ungrouped = latin_data();
  ungrouped.primary_group = ungrouped.secondary_group = 0;
  // Zero group sizes forbid grouping separators altogether.
  check({{"1,234", "invalid grouping_not_allowed"}, {"1234", "valid 1234"}}, ungrouped);
}

TEST(NumberInput, ScientificNotation) {
  // The exponent moves the point within the written digits, padding with zeros and trimming none:
  // "0.50E1" gives "05.0", "-0E5" gives "-000000". An exponent of 32,768 is itself out of range;
  // "10E32767" passes that check but yields too many digits. Mantissa faults keep their own codes
  // ("1.E3", "1,23E5").
  check({{"1E3", "valid 1000"},
         {"1.5E3", "valid 1500"},
         {"1.5e-3", "valid 0.0015"},
         {"15E-1", "valid 1.5"},
         {"0.50E1", "valid 05.0"},
         {"007E1", "valid 0070"},
         {"1,234E+1", "valid 12340"},
         {"-0E5", "valid -000000"},
         {"1E", "incomplete missing_exponent_digits"},
         {"1E-", "incomplete missing_exponent_digits"},
         {"1E3E4", "invalid multiple_exponents"},
         {"1E32768", "invalid exponent_out_of_range"},
         {"10E32767", "invalid number_out_of_range"},
         {"1.E3", "incomplete missing_fraction_digits"},
         {"1E3 ", "invalid foreign_or_invalid_exponent_digit"},
         {" 1E3", "invalid whitespace"},
         {"E5", "incomplete empty"},
         {"1,23E5", "incomplete unfinished_group"},
         {"12", "valid 12"}},
        latin_data(), true);
}

PercentParserData latin_percent() {
  PercentParserData d;
  d.numbers = latin_data();
  // Three affix patterns, all ending in '%': one with a '-' prefix, one with '+' and one with
  // none.
  d.patterns = {PercentAffixPattern{"-", "%", true}, PercentAffixPattern{"+", "%", false},
                PercentAffixPattern{"", "%", false}};
  return d;
}

TEST(PercentInput, AffixesRatiosAndMarks) {
  struct PercentRow {
    std::string_view input, expected;
  };
  // The number is divided by 100 by moving the point two places: "12%" gives 0.12, "1,234.5%"
  // gives 12.345, "0%" gives 0.00. Without '%' the input is incomplete, '%' in the wrong place is
  // invalid, and some invisible marks are skipped while others make the input invalid.
  const PercentRow rows[] = {
      {"12%", "valid 0.12"},
      {"-12%", "valid -0.12"},
      {"+12%", "valid 0.12"},
      {"1,234.5%", "valid 12.345"},
      {"007%", "valid 0.07"},
      {"0%", "valid 0.00"},
      {"%", "incomplete empty"},
      {"12", "incomplete missing_percent_affix"},
      {"", "incomplete missing_percent_affix"},
      {"%12", "invalid wrong_percent_affix"},
      {"12\xd9\xaa", "invalid wrong_percent_affix"},
      {"12 %", "invalid whitespace"},
      {"12%\xe2\x80\xae", "invalid bidi_control"},
      {"\xe2\x81\xa6" "12%", "invalid bidi_control"},
      {"12\xe2\x80\x8e%", "valid 0.12"},
      {"\xd8\x9c-12%", "valid -0.12"},
  };
  for (const PercentRow& row : rows)
    EXPECT_EQ(outcome(scan_percent_input(row.input, latin_percent())), row.expected) << row.input;

  PercentParserData nbsp = latin_percent();
  for (auto& p : nbsp.patterns) p.suffix = "\xc2\xa0%";
  // With this suffix, a plain space before '%' is no longer reported as whitespace but as the
  // wrong affix.
  EXPECT_EQ(outcome(scan_percent_input("12\xc2\xa0%", nbsp)), "valid 0.12");
  EXPECT_EQ(outcome(scan_percent_input("12 %", nbsp)), "invalid wrong_percent_affix");

  // percent_value turns an already parsed number into a ratio: −5 gives −0.05, an error result
  // keeps its error, and two more places push a 32,768-digit fraction past the limit.
  EXPECT_EQ(outcome(percent_value(scan_number_input("-5", latin_data()), false)), "valid -0.05");
  EXPECT_EQ(outcome(percent_value(scan_number_input("12%", latin_data()), false)), "invalid foreign_or_invalid_digit");
  EXPECT_EQ(outcome(percent_value(scan_number_input("0." + std::string(32767, '1'), latin_data()), false)),
            "invalid number_out_of_range");
}

TEST(NumberInput, ResultJson) {
  // The value is null unless the state is valid, and the error is null when it is.
  EXPECT_EQ(*write_number_parse_result({ParseState::Valid, "-1234.5", {}}),
            R"({"state":"valid","value":"-1234.5","error":null})");
  EXPECT_EQ(*write_number_parse_result({ParseState::Incomplete, {}, "unfinished_group"}),
            R"({"state":"incomplete","value":null,"error":"unfinished_group"})");
}

// ---------------------------------------------------------------------------------------
// Through the catalog-facing functions, with ICU's data.

ProfileMap<NumberProfile> number_profiles() {
  ProfileMap<NumberProfile> map;
  map["plain"] = {};
  // "plain" uses the default input settings; "sci" also takes scientific notation.
  map["sci"] = {NumberInputProfile{NumberNotation::DecimalOrScientific}};
  return map;
}

ProfileMap<PercentProfile> percent_profiles() {
  ProfileMap<PercentProfile> map;
  // "typed" requires the percent sign; "bare" takes the number without it.
  map["typed"] = {PercentInputProfile{PercentAffix::Required}};
  map["bare"] = {PercentInputProfile{PercentAffix::Omit}};
  return map;
}

// The JSON value of a valid parse, or the JSON / error text otherwise.
std::string parsed_value(std::string_view json) {
  // Works only while "state" and "value" lead the object, as write_number_parse_result writes
  // them; returns the text up to the next quote, without unescaping.
  std::string_view prefix = R"({"state":"valid","value":")";
  if (json.substr(0, prefix.size()) != prefix) return std::string(json);
  json.remove_prefix(prefix.size());
  return std::string(json.substr(0, json.find('"')));
}

// True when both texts are the same number: sign (zero compares unsigned), digits, place.
bool same_value(std::string_view a, std::string_view b) {
  // Compares the parsed sign, digits and magnitude rather than the text, so "-0" matches "0" and
  // "+5" matches "5".
  auto x = parse_exact_decimal(a), y = parse_exact_decimal(b);
  if (!x || !y) return false;
  bool x_minus = x->sign == DecimalSign::Minus && !is_zero(*x), y_minus = y->sign == DecimalSign::Minus && !is_zero(*y);
  return x_minus == y_minus && x->digits == y->digits && x->magnitude == y->magnitude;
}

TEST(NumberInput, FormattedTextParsesBackToTheSameValue) {
  const std::string_view locales[] = {"en", "de", "fr", "hi", "ar", "ar-u-nu-latn", "he",
                                      "fa", "es", "en-u-nu-thai", "he-u-nu-hebr", "bn"};
  const std::string_view values[] = {"1234567.891", "-1234.5", "0.50", "007", "-0", "+5", "1234",
                                     "12345678901234567890.125"};
  NumberFormatterCache cache;
  for (std::string_view locale : locales) {
    for (std::string_view value : values) {
      // Each value is formatted in the locale and parsed back with both profiles, so a plain
      // number must also survive the scientific scanner.
      auto text = format_number_with_profile(cache, number_profiles(), locale, "plain", value);
      ASSERT_TRUE(text.ok()) << locale << " " << value << ": " << text.error().message;
      for (std::string_view profile : {"plain", "sci"}) {
        auto json = parse_number_json(cache, number_profiles(), locale, profile, *text);
        ASSERT_TRUE(json.ok()) << json.error().message;
        std::string back = parsed_value(*json);
        EXPECT_TRUE(same_value(back, value)) << locale << " " << value << " -> " << *text << " -> " << *json;
        // Written positions survive too (a plus sign leaves no trace).
        if (value[0] != '+') {
          // The exact written digits must come back too, so leading zeros ("007") and trailing
          // zeros ("0.50") survive formatting and parsing.
          EXPECT_EQ(back, value) << locale << " " << *text;
        }
      }
    }
    // Bengali groups its percents unlike its plain numbers, so its percent data is refused.
    if (locale == "bn") continue;
    for (std::string_view ratio : {"0.25", "-0.125", "0.005", "1", "0"}) {
      auto text = format_percent_with_profile(cache, percent_profiles(), locale, "typed", ratio);
      ASSERT_TRUE(text.ok()) << locale << " " << ratio << ": " << text.error().message;
      auto json = parse_percent_json(cache, percent_profiles(), locale, "typed", *text);
      ASSERT_TRUE(json.ok()) << json.error().message;
      // Percent round trips compare only by value.
      EXPECT_TRUE(same_value(parsed_value(*json), ratio)) << locale << " " << ratio << " -> " << *text << " -> " << *json;
    }
  }
}

TEST(NumberInput, CatalogEntryPointsAndTheirErrors) {
  NumberFormatterCache cache;
  // The plain profile treats 'E' as a foreign digit, the bare percent profile treats '%' as one,
  // and the typed profile requires '%'.
  EXPECT_EQ(*parse_number_json(cache, number_profiles(), "en", "sci", "1E3"),
            R"({"state":"valid","value":"1000","error":null})");
  EXPECT_EQ(*parse_number_json(cache, number_profiles(), "en", "plain", "1E3"),
            R"({"state":"invalid","value":null,"error":"foreign_or_invalid_digit"})");
  EXPECT_EQ(*parse_percent_json(cache, percent_profiles(), "en", "bare", "12"),
            R"({"state":"valid","value":"0.12","error":null})");
  EXPECT_EQ(*parse_percent_json(cache, percent_profiles(), "en", "bare", "12%"),
            R"({"state":"invalid","value":null,"error":"foreign_or_invalid_digit"})");
  EXPECT_EQ(*parse_percent_json(cache, percent_profiles(), "en", "typed", "12"),
            R"({"state":"incomplete","value":null,"error":"missing_percent_affix"})");

  auto message = [](const I18nResult<std::string>& r) { return r ? *r : r.error().code + ": " + r.error().message; };
  // The unknown profile is reported although the locale "e" is invalid, so the profile is checked
  // first.
  EXPECT_EQ(message(parse_number_json(cache, number_profiles(), "e", "nope", "1")),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown number format profile \"nope\"");
  EXPECT_EQ(message(parse_percent_json(cache, percent_profiles(), "e", "typed", "1")),
            "I18N_FORMAT_LOCALE: invalid format locale \"e\": The given language subtag is invalid");
  // Locale data that cannot be derived fails even in the bare mode.
  std::string data = message(parse_percent_json(cache, percent_profiles(), "en-u-nu-abcd", "bare", "1"));
  // rfind at position 0 is a starts-with test, since the ICU detail after the colon is not fixed.
  EXPECT_EQ(data.rfind("I18N_FORMAT_DATA: could not construct number parser profile \"bare\": ", 0), 0u) << data;
}

}  // namespace
}  // namespace nuvra::i18n
