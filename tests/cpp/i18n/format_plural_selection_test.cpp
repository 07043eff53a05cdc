// Exact plural selection: the reduction of long values, which rule sets it serves, and,
// with ICU as the oracle where it reads values exactly, that a reduced value lands in the
// same category as the value under every plural rule set the data holds.
#include "i18n/format/plural_selection.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/ures.h>

#include <memory>
#include <string>
#include <vector>

namespace nuvra::i18n {
namespace {

std::string zeros(size_t n) { return std::string(n, '0'); }

TEST(PluralSelection, ReducesWhatTheRulesCannotRead) {
  struct Row {
    std::string integer, fraction, expected, why;
  };
  const Row rows[] = {
      {"0", "", "0", "nothing to cut"},
      {"007", "", "7", "leading zeros go"},
      {"", "5", "0.5", "no integer digits"},
      {"1234567", "", "1234567", "7 integer digits stay"},
      {"12345678", "", "1345678", "past 7: 10^6 + i mod 10^6"},
      {"1" + zeros(299) + "21", "", "1000021", "i mod 10^6 = 21"},
      {"9" + zeros(40), "", "1000000", "i mod 10^6 = 0, still above 10^6"},
      {"1", "0001", "1.0001", "3 leading fraction zeros stay"},
      {"1", zeros(30) + "7", "1.0007", "leading zeros cut to 3"},
      {"1", "1234", "1.1234", "a 4-digit core stays"},
      {"1", "12345", "1.1345", "core past 4: 10^3 + core mod 10^3"},
      {"1", "2" + zeros(20) + "1", "1.1001", "core mod 10^3 = 1, still above 10^3"},
      {"1", "5000", "1.5000", "4 trailing zeros stay"},
      {"1", "5" + zeros(400), "1.50000", "trailing zeros cut to 4"},
      {"1", zeros(3), "1.000", "an all-zero fraction of 3 stays"},
      {"1", zeros(500), "1.0000", "an all-zero fraction is cut to 4"},
      {"12345678901234567890", "000012345000000", "1567890.00013450000", "every part cut"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(reduce_plural_value(row.integer, row.fraction), row.expected) << row.why;
}

std::unique_ptr<icu::PluralRules> rules_of(const char* text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::createRules(icu::UnicodeString(text), status));
  EXPECT_TRUE(U_SUCCESS(status)) << text;
  return rules;
}

TEST(PluralSelection, RulesFitTheReductionOnlyWithinItsBounds) {
  const std::pair<const char*, bool> rows[] = {
      {"one: i = 1 and v = 0", true},
      {"many: i % 1000000 = 0 and i != 0; few: n % 100 = 3..10, 999999", true},
      {"one: f % 1000 = 999 or t % 10 = 1; two: v = 3; few: v != 0..3", true},
      {"many: e = 0 and i != 0 or e != 0..5; one: c = 7", true},
      {"one: n = 1 @integer 1 @decimal 1.0, 1.00", true},  // samples do not count
      {"one: n within 0..2 or n is 3 or n is not 4", true},
      {"a: n = 1", false},                                 // a one-letter word that is no operand
      {"one: i % 10000000 = 0", false},                    // a modulus past 10^6
      {"one: n % 7 = 1", false},                           // not a power of ten
      {"one: i = 1000000", false},                         // a constant i' may equal
      {"one: f % 10000 = 1", false},
      {"one: t = 1000", false},
      {"one: v = 4", false},                               // v' may be 4
      {"one: v % 10 = 1", false},
  };
  for (auto [text, fits] : rows) EXPECT_EQ(plural_rules_fit_reduction(*rules_of(text)), fits) << text;
}

TEST(PluralSelection, LongValuesOfRulesBeyondTheReductionFail) {
  auto rules = rules_of("one: n % 7 = 1");
  EXPECT_EQ(select_plural(*rules, "8").value(), "one");  // short: ICU reads it exactly
  auto long_value = select_plural(*rules, "1" + zeros(20) + "8");
  ASSERT_FALSE(long_value.ok());
  EXPECT_EQ(long_value.error(), "the plural rules read more digits of a long value than can be kept");
}

TEST(PluralSelection, LongValuesSelectExactly) {
  // Worked from the rules given, not from CLDR data.
  auto rules = rules_of(
      "one: v = 0 and i % 10 = 1 and i % 100 != 11 or f % 10 = 1 and f % 100 != 11; "
      "few: i % 1000000 = 0 and i != 0 and v = 0; many: n % 100 = 12 and n != 12");
  const std::pair<std::string, const char*> rows[] = {
      {"1" + zeros(30) + "1", "one"},                 // i%10 = 1, i%100 = 1
      {"-1" + zeros(30) + "11", "other"},             // i%100 = 11
      {"1" + zeros(30), "few"},                       // i%10^6 = 0
      {"1" + zeros(30) + ".0", "other"},              // v = 1
      {"1" + zeros(30) + "12", "many"},               // n%100 = 12
      {"12." + zeros(30) + "1", "one"},               // f = 1
      {"12." + zeros(30) + "1" + zeros(20), "other"},  // f%10 = 0
      {"0." + std::string(40, '9') + "21", "one"},     // f%100 = 21
      {"0." + std::string(40, '9') + "11", "other"},   // f%100 = 11
  };
  for (const auto& [value, expected] : rows) EXPECT_EQ(select_plural(*rules, value).value(), expected) << value;
}

// The names of the locales with plural data of one type.
std::vector<std::string> plural_locales(const char* table) {
  std::vector<std::string> out;
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* plurals = ures_openDirect(nullptr, "plurals", &status);
  UResourceBundle* locales = ures_getByKey(plurals, table, nullptr, &status);
  for (int32_t k = 0; U_SUCCESS(status) && k < ures_getSize(locales); ++k) {
    UResourceBundle* entry = ures_getByIndex(locales, k, nullptr, &status);
    if (U_SUCCESS(status)) out.emplace_back(ures_getKey(entry));
    ures_close(entry);
  }
  ures_close(locales);
  ures_close(plurals);
  return out;
}

// Short values that the reduction changes, so that ICU reads both exactly. Each exercises
// one cut against the residues and constants rules use.
std::vector<std::pair<std::string, std::string>> short_values_that_reduce() {
  std::vector<std::pair<std::string, std::string>> out;  // integer, fraction
  for (const char* tail : {"0", "1", "2", "3", "4", "5", "7", "8", "9", "11", "12", "13", "14", "19", "21", "22",
                           "23", "71", "72", "81", "91", "100", "101", "111", "1000", "20000", "40000", "100000",
                           "3000000"}) {
    std::string t = tail;
    for (size_t length : {8u, 12u, 15u}) out.push_back({"1" + zeros(length - 1 - t.size()) + t, ""});
    out.push_back({"9" + zeros(13 - t.size()) + t, ""});
  }
  for (const char* integer : {"0", "1", "2", "11"}) {
    for (const char* fraction : {"00001", "000012", "12345", "123411", "100021", "98712", "500000", "000000",
                                 "1000000", "2200000", "00001000", "00000011", "1234500000", "0000123456"}) {
      if (std::string(integer).size() + std::string(fraction).size() <= PLURAL_EXACT_DIGITS)
        out.push_back({integer, fraction});
    }
  }
  return out;
}

TEST(PluralSelection, ReducedValuesKeepIcusCategoryUnderEveryRuleSet) {
  const auto values = short_values_that_reduce();
  size_t fitting = 0;
  for (auto [table, type] : {std::pair{"locales", UPLURAL_TYPE_CARDINAL}, {"locales_ordinals", UPLURAL_TYPE_ORDINAL}}) {
    for (const std::string& name : plural_locales(table)) {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(name.c_str()), type, status));
      ASSERT_TRUE(U_SUCCESS(status)) << name;
      // Rules beyond the reduction get an error for long values, never a category.
      if (!plural_rules_fit_reduction(*rules)) continue;
      ++fitting;
      for (const auto& [integer, fraction] : values) {
        std::string value = fraction.empty() ? integer : integer + "." + fraction;
        std::string reduced = reduce_plural_value(integer, fraction);
        ASSERT_NE(reduced, value);
        EXPECT_EQ(select_plural(*rules, reduced).value(), select_plural(*rules, value).value())
            << table << " " << name << ": " << value << " reduced to " << reduced;
      }
    }
  }
  EXPECT_GT(fitting, 0u);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> english(icu::PluralRules::forLocale("en", status));
  EXPECT_TRUE(plural_rules_fit_reduction(*english));
}

}  // namespace
}  // namespace nuvra::i18n
