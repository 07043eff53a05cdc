// Locale core: strict parsing and its four failure kinds, canonicalisation with the CLDR
// aliases, the canonical check of the catalog compiler, and writing direction.
#include "i18n/locale.h"

#include <gtest/gtest.h>
#include <unicode/ures.h>

#include <algorithm>
#include <cstdio>

#include "i18n/locale_internal.h"
#include "i18n_error_printer.h"

namespace nuvra::i18n {
namespace {

struct CanonicalCase {
  const char* input;
  const char* canonical;
};

// Rows: normal case, aliases, subtag and extension order.
const CanonicalCase kCanonicalCases[] = {
    {"en-us", "en-US"},
    {"EN-latn-us", "en-Latn-US"},
    {"iw", "he"},
    {"en-Qaai", "en-Zinh"},
    {"und", "und"},
    {"und-Qaai", "und-Zinh"},
    {"el-polytoni", "el-polyton"},
    {"sh", "sr-Latn"},
    {"mo", "ro"},
    {"ru-SU", "ru-RU"},
    {"en-840", "en-US"},
    {"art-lojban", "jbo"},
    {"ja-hepburn-heploc", "ja-alalc97"},
    {"hy-AM-arevela", "hy-AM"},
    {"de-1901", "de-1901"},
    {"en-scouse-fonipa", "en-fonipa-scouse"},
    // Past eight variants only those named by alias rules reach ICU.
    {"ja-ggggg-fffff-eeeee-ddddd-ccccc-bbbbb-aaaaa-hepburn-heploc",
     "ja-aaaaa-alalc97-bbbbb-ccccc-ddddd-eeeee-fffff-ggggg"},
    {"en-aaland-bbbbb-ccccc-ddddd-eeeee-fffff-ggggg-hhhhh-iiiii",
     "en-AX-bbbbb-ccccc-ddddd-eeeee-fffff-ggggg-hhhhh-iiiii"},
    {"abcdefgh-419", "abcdefgh-419"},
    // ICU would move this variant into "-u-va-posix"; no alias rule does.
    {"en-US-posix", "en-US-posix"},
    // Extensions: lower case, attributes sorted and distinct, keys sorted with the first of
    // a repeated key kept, a "true" type dropped, singletons in order, private use last.
    {"EN-U-NU-LATN-CA-GREGORY", "en-u-ca-gregory-nu-latn"},
    {"en-u-foo-bar-foo", "en-u-bar-foo"},
    {"en-u-ca-buddhist-ca-gregory", "en-u-ca-buddhist"},
    {"en-u-ca-true", "en-u-ca"},
    {"en-u-kn-true-ca-gregory", "en-u-ca-gregory-kn"},
    {"en-z-abc-a-def", "en-a-def-z-abc"},
    {"en-0-abc", "en-0-abc"},
    {"en-v-ddd-u-ca-b-ccc-t-en-x-A-u-ca", "en-b-ccc-t-en-u-ca-v-ddd-x-a-u-ca"},
    // A tfield keeps its "true": without it the key would lack its required value.
    {"en-t-IW-m0-true", "en-t-he-m0-true"},
    {"en-t-en-Latn-US-h0-hybrid", "en-t-en-latn-us-h0-hybrid"},
    {"en-t-h0-hybrid-m0-abc-h0-xyz", "en-t-h0-hybrid-m0-abc"},
    {"und-x-private", "und-x-private"},
};

// A tag of exactly `size` bytes: `prefix`, then distinct variants "vaaxx", "vabxx", ... of
// five to eight letters.
std::string tag_of_size(std::string prefix, size_t size) {
  std::string tag = std::move(prefix);
  int next = 0;
  auto add = [&](size_t bytes) {  // "-" and a variant of bytes - 1 letters
    std::string variant = {'v', static_cast<char>('a' + next / 26), static_cast<char>('a' + next % 26)};
    ++next;
    variant.resize(bytes - 1, 'x');
    tag += "-" + variant;
  };
  while (size - tag.size() >= 18) add(6);
  size_t rest = size - tag.size();
  if (rest >= 12) add(rest / 2);
  if (size > tag.size()) add(size - tag.size());
  return tag;
}

// `count` subtags "xxxx" joined by "-".
std::string subtags(int count) {
  std::string out = "xxxx";
  for (int i = 1; i < count; ++i) out += "-xxxx";
  return out;
}

// `count` distinct five-letter attributes "ataaa", "atbaa", ... joined by "-".
std::string attributes(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(out.empty() ? "" : "-") + "at" + static_cast<char>('a' + i) + "aa";
  return out;
}

constexpr std::string_view TOO_LONG = "longer than ICU can hold (more than 156 bytes in ICU's form)";

std::string value_too_long(std::string_view part) {
  return std::string(part) + " longer than ICU can hold (more than 95 bytes in ICU's form)";
}

TEST(LocaleCanonical, CanonicalFormsAreStable) {
  for (const CanonicalCase& c : kCanonicalCases) {
    Result<std::string, LocaleError> out = canonical_locale_text(c.input);
    ASSERT_TRUE(out.ok()) << c.input << ": " << out.error().message;
    EXPECT_EQ(out.value(), c.canonical) << c.input;
    // A canonical text is its own canonical form and passes the compiler's check.
    Result<std::string, LocaleError> again = canonical_locale_text(c.canonical);
    ASSERT_TRUE(again.ok()) << c.canonical;
    EXPECT_EQ(again.value(), c.canonical);
    EXPECT_TRUE(check_canonical_locale(c.canonical, "active_locales").ok()) << c.canonical;
  }
}

// Every alias rule of the data, as a locale text: the canonical form is a fixed point and
// passes the compiler's check (a rule whose output were itself aliased would fail here).
TEST(LocaleCanonical, AliasDataReachesAFixedPoint) {
  std::vector<std::string> inputs;
  UErrorCode status = U_ZERO_ERROR;
  Bundle metadata(ures_openDirect(nullptr, "metadata", &status));
  Bundle alias(ures_getByKey(metadata.get(), "alias", nullptr, &status));
  ASSERT_TRUE(U_SUCCESS(status));
  for (std::string_view kind : {"language", "territory", "script", "variant"}) {
    Bundle table(ures_getByKey(alias.get(), std::string(kind).c_str(), nullptr, &status));
    ASSERT_TRUE(U_SUCCESS(status)) << kind;
    for (int32_t i = 0; i < ures_getSize(table.get()); ++i) {
      Bundle item(ures_getByIndex(table.get(), i, nullptr, &status));
      std::string key = ures_getKey(item.get());
      std::replace(key.begin(), key.end(), '_', '-');
      if (kind == "language") inputs.push_back(key);
      if (kind == "territory")
        inputs.insert(inputs.end(), {"und-" + key, "en-" + key, "sr-" + key});
      if (kind == "script" || kind == "variant") inputs.push_back("und-" + key);
    }
  }
  ASSERT_GT(inputs.size(), 1000u);
  size_t parsed = 0;
  for (const std::string& input : inputs) {
    Result<std::string, LocaleError> out = canonical_locale_text(input);
    if (!out.ok()) continue;  // keys like i-klingon are no Unicode locale identifiers
    ++parsed;
    Result<std::string, LocaleError> again = canonical_locale_text(out.value());
    ASSERT_TRUE(again.ok()) << input << " -> " << out.value();
    EXPECT_EQ(again.value(), out.value()) << input;
    EXPECT_TRUE(check_canonical_locale(out.value(), "l").ok()) << input;
  }
  EXPECT_GT(parsed, 1000u);
}

TEST(LocaleParse, FailureKinds) {
  struct Case {
    std::string input;
    LocaleParseError error;
  } cases[] = {
      {"", LocaleParseError::InvalidLanguage},
      {"en_US", LocaleParseError::InvalidLanguage},  // "-" is the only separator
      {"e", LocaleParseError::InvalidLanguage},
      {"root", LocaleParseError::InvalidLanguage},
      {"-en", LocaleParseError::InvalidLanguage},
      {"x-private", LocaleParseError::InvalidLanguage},
      {" en", LocaleParseError::InvalidLanguage},
      {"en--US", LocaleParseError::InvalidSubtag},
      {"en-", LocaleParseError::InvalidSubtag},
      {"en-US-US", LocaleParseError::InvalidSubtag},
      {"en-Latn-Latn", LocaleParseError::InvalidSubtag},
      {"en-fonipa-fonipa", LocaleParseError::InvalidSubtag},
      {"zh-min-nan", LocaleParseError::InvalidSubtag},
      {"en-US ", LocaleParseError::InvalidSubtag},
      {"en-\xC3\xBC\xC3\xBC\xC3\xBC", LocaleParseError::InvalidSubtag},
      {"en-u", LocaleParseError::InvalidExtension},
      {"en-x", LocaleParseError::InvalidExtension},
      {"en-t", LocaleParseError::InvalidExtension},
      {"en-a", LocaleParseError::InvalidExtension},
      {"en-a-b", LocaleParseError::InvalidExtension},
      {"en-$-abc", LocaleParseError::InvalidExtension},
      {"en-u-ca-", LocaleParseError::InvalidExtension},
      {"en-u-a1", LocaleParseError::InvalidExtension},
      {"en-u-ca-gregory-abcdefghi", LocaleParseError::InvalidExtension},
      {"en-t-m0", LocaleParseError::InvalidExtension},
      {"en-t-m0-h0-abc", LocaleParseError::InvalidExtension},
      {"en-t-en-abc", LocaleParseError::InvalidExtension},
      {"en-x-abcdefghi", LocaleParseError::InvalidExtension},
      {"en-u-ca-gregory-u-nu-latn", LocaleParseError::DuplicatedExtension},
      {"en-t-en-T-fr", LocaleParseError::DuplicatedExtension},
      {"en-a-abc-A-def", LocaleParseError::DuplicatedExtension},
  };
  for (const Case& c : cases) {
    Result<Locale, LocaleParseError> out = parse_locale(c.input);
    ASSERT_FALSE(out.ok()) << c.input << " parsed as " << write_locale(out.value());
    EXPECT_EQ(out.error(), c.error) << c.input;
  }
  EXPECT_EQ(locale_parse_error_text(LocaleParseError::InvalidLanguage),
            "The given language subtag is invalid");
  EXPECT_EQ(locale_parse_error_text(LocaleParseError::InvalidSubtag), "Invalid subtag");
  EXPECT_EQ(locale_parse_error_text(LocaleParseError::InvalidExtension), "Invalid extension");
  EXPECT_EQ(locale_parse_error_text(LocaleParseError::DuplicatedExtension), "Duplicated extension");
}

TEST(LocaleParse, FieldsInNormalCase) {
  Result<Locale, LocaleParseError> out =
      parse_locale("SR-cyrl-me-EKAVSK-u-CA-islamic-CIVIL-t-EN-m0-ungegn");
  ASSERT_TRUE(out.ok());
  const Locale& l = out.value();
  EXPECT_EQ(l.id, (LanguageId{"sr", "Cyrl", "ME", {"ekavsk"}}));
  ASSERT_EQ(l.unicode_keywords.size(), 1u);
  EXPECT_EQ(l.unicode_keywords[0], (ExtensionField{"ca", "islamic-civil"}));
  ASSERT_TRUE(l.transform_language.has_value());
  EXPECT_EQ(l.transform_language->language, "en");
  EXPECT_EQ(l.transform_fields, (std::vector<ExtensionField>{{"m0", "ungegn"}}));
}

// ICU's form of a tag is what must fit: 156 bytes for the whole ID, 95 for each keyword
// value. "und" drops out of it, BCP 47 types take their longer legacy names, and the "-u-"
// attributes, "-t-", "-x-" and other extensions are keywords of their own.
TEST(LocaleCapacity, IcuFormFitsItsBuffers) {
  struct Row {
    std::string tag;
    std::string reason;  // empty: ICU holds it
  } rows[] = {
      {tag_of_size("en-US", 156), ""},  // en_US_VAAXX_... : the same length
      {tag_of_size("en-US", 157), std::string(TOO_LONG)},
      {tag_of_size("de", 152), ""},     // de__VAAXX_... : one byte longer
      {tag_of_size("de", 155), ""},
      {tag_of_size("de", 156), std::string(TOO_LONG)},
      {tag_of_size("und", 158), ""},    // __VAAXX_...
      {tag_of_size("und", 159), std::string(TOO_LONG)},
      // "@calendar=islamic-civil" holds nine bytes more than "-u-ca-islamicc".
      {tag_of_size("en-US", 133) + "-u-ca-islamicc", ""},
      {tag_of_size("en-US", 134) + "-u-ca-islamicc", std::string(TOO_LONG)},
      {"en-u-nu-" + subtags(19), ""},  // 94 bytes: an unknown system, but whole
      {"en-u-nu-" + subtags(20), value_too_long("\"-u-nu\" value")},
      {"en-u-ca-" + subtags(18) + "-xxxxx", ""},  // 95 bytes
      {"en-u-ca-" + subtags(18) + "-xxxxxx", value_too_long("\"-u-ca\" value")},
      {"en-u-kr-" + subtags(20), value_too_long("\"-u-kr\" value")},  // ICU's "colreorder"
      {"en-u-" + attributes(16), ""},
      {"en-u-" + attributes(17), value_too_long("\"-u-\" attributes")},
      {"en-x-" + subtags(19), ""},
      {"en-x-" + subtags(20), value_too_long("\"-x-\" subtags")},
      {"en-t-m0-" + subtags(20), value_too_long("\"-t-\" subtags")},
      {"en-a-" + subtags(20), value_too_long("\"-a-\" subtags")},
      // Refused before ICU reads it.
      {tag_of_size("en", 4000), std::string(TOO_LONG)},
  };
  for (const Row& row : rows) {
    Result<Locale, LocaleParseError> parsed = parse_locale(row.tag);
    ASSERT_TRUE(parsed.ok()) << row.tag;
    Result<void, std::string> fits = check_icu_capacity(*parsed);
    if (row.reason.empty()) {
      EXPECT_TRUE(fits.ok()) << row.tag << ": " << fits.error();
    } else {
      ASSERT_FALSE(fits.ok()) << row.tag;
      EXPECT_EQ(fits.error(), row.reason) << row.tag;
    }
  }
}

TEST(LocaleCore, ErrorMessages) {
  struct Case {
    std::string input;
    LocaleErrorCode code;
    std::string message;
  } cases[] = {
      {"", LocaleErrorCode::Empty, "locale must not be empty"},
      {"en_US", LocaleErrorCode::Invalid,
       "invalid Unicode locale identifier \"en_US\": The given language subtag is invalid"},
      {"   ", LocaleErrorCode::Invalid,
       "invalid Unicode locale identifier \"   \": The given language subtag is invalid"},
      {"en-u", LocaleErrorCode::Invalid,
       "invalid Unicode locale identifier \"en-u\": Invalid extension"},
      {"en-a-bb-a-cc", LocaleErrorCode::Invalid,
       "invalid Unicode locale identifier \"en-a-bb-a-cc\": Duplicated extension"},
      {"en-u-nu-" + subtags(20), LocaleErrorCode::Invalid,
       "invalid Unicode locale identifier \"en-u-nu-" + subtags(20) + "\": " + value_too_long("\"-u-nu\" value")},
      // Quoting: the quotation mark, the backslash, short escapes, other controls and
      // non-printable characters, invalid bytes; other non-ASCII stays as it is.
      {std::string("a\"b\\c\n\t\r") + std::string(1, '\0') + "\x01\xE2\x80\x8F\xC3\xA9\xFF",
       LocaleErrorCode::Invalid,
       "invalid Unicode locale identifier \"a\\\"b\\\\c\\n\\t\\r\\0\\u{1}\\u{200f}\xC3\xA9\\xff\": "
       "The given language subtag is invalid"},
  };
  for (const Case& c : cases) {
    Result<std::string, LocaleError> out = canonical_locale_text(c.input);
    ASSERT_FALSE(out.ok()) << c.input;
    EXPECT_EQ(out.error().code, c.code) << c.input;
    EXPECT_EQ(out.error().message, c.message) << c.input;
    // Direction runs the same core and fails the same way.
    Result<std::optional<Direction>, LocaleError> dir = locale_direction(c.input);
    ASSERT_FALSE(dir.ok()) << c.input;
    EXPECT_EQ(dir.error(), out.error()) << c.input;
  }
}

TEST(LocaleCheck, RefusesNeverRewrites) {
  const std::string too_long = tag_of_size("en-US", 157);
  struct Case {
    std::string value;
    const char* label;
    const char* code;  // null: passes
    std::string message;
  } cases[] = {
      {"en-US", "active_locales", nullptr, ""},
      {"und", "fallback locale", nullptr, ""},
      {"en-us", "active_locales", "I18N_LOCALE_NONCANONICAL",
       "active_locales must use canonical locale \"en-US\", got \"en-us\""},
      {"iw", "package app source_locale", "I18N_LOCALE_NONCANONICAL",
       "package app source_locale must use canonical locale \"he\", got \"iw\""},
      {"en-u-ca-true", "fallbacks[de]", "I18N_LOCALE_NONCANONICAL",
       "fallbacks[de] must use canonical locale \"en-u-ca\", got \"en-u-ca-true\""},
      // Only the compiler's check asks for a numbering system, so stored artifacts load as before.
      {"en-u-nu", "artifact manifest locale", nullptr, ""},
      {"en_US", "catalog locales/en.ftl locale", "I18N_LOCALE_INVALID",
       "catalog locales/en.ftl locale contains invalid locale \"en_US\": The given language subtag "
       "is invalid"},
      // The empty text reaches the parser here (no separate empty check).
      {"", "artifact manifest locale", "I18N_LOCALE_INVALID",
       "artifact manifest locale contains invalid locale \"\": The given language subtag is "
       "invalid"},
      {too_long, "artifact manifest locale", "I18N_LOCALE_INVALID",
       "artifact manifest locale contains invalid locale \"" + too_long + "\": " + std::string(TOO_LONG)},
  };
  for (const Case& c : cases) {
    I18nResult<void> out = check_canonical_locale(c.value, c.label);
    if (!c.code) {
      EXPECT_TRUE(out.ok()) << c.value << ": " << out.error().message;
      continue;
    }
    ASSERT_FALSE(out.ok()) << c.value;
    EXPECT_EQ(out.error().code, c.code) << c.value;
    EXPECT_FALSE(out.error().path.has_value());
    EXPECT_EQ(out.error().message, c.message) << c.value;
  }
}

// The compiler's check judges the canonical form before it names it as the one to use, so
// every form it names passes the same check: a value whose canonical form is invalid is
// refused as invalid. Keyword values "true" canonicalise away; only "nu" needs a value.
TEST(LocaleCheck, CompileCheckNamesOnlyFormsItAccepts) {
  // Aliases change the length: "sh" is "sr-Latn", "art-lojban" is "jbo".
  const std::string long_alias = tag_of_size("sh-US", 153), shortened_alias = tag_of_size("art-lojban", 160);
  struct Case {
    std::string value;
    const char* code;  // null: passes
    std::string message;
  } cases[] = {
      {"en-u-nu-arab", nullptr, ""},
      {"en-u-ca", nullptr, ""},
      {"en-u-nu", "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"en-u-nu\": keyword \"nu\" names no numbering system"},
      {"en-u-nu-true", "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"en-u-nu-true\": canonical form \"en-u-nu\" names no numbering "
       "system"},
      {"EN-U-NU-TRUE", "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"EN-U-NU-TRUE\": canonical form \"en-u-nu\" names no numbering "
       "system"},
      {"en-u-ca-true-nu-true", "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"en-u-ca-true-nu-true\": canonical form \"en-u-ca-nu\" names no "
       "numbering system"},
      {"EN-U-NU-XXXX", "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"EN-U-NU-XXXX\": unknown numbering system \"xxxx\""},
      {"iw-u-nu-xxxx", "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"iw-u-nu-xxxx\": unknown numbering system \"xxxx\""},
      // Only a whole value "true" canonicalises away; these name a system, and no known one.
      {"en-u-nu-true-latn", "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"en-u-nu-true-latn\": unknown numbering system \"true-latn\""},
      {"en-u-nu-yes", "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"en-u-nu-yes\": unknown numbering system \"yes\""},
      // Hints to forms the check accepts.
      {"en-u-ca-true", "I18N_LOCALE_NONCANONICAL",
       "active_locales must use canonical locale \"en-u-ca\", got \"en-u-ca-true\""},
      {"en-u-co-true", "I18N_LOCALE_NONCANONICAL",
       "active_locales must use canonical locale \"en-u-co\", got \"en-u-co-true\""},
      {"en-u-hc-true", "I18N_LOCALE_NONCANONICAL",
       "active_locales must use canonical locale \"en-u-hc\", got \"en-u-hc-true\""},
      {"EN-U-NU-ARAB", "I18N_LOCALE_NONCANONICAL",
       "active_locales must use canonical locale \"en-u-nu-arab\", got \"EN-U-NU-ARAB\""},
      {"iw-u-nu-native", "I18N_LOCALE_NONCANONICAL",
       "active_locales must use canonical locale \"he-u-nu-native\", got \"iw-u-nu-native\""},
      // ICU holds the value but not its canonical form, or only the canonical form.
      {long_alias, "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"" + long_alias + "\": " + std::string(TOO_LONG)},
      {shortened_alias, "I18N_LOCALE_NONCANONICAL",
       "active_locales must use canonical locale \"jbo" + shortened_alias.substr(10) + "\", got \"" +
           shortened_alias + "\""},
  };
  for (const Case& c : cases) {
    I18nResult<void> out = check_compile_locale(c.value, "active_locales");
    if (!c.code) {
      EXPECT_TRUE(out.ok()) << c.value << ": " << out.error().message;
      continue;
    }
    ASSERT_FALSE(out.ok()) << c.value;
    EXPECT_EQ(out.error(), make_i18n_error(c.code, c.message)) << c.value;
    if (out.error().code != "I18N_LOCALE_NONCANONICAL") continue;
    const std::string hint = canonical_locale_text(c.value).value();
    I18nResult<void> hinted = check_compile_locale(hint, "active_locales");
    EXPECT_TRUE(hinted.ok()) << c.value << " -> " << hint << ": " << hinted.error().message;
  }
}

TEST(LocaleDirection, FromOwnOrLikelyScript) {
  struct Case {
    const char* input;
    std::optional<Direction> direction;
  } cases[] = {
      {"ar", Direction::Rtl},
      {"he", Direction::Rtl},
      {"iw", Direction::Rtl},  // canonicalised to he first
      {"en", Direction::Ltr},
      {"ar-Latn", Direction::Ltr},  // an explicit script wins
      {"en-Arab", Direction::Rtl},
      {"und", std::nullopt},      // no region: no script
      {"en-Zinh", std::nullopt},  // Zinh has no direction
      {"en-Qaai", std::nullopt},
      {"und-Hrkt", std::nullopt},
      {"und-IL", Direction::Rtl},  // und with a region
      {"pa", Direction::Ltr},
      {"pa-PK", Direction::Rtl},  // language and region beat the language alone
      {"ar-US", Direction::Rtl},  // no entry for the pair: the language alone
      {"zz-IL", Direction::Rtl},  // unknown language: und with the region
      {"zz", std::nullopt},
      {"zh-TW", Direction::Ltr},
      {"ks", Direction::Rtl},
      {"EN-latn-us-u-ca-gregory", Direction::Ltr},
  };
  for (const Case& c : cases) {
    Result<std::optional<Direction>, LocaleError> out = locale_direction(c.input);
    ASSERT_TRUE(out.ok()) << c.input << ": " << out.error().message;
    EXPECT_EQ(out.value(), c.direction) << c.input;
  }
}

TEST(LocaleDirection, ScriptTables) {
  EXPECT_EQ(script_direction("Arab"), Direction::Rtl);
  EXPECT_EQ(script_direction("Yezi"), Direction::Rtl);
  EXPECT_EQ(script_direction("Adlm"), Direction::Rtl);
  EXPECT_EQ(script_direction("Latn"), Direction::Ltr);
  EXPECT_EQ(script_direction("Aghb"), Direction::Ltr);
  EXPECT_EQ(script_direction("Zanb"), Direction::Ltr);
  for (const char* none : {"Zinh", "Zyyy", "Zzzz", "Brai", "Hrkt", "latn", "", "Qaaa"})
    EXPECT_EQ(script_direction(none), std::nullopt) << none;
  EXPECT_EQ(direction_text(Direction::Ltr), "ltr");
  EXPECT_EQ(direction_text(Direction::Rtl), "rtl");
}

// Variants named by no alias rule bypass ICU, whose alias replacement is quadratic in the
// variant count; those named by one still get replaced, and the result stays sorted.
TEST(LocaleCanonical, ManyVariantsStayLinearAndStillAlias) {
  std::string text = "el";
  for (int i = 0; i < 60000; ++i) {
    char buf[16];
    snprintf(buf, sizeof buf, "-v%07d", i);
    text += buf;
  }
  text += "-polytoni";
  // Canonicalisation alone: the whole tag is far more than ICU holds.
  Result<Locale, LocaleParseError> parsed = parse_locale(text);
  ASSERT_TRUE(parsed.ok());
  const Locale out = canonicalize_locale(std::move(parsed).value());
  const std::vector<std::string>& variants = out.id.variants;
  EXPECT_EQ(variants.size(), 60001u);
  EXPECT_TRUE(std::is_sorted(variants.begin(), variants.end()));
  EXPECT_TRUE(std::binary_search(variants.begin(), variants.end(), "polyton"));
  EXPECT_FALSE(std::binary_search(variants.begin(), variants.end(), "polytoni"));
}

TEST(LocaleParse, HugeInputsDoNotCrash) {
  const std::string inputs[] = {
      std::string(1 << 20, 'a'),
      "en" + std::string(1 << 20, '-'),
      "en-u-ca" + std::string(1 << 19, 'x'),
      [] {
        std::string s = "en-x";
        for (int i = 0; i < 200000; ++i) s += "-ab";
        return s;
      }(),
      [] {
        std::string s = "en-u";
        for (int i = 0; i < 100000; ++i)
          s += "-k" + std::string(1, static_cast<char>('a' + i % 26)) + "-abc";
        return s;
      }(),
  };
  for (const std::string& s : inputs) {
    Result<std::string, LocaleError> out = canonical_locale_text(s);
    if (out.ok()) {
      EXPECT_TRUE(check_canonical_locale(out.value(), "x").ok());
    }
  }
}

}  // namespace
}  // namespace nuvra::i18n
