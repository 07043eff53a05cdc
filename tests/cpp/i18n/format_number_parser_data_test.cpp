// Number parser data from ICU: digits and numbering systems, group sizes, sign affixes,
// percent patterns without directional marks, and the Arabic percent sign.
#include <gtest/gtest.h>

#include <string>

#include "i18n/format/number_format.h"
#include "i18n/format/number_parser_data.h"

namespace nuvra::i18n {
namespace {

I18nResult<NumberParserData> number_data(NumberFormatterCache& cache, std::string_view locale) {
  auto cached = cache.locale(locale);
  if (!cached) return unexpected(cached.error());
  return load_number_parser_data(cache, **cached, "p");
}

// True if the text contains any of the three byte sequences checked here. These are the same three
// sequences that strip_directional_marks removes below, and the percent tests require that none of
// them remain in any affix.
bool has_mark(std::string_view text) {
  return text.find("\xe2\x80\x8e") != std::string_view::npos || text.find("\xe2\x80\x8f") != std::string_view::npos ||
         text.find("\xd8\x9c") != std::string_view::npos;
}

TEST(NumberParserData, SymbolsDigitsAndGroupsFollowTheLocale) {
  NumberFormatterCache cache;
  auto en = number_data(cache, "en");
  ASSERT_TRUE(en.ok());
  for (int i = 0; i < 10; ++i) EXPECT_EQ(en->digits[i], U'0' + i);
  EXPECT_EQ(en->decimal, ".");
  EXPECT_EQ(en->grouping, ",");
  EXPECT_EQ(en->minus_prefix + "|" + en->minus_suffix + "|" + en->plus_prefix + "|" + en->plus_suffix, "-||+|");
  EXPECT_EQ(en->numbering_system, "latn");
  EXPECT_EQ(en->primary_group, 3u);
  EXPECT_EQ(en->secondary_group, 3u);  // the pattern has one size

  auto hi = number_data(cache, "hi");
  ASSERT_TRUE(hi.ok());
  EXPECT_EQ(hi->primary_group, 3u);
  // Hindi groups the lowest three digits, then pairs. This matches the "12,34,567.891" grouping in
  // the format tests.
  EXPECT_EQ(hi->secondary_group, 2u);

  auto ar = number_data(cache, "ar");
  ASSERT_TRUE(ar.ok());
  EXPECT_EQ(ar->numbering_system, "arab");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ar->digits[i], U'\u0660' + i);
  // A "-u-nu-latn" extension replaces the language's default numbering system, so the same
  // language yields ASCII digits.
  auto latn = number_data(cache, "ar-u-nu-latn");
  ASSERT_TRUE(latn.ok());
  EXPECT_EQ(latn->numbering_system, "latn");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(latn->digits[i], U'0' + i);

  auto hebr = number_data(cache, "he-u-nu-hebr");  // algorithmic: formatted with Latin digits
  ASSERT_TRUE(hebr.ok());
  EXPECT_EQ(hebr->numbering_system, "latn");
  EXPECT_EQ(hebr->digits[7], U'7');

  auto fa = number_data(cache, "fa");
  ASSERT_TRUE(fa.ok());
  EXPECT_EQ(fa->numbering_system, "arabext");
  EXPECT_EQ(fa->digits[0], U'\u06F0');

  // A numbering system with no data makes the load fail. The message is checked only as a prefix
  // with rfind(..., 0), because the part after the profile name comes from the library.
  auto bad = number_data(cache, "en-u-nu-abcd");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, "I18N_FORMAT_DATA");
  EXPECT_EQ(bad.error().message.rfind("could not construct number parser profile \"p\": ", 0), 0u);
}

TEST(NumberParserData, PercentPatternsInTriedOrderWithoutMarks) {
  NumberFormatterCache cache;
  auto en_locale = cache.locale("en");
  ASSERT_TRUE(en_locale.ok());
  auto en = load_percent_parser_data(cache, **en_locale, "p");
  ASSERT_TRUE(en.ok());
  // Patterns are stored in the order they are tried: negative first, then explicit plus, then
  // unsigned. Only the first one carries the negative flag.
  EXPECT_EQ(en->patterns[0], (PercentAffixPattern{"-", "%", true}));
  EXPECT_EQ(en->patterns[1], (PercentAffixPattern{"+", "%", false}));
  EXPECT_EQ(en->patterns[2], (PercentAffixPattern{"", "%", false}));

  for (std::string_view locale : {"ar", "ar-u-nu-arab", "ar-u-nu-latn", "he", "fa"}) {
    auto cached = cache.locale(locale);
    ASSERT_TRUE(cached.ok());
    auto data = load_percent_parser_data(cache, **cached, "p");
    ASSERT_TRUE(data.ok()) << locale << ": " << data.error().message;
    // For "arab" and "arabext" the ASCII percent sign must not survive in any affix, since
    // percent_sign_for_numbering_system replaces it for those two systems.
    bool arabic = data->numbers.numbering_system == "arab" || data->numbers.numbering_system == "arabext";
    for (const PercentAffixPattern& p : data->patterns) {
      EXPECT_FALSE(has_mark(p.prefix) || has_mark(p.suffix)) << locale;
      if (arabic) {
        EXPECT_EQ((p.prefix + p.suffix).find('%'), std::string::npos) << locale;
      }
    }
    // Whatever the locale, the first pattern tried is the negative one.
    EXPECT_TRUE(data->patterns[0].negative);
  }
}

TEST(NumberParserData, ArabicPercentSignOnlyForArabicNumberingSystems) {
  struct Row {
    std::string_view system, expected;
  };
  // Only the exact lowercase names "arab" and "arabext" switch the sign. "Arab", "arabe" and the
  // empty string keep "%". Both signs in "1% 2%" are replaced, not just the first.
  const Row rows[] = {{"arab", "1\xd9\xaa 2\xd9\xaa"}, {"arabext", "1\xd9\xaa 2\xd9\xaa"}, {"latn", "1% 2%"},
                      {"Arab", "1% 2%"},                 {"arabe", "1% 2%"},                  {"", "1% 2%"}};
  for (const Row& row : rows) EXPECT_EQ(percent_sign_for_numbering_system("1% 2%", row.system), row.expected) << row.system;
  // Each of the three sequences is removed wherever it occurs. The last sequence is not one of
  // them and is kept.
  EXPECT_EQ(strip_directional_marks("\xe2\x80\x8e" "a\xe2\x80\x8f" "b\xd8\x9c" "c\xe2\x80\xaf"), "abc\xe2\x80\xaf");
}

}  // namespace
}  // namespace nuvra::i18n
