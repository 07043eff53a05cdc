// Percent formatting with its shift and the Arabic percent sign, and currency formatting
// with the fractions table and half-away-from-zero rounding.
#include <gtest/gtest.h>

#include <string>

#include "i18n/format/number_format.h"
#include "i18n/format/percent_currency_format.h"

namespace nuvra::i18n {
namespace {

// Reports a parse failure and a refused shift as different words, so the overflow rows can be told
// apart from bad input.
std::string render_shifted(std::string_view text) {
  auto d = parse_exact_decimal(text);
  if (!d) return "parse";
  if (!shift_percent(*d)) return "overflow";
  return render_decimal(*d);
}

TEST(FormatPercent, ShiftMovesThePointWithoutLeadingZeros) {
  struct Row {
    std::string_view text, expected;
  };
  // The shift multiplies by 100: "0.25" gives "25", "0.005" gives "0.5" and "007" gives "700".
  // Trailing written zeros stay, "0.1250" to "12.50". Negative zero keeps its sign, "-0" to "-0".
  const Row rows[] = {{"0.25", "25"},  {"0.005", "0.5"}, {"1", "100"},    {"007", "700"},   {"1.50", "150"},
                      {"-0.1", "-10"}, {"0", "0"},       {"0.00", "0"},   {"0.1250", "12.50"}, {"00.0", "00"},
                      {".5", "50"},    {"-0", "-0"}};
  for (const Row& row : rows) EXPECT_EQ(render_shifted(row.text), row.expected) << row.text;
  // A one followed by 32766 zeros cannot move two more places up, so the shift reports overflow.
  // With 32764 zeros it still fits and gives 32766 zeros. An all-zero value of 32767 digits does
  // not overflow and renders "0".
  EXPECT_EQ(render_shifted("1" + std::string(32766, '0')), "overflow");
  EXPECT_EQ(render_shifted(std::string(32767, '0')), "0");
  EXPECT_EQ(render_shifted("1" + std::string(32764, '0')), "1" + std::string(32766, '0'));
}

ProfileMap<PercentProfile> percent_profiles() {
  ProfileMap<PercentProfile> map;
  map["pct"] = {};
  return map;
}

// Currency profiles carry no options, and "money" is the only name known.
ProfileMap<EmptyProfile> currency_profiles() {
  ProfileMap<EmptyProfile> map;
  map["money"] = {};
  return map;
}

std::string percent(NumberFormatterCache& cache, std::string_view locale, std::string_view value,
                    std::string_view profile = "pct") {
  auto out = format_percent_with_profile(cache, percent_profiles(), locale, profile, value);
  return out ? *out : out.error().code + ": " + out.error().message;
}

// The currency code is passed apart from the profile. Errors collapse into "code: message" as in
// the percent helper.
std::string currency(NumberFormatterCache& cache, std::string_view locale, std::string_view value,
                     std::string_view code, std::string_view profile = "money") {
  auto out = format_currency_with_profile(cache, currency_profiles(), locale, profile, value, code);
  return out ? *out : out.error().code + ": " + out.error().message;
}

TEST(FormatPercent, EnglishFormsArabicSignAndErrors) {
  NumberFormatterCache cache;
  const std::pair<std::string_view, std::string_view> english[] = {
      {"0.25", "25%"}, {"1", "100%"}, {"0.005", "0.5%"}, {"-0.1", "-10%"}, {"12.345", "1,234.5%"}, {"+0.5", "+50%"}};
  // English groups the shifted value and keeps a written plus: "12.345" gives "1,234.5%" and
  // "+0.5" gives "+50%".
  for (auto [value, expected] : english) EXPECT_EQ(percent(cache, "en", value), expected) << value;

  // With Arabic digits the ASCII percent sign is fully replaced, as
  // percent_sign_for_numbering_system does for "arab".
  std::string arab = percent(cache, "ar-u-nu-arab", "0.25");
  EXPECT_NE(arab.find("\xd9\xaa"), std::string::npos) << arab;
  EXPECT_EQ(arab.find('%'), std::string::npos) << arab;
  // German is checked only for the digits and the presence of the sign, not their spacing or
  // order.
  std::string de = percent(cache, "de", "0.25");
  EXPECT_NE(de.find("25"), std::string::npos) << de;
  EXPECT_NE(de.find('%'), std::string::npos) << de;

  // The shift overflow from shift_percent surfaces with its own error code. The all-zero
  // 32767-digit value still formats as "0%".
  EXPECT_EQ(percent(cache, "en", "1" + std::string(32766, '0')),
            "I18N_PERCENT_VALUE: percent ratio is too large to multiply by 100");
  EXPECT_EQ(percent(cache, "en", std::string(32767, '0')), "0%");
  // Errors come in the same order as for plain numbers: profile, then locale, then value.
  EXPECT_EQ(percent(cache, "e", "x", "nope"), "I18N_FORMAT_PROFILE_UNKNOWN: unknown percent format profile \"nope\"");
  EXPECT_EQ(percent(cache, "e", "x"),
            "I18N_FORMAT_LOCALE: invalid format locale \"e\": The given language subtag is invalid");
  EXPECT_EQ(percent(cache, "en", "x"),
            "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"x\": Failed to parse the input string");
  // The number parser data is loaded before the value is read.
  std::string data = percent(cache, "en-u-nu-abcd", "x");
  // The prefix names the profile "pct" and uses the number parser wording, since the failing step
  // is the parser data load.
  EXPECT_EQ(data.rfind("I18N_FORMAT_DATA: could not construct number parser profile \"pct\": ", 0), 0u) << data;
}

TEST(FormatCurrency, FractionTable) {
  // The first field is the fraction digit count used when rounding below: JPY 0, KWD 3, CLF 4.
  // Lookup is case-sensitive and length-exact, and USD and EUR have no entry.
  EXPECT_EQ(fraction_info_for_currency("JPY"), (CurrencyFractionInfo{0, 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(fraction_info_for_currency("KWD"), (CurrencyFractionInfo{3, 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(fraction_info_for_currency("CLF"), (CurrencyFractionInfo{4, 0, std::nullopt, std::nullopt}));
  EXPECT_EQ(fraction_info_for_currency("AMD"), (CurrencyFractionInfo{2, 0, 0, 0}));
  EXPECT_EQ(fraction_info_for_currency("CAD"), (CurrencyFractionInfo{2, 0, std::nullopt, 5}));
  EXPECT_EQ(fraction_info_for_currency("HUF"), (CurrencyFractionInfo{0, 0, std::nullopt, 5}));
  EXPECT_EQ(fraction_info_for_currency("DKK"), (CurrencyFractionInfo{2, 0, std::nullopt, 50}));
  for (std::string_view code : {"ADP", "ZWD", "UYW", "VEF"}) EXPECT_TRUE(fraction_info_for_currency(code)) << code;
  for (std::string_view code : {"USD", "EUR", "AAA", "ZZZ", "jpy", "JP"}) EXPECT_FALSE(fraction_info_for_currency(code)) << code;
}

TEST(FormatCurrency, RoundsHalfAwayFromZeroToTheCurrencyDigits) {
  NumberFormatterCache cache;
  struct Row {
    std::string_view value, code, expected;
  };
  // English amounts with the dollar sign are long-stable CLDR data; other symbols are
  // checked only for the number part.
  const Row exact[] = {{"5", "USD", "$5.00"},       {"9.995", "USD", "$10.00"}, {"-2.675", "USD", "-$2.68"},
                       {"2.674", "USD", "$2.67"},   {"1234.5", "USD", "$1,234.50"}, {"+1", "USD", "+$1.00"}};
  for (const Row& row : exact) EXPECT_EQ(currency(cache, "en", row.value, row.code), row.expected) << row.value;
  // Codes without a table entry, such as XYZ, still get two fraction digits. CHF "1.005" reaches
  // 1.01 because rounding uses the exact digits. CLF pads "1.5E3" to four digits.
  const Row contains[] = {{"1234.5", "JPY", "1,235"}, {"1.2345", "KWD", "1.235"}, {"1.005", "CHF", "1.01"},
                          {"1.234", "DKK", "1.23"},   {"7", "XYZ", "7.00"},       {"1.5E3", "CLF", "1,500.0000"}};
  for (const Row& row : contains) {
    std::string text = currency(cache, "en", row.value, row.code);
    EXPECT_NE(text.find(row.expected), std::string::npos) << row.code << " " << row.value << " -> " << text;
  }
  std::string yen = currency(cache, "en", "1234.5", "JPY");
  // A zero-digit currency shows no decimal separator at all.
  EXPECT_EQ(yen.find('.'), std::string::npos) << yen;
}

TEST(FormatCurrency, CodeCheckAndErrorOrder) {
  NumberFormatterCache cache;
  // Each code fails the check for exactly three uppercase ASCII letters. The failures are
  // lowercase, too short, too long, a non-ASCII letter, empty, and a digit. The message is checked
  // only as a prefix because it ends with the quoted code.
  for (std::string_view code : {"usd", "US", "USDT", "\xc3\x9cSD", "", "U1D"})
    EXPECT_EQ(currency(cache, "en", "1", code).rfind("I18N_CURRENCY_CODE: currency code must be exactly three "
                                                      "uppercase ASCII letters; got \"", 0),
              0u)
        << code;
  // The profile is checked before the code, so the bad code "usd" is not reported here.
  EXPECT_EQ(currency(cache, "en", "1", "usd", "nope"),
            "I18N_FORMAT_PROFILE_UNKNOWN: unknown currency format profile \"nope\"");
  EXPECT_EQ(currency(cache, "e", "x", "USD"),
            "I18N_FORMAT_LOCALE: invalid format locale \"e\": The given language subtag is invalid");
  EXPECT_EQ(currency(cache, "en", "1e", "USD"),
            "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"1e\": Failed to parse the input string");
  // Rounding 32768 nines plus ".5" to zero digits would carry past the highest position. This is
  // reported with the same limit message as a too-long input.
  std::string nines(32768, '9');
  EXPECT_EQ(currency(cache, "en", nines + ".5", "JPY"),
            "I18N_FORMAT_NUMBER_VALUE: invalid exact decimal \"" + nines +
                ".5\": Magnitude or number of digits exceeded");
}

}  // namespace
}  // namespace nuvra::i18n
