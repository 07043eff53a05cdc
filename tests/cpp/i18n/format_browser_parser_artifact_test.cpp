// The browser parser artifact: its exact English text, its revision recomputed from its
// own parts, determinism, non-Latin digits and the errors.
#include <gtest/gtest.h>

#include <string>

#include "i18n/format/browser_parser_artifact.h"
#include "util/sha256.h"

namespace nuvra::i18n {
namespace {

template <class T>
std::string text_or_error(const I18nResult<T>& out) {
  // A success gives the text itself and a failure gives "CODE: message", so each test compares a
  // single string.
  return out ? *out : out.error().code + ": " + out.error().message;
}

FormatRegistrySpec sample_registry() {
  FormatRegistrySpec registry;
  // "b" is inserted before "a", and the expected JSON lists "a" first, so profiles come out in
  // name order, not in insertion order.
  registry.number["b"] = {{NumberNotation::DecimalOrScientific}};
  registry.number["a"] = {};
  registry.percent["p"] = {{PercentAffix::Omit}};
  registry.percent["o"] = {{PercentAffix::Required}};
  return registry;
}

std::string artifact(const FormatRegistrySpec& registry, std::string_view locale, std::string_view revision = "r1") {
  // A fresh cache per call keeps the calls independent of each other.
  NumberFormatterCache cache;
  return text_or_error(browser_parser_artifact_json(cache, registry, revision, locale));
}

// The text between `"key":` and the next top-level key `next`.
std::string member(const std::string& text, std::string_view key, std::string_view next) {
  // If key is missing, start is npos, the find from npos also gives npos, and the result is
  // "<missing>".
  size_t start = text.find("\"" + std::string(key) + "\":");
  size_t end = text.find(",\"" + std::string(next) + "\":", start);
  if (start == std::string::npos || end == std::string::npos) return "<missing>";
  // Skips the quote, the key, the quote and the colon. For example, "locale" is 6 bytes plus 3,
  // which lands on the first byte of the value.
  start += key.size() + 3;
  return text.substr(start, end - start);
}

// Recomputes the hashed input as [1, locale, formats_revision, number, percent], each taken as its
// raw JSON text from the artifact itself.
std::string revision_of(const std::string& text) {
  return "[1," + member(text, "locale", "number") + "," + member(text, "formats_revision", "locale") + "," +
         member(text, "number", "percent") + "," + member(text, "percent", "revision") + "]";
}

TEST(BrowserParserArtifact, ExactEnglishShape) {
  const std::string latin = R"("digits":["0","1","2","3","4","5","6","7","8","9"],"grouping":",")";
  const std::string symbols_tail = R"("plus_prefix":"+","plus_suffix":"","primary_group":3,"secondary_group":3})";
  auto symbols = [&](std::string_view notation) {
    return R"({"decimal":".",)" + latin + R"(,"minus_prefix":"-","minus_suffix":"","notation":")" +
           std::string(notation) + "\"," + symbols_tail;
  };
  const std::string patterns =
      R"("patterns":[{"negative":true,"prefix":"-","suffix":"%"},{"negative":false,"prefix":"+","suffix":"%"},)"
      R"({"negative":false,"prefix":"","suffix":"%"}]})";
  const std::string expected_parts =
      R"({"formats_revision":"r1","locale":"en","number":{"a":)" + symbols("decimal") + R"(,"b":)" +
      symbols("decimal_or_scientific") + R"(},"percent":{"o":{"affix":"required","numbers":)" + symbols("decimal") +
      "," + patterns + R"(,"p":{"affix":"omit","numbers":)" + symbols("decimal") + "," + patterns + "}";
  std::string text = artifact(sample_registry(), "en");
  ASSERT_EQ(text.substr(0, expected_parts.size()), expected_parts) << text;
  const std::string tail = text.substr(expected_parts.size());
  // The tail must be the revision member holding 64 hex digits of SHA-256, followed by the schema
  // version.
  ASSERT_EQ(tail.size(), std::string(R"(,"revision":"",)").size() + 64 + std::string(R"("schema_version":1})").size())
      << tail;
  EXPECT_EQ(tail, ",\"revision\":\"" + sha256_hex(revision_of(text)) + "\",\"schema_version\":1}");
}

TEST(BrowserParserArtifact, RevisionIsDeterministicAndCoversTheLocaleText) {
  const FormatRegistrySpec registry = sample_registry();
  std::string first = artifact(registry, "de-CH");
  // Two builds from the same inputs must be byte-identical.
  EXPECT_EQ(first, artifact(registry, "de-CH"));
  EXPECT_EQ(member(first, "revision", "schema_version"), "\"" + sha256_hex(revision_of(first)) + "\"");
  // Same data, other spelling: another locale value and so another revision.
  std::string upper = artifact(registry, "de-ch");
  EXPECT_EQ(member(upper, "locale", "number"), "\"de-ch\"");
  EXPECT_EQ(member(upper, "number", "percent"), member(first, "number", "percent"));
  EXPECT_NE(member(upper, "revision", "schema_version"), member(first, "revision", "schema_version"));
  EXPECT_NE(member(artifact(registry, "de-CH", "r2"), "revision", "schema_version"),
            member(first, "revision", "schema_version"));

  // An empty registry gives empty number and percent objects, and the revision is the hash of
  // [1,"en","r",{},{}].
  std::string empty = artifact(FormatRegistrySpec{}, "en", "r");
  EXPECT_EQ(empty, R"({"formats_revision":"r","locale":"en","number":{},"percent":{},"revision":")" +
                       sha256_hex(R"([1,"en","r",{},{}])") + R"(","schema_version":1})");
}

TEST(BrowserParserArtifact, ArabicDigitsAreOneCharacterStrings) {
  FormatRegistrySpec registry;
  registry.number["n"] = {};
  std::string text = artifact(registry, "ar-u-nu-arab");
  std::string digits = "\"digits\":[";
  // U+0660 to U+0669 encode in UTF-8 as D9 A0 to D9 A9, so each digit appears as its own two-byte
  // string.
  for (char32_t d = 0x660; d <= 0x669; ++d) {
    if (d != 0x660) digits += ',';
    digits += '"';
    digits += static_cast<char>(0xD9);
    digits += static_cast<char>(0xA0 + (d - 0x660));
    digits += '"';
  }
  EXPECT_NE(text.find(digits + "]"), std::string::npos) << text;
}

TEST(BrowserParserArtifact, Errors) {
  // "e" is rejected as a locale before any profile is built.
  EXPECT_EQ(artifact(sample_registry(), "e"),
            "I18N_FORMAT_LOCALE: invalid format locale \"e\": The given language subtag is invalid");
  // The first profile in name order whose data fails names itself; number profiles go first.
  std::string failed = artifact(sample_registry(), "en-u-nu-abcd");
  // rfind with position 0 tests only for the prefix. "a" is named even though "b" was inserted
  // first.
  EXPECT_EQ(failed.rfind("I18N_FORMAT_DATA: could not construct number parser profile \"a\": ", 0), 0u) << failed;
  FormatRegistrySpec percent_only;
  percent_only.percent["z"] = {};
  percent_only.percent["y"] = {};
  failed = artifact(percent_only, "en-u-nu-abcd");
  // With no number profiles, the first percent profile by name, "y", is the one named.
  EXPECT_EQ(failed.rfind("I18N_FORMAT_DATA: could not construct number parser profile \"y\": ", 0), 0u) << failed;
  // A formats revision of byte 0xFF is not valid UTF-8, so writing the JSON fails.
  EXPECT_EQ(artifact(sample_registry(), "en", "\xff"),
            "I18N_BROWSER_PARSER_JSON: cannot write a text that is not valid UTF-8");
}

}  // namespace
}  // namespace nuvra::i18n
