// Message resolution and rich resolution over a hand-written compiled catalog: output
// lookup, the argument checks in their order, the bundle's formatting, the JSON results,
// and Slot markers with a scripted random source.
#include <gtest/gtest.h>
#include <unicode/plurrule.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>

#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <string>

#include "i18n/compiler/compile_driver.h"
#include "i18n/locale.h"
#include "i18n/runtime/message_resolution.h"
#include "runtime_catalog_fixture.h"
#include "util/sha256.h"

namespace nuvra::i18n {
namespace {

using testing::output_entry;
using testing::signed_text;

// Each resolved placeable value is expected wrapped between FSI and PDI, as in "Hi " + FSI + "Bob"
// + PDI. Many rows build their expected text this way, so a change to these bytes changes every
// such expectation.
const std::string FSI = "\xE2\x81\xA8";
const std::string PDI = "\xE2\x81\xA9";

// Builds the shared catalog once, in a function-local static, so every test sees the same loaded
// artifact. It comes from hand-written bundles plus a manifest that maps output ids to a bundle
// locale, a message and declared parameter types.
const LoadedArtifact& catalog() {
  static const LoadedArtifact loaded = [] {
    CompileResult r;
    // The de bundle holds only m_name. de-AT gets no bundle of its own: its manifest entry below
    // points at this one, which is what the fallback test relies on.
    r.artifacts["de"] = "m_name = Hallo { NUVRA_TEXT($name) }\n";
    // Each message exercises one feature. m_n selects with an exact "0" match before plural
    // categories. m_bad references $missing, which makes formatting fail. The SLOT messages place
    // markers alone, adjacent, repeated or next to text. m_attr has only an attribute.
    r.artifacts["en-US"] =
        "m_plain = Plain\n"
        "m_title = Title\n"
        "m_name = Hi { NUVRA_TEXT($name) }\n"
        "m_n = { NUVRA_PLURAL($n, exact: \"0:zero\") ->\n    [zero] none\n    [one] one\n   *[other] many\n}\n"
        "m_d = D { NUVRA_TEXT($d) }\n"
        "m_t = T { NUVRA_TEXT($t) }\n"
        "m_s = S { NUVRA_TEXT($s) }\n"
        "m_bad = { $missing }\n"
        "m_link = Read { SLOT($link) } now\n"
        "m_pair = { SLOT($a) }{ SLOT($b) }.\n"
        "m_twice = { SLOT($x) } and { SLOT($x) }\n"
        "m_named = { NUVRA_TEXT($name) }: { SLOT($link) }\n"
        "m_attr =\n    .title = only\n";
    // Several ids reuse m_plain with different parameter lists ("odd", "two", "omit"), so argument
    // and Slot checks run against text that never uses them. "odd" declares float, a type the
    // Cases table expects to be refused. "two" includes "Z" so that byte order of names, which
    // puts 'Z' before 'a', can be observed.
    auto& en = r.manifest["en-US"];
    en["plain"] = output_entry("en-US", "m_plain");
    en["greeting"] = output_entry("en-US", "m_name", {{"name", "str"}});
    // Attribute lookup joins id and attribute with a dot. The "attribute" row therefore reaches
    // m_title. An empty attribute asks for "greeting.", which has no entry.
    en["greeting.title"] = output_entry("en-US", "m_title");
    en["count"] = output_entry("en-US", "m_n", {{"n", "int"}});
    en["dec"] = output_entry("en-US", "m_d", {{"d", "Decimal"}});
    en["when"] = output_entry("en-US", "m_t", {{"t", "datetime"}});
    en["scal"] = output_entry("en-US", "m_s", {{"s", "scalar"}});
    en["broken"] = output_entry("en-US", "m_bad");
    en["odd"] = output_entry("en-US", "m_plain", {{"x", "float"}});
    en["two"] = output_entry("en-US", "m_plain", {{"a", "str"}, {"b", "str"}, {"Z", "str"}});
    en["link"] = output_entry("en-US", "m_link", {{"link", "Slot"}});
    en["pair"] = output_entry("en-US", "m_pair", {{"a", "Slot"}, {"b", "Slot"}});
    en["twice"] = output_entry("en-US", "m_twice", {{"x", "Slot"}});
    en["omit"] = output_entry("en-US", "m_plain", {{"b", "Slot"}, {"a", "Slot"}});
    en["named"] = output_entry("en-US", "m_named", {{"link", "Slot"}, {"name", "str"}});
    // de-AT is served from the de bundle. ResultJsonAndFallback expects selected_locale "de" and
    // used_fallback true for it.
    r.manifest["de-AT"]["greeting"] = output_entry("de", "m_name", {{"name", "str"}});
    r.manifest["de"]["greeting"] = output_entry("de", "m_name", {{"name", "str"}});
    return testing::load_ok(signed_text(std::move(r)));
  }();
  return loaded;
}

// Builds the object form of one argument, e.g. arg("n", "int", "5") gives
// {"n":{"type":"int","value":"5"}}. The value is pasted in unescaped, so callers pass text that is
// already JSON, such as "a\\nb" for an escaped line feed.
std::string arg(const char* name, const char* type, const std::string& value) {
  return std::string("{\"") + name + "\":{\"type\":\"" + type + "\",\"value\":\"" + value + "\"}}";
}

struct Case {
  const char* what;
  const char* locale;
  const char* id;
  std::string args;
  // nullopt asks for the message value. An empty string_view is a real, empty attribute and fails
  // lookup.
  std::optional<std::string_view> attribute;
  const char* code;     // nullptr: success
  std::string expected;  // text on success, else the message (empty: not compared)
};

// Each row calls resolve_message_output once and checks either the text or the error code and
// message. Rows are grouped by the check they reach: output lookup, argument name set, argument
// JSON shape, wire tag, wire value, character checks, then formatting.
TEST(MessageResolution, Cases) {
  // Several rows pin order and wire details. Locale match is case-sensitive ("en-us" misses).
  // Duplicate JSON keys keep the later value, so "0" selects the exact "zero" variant, "none".
  // Wire tags are lower-case even where the manifest writes "Decimal" or "Slot". int refuses
  // "007", "-0" and "1.0", while decimal accepts "-0". The bidi check fires before the paragraph
  // check. Names are checked in byte order, so $a is reported before $b, and $Z before both.
  const Case cases[] = {
      {"plain", "en-US", "plain", "{}", std::nullopt, nullptr, "Plain"},
      {"isolated text", "en-US", "greeting", arg("name", "str", "Bob"), std::nullopt, nullptr,
       "Hi " + FSI + "Bob" + PDI},
      {"attribute", "en-US", "greeting", "{}", "title", nullptr, "Title"},
      {"locale is exact", "en-us", "greeting", arg("name", "str", "x"), std::nullopt, "I18N_OUTPUT_MISSING",
       "no compiled output greeting for en-us"},
      {"empty attribute", "en-US", "greeting", "{}", "", "I18N_OUTPUT_MISSING",
       "no compiled output greeting. for en-US"},
      {"unexpected arg", "en-US", "plain", arg("x", "str", "1"), std::nullopt, "I18N_ARGUMENT_SET",
       "message plain expected args {}, got {\"x\"}"},
      {"missing arg", "en-US", "two", R"({"a":["str","1"]})", std::nullopt, "I18N_ARGUMENT_SET",
       "message two expected args {\"Z\", \"a\", \"b\"}, got {\"a\"}"},
      {"empty args", "en-US", "plain", "", std::nullopt, "I18N_ARGUMENT_JSON", ""},
      {"array args", "en-US", "plain", "[]", std::nullopt, "I18N_ARGUMENT_JSON", ""},
      {"null args", "en-US", "plain", "null", std::nullopt, "I18N_ARGUMENT_JSON", ""},
      {"number value", "en-US", "count", R"({"n":{"type":"int","value":1}})", std::nullopt, "I18N_ARGUMENT_JSON",
       ""},
      {"extra field", "en-US", "count", R"({"n":{"type":"int","value":"1","x":"1"}})", std::nullopt,
       "I18N_ARGUMENT_JSON", ""},
      {"short array", "en-US", "count", R"({"n":["int"]})", std::nullopt, "I18N_ARGUMENT_JSON",
       "invalid message args: invalid length 1, expected struct TaggedArg with 2 elements at line 1 column 12"},
      {"number arg", "en-US", "count", R"({"n":1})", std::nullopt, "I18N_ARGUMENT_JSON",
       "invalid message args: invalid type: integer `1`, expected struct TaggedArg at line 1 column 6"},
      {"array form", "en-US", "count", R"({"n":["int","1"]})", std::nullopt, nullptr, "one"},
      {"later duplicate wins", "en-US", "count", R"({"n":["int","x"],"n":["int","0"]})", std::nullopt, nullptr,
       "none"},
      {"plural other", "en-US", "count", arg("n", "int", "5"), std::nullopt, nullptr, "many"},
      {"int 007", "en-US", "count", arg("n", "int", "007"), std::nullopt, "I18N_ARGUMENT_VALUE",
       "$n has an invalid int wire value"},
      {"int -0", "en-US", "count", arg("n", "int", "-0"), std::nullopt, "I18N_ARGUMENT_VALUE", ""},
      {"int 1.0", "en-US", "count", arg("n", "int", "1.0"), std::nullopt, "I18N_ARGUMENT_VALUE", ""},
      {"int as decimal", "en-US", "count", arg("n", "decimal", "1"), std::nullopt, "I18N_ARGUMENT_TAG",
       "$n expects wire type int, got decimal"},
      {"decimal -0", "en-US", "dec", arg("d", "decimal", "-0"), std::nullopt, nullptr, "D " + FSI + "-0" + PDI},
      {"decimal 2.50", "en-US", "dec", arg("d", "decimal", "2.50"), std::nullopt, nullptr, ""},
      {"decimal .5", "en-US", "dec", arg("d", "decimal", ".5"), std::nullopt, "I18N_ARGUMENT_VALUE",
       "$d has an invalid Decimal wire value"},
      {"decimal tag case", "en-US", "dec", arg("d", "Decimal", "1"), std::nullopt, "I18N_ARGUMENT_TAG",
       "$d expects wire type decimal, got Decimal"},
      {"slot tag case", "en-US", "link", arg("link", "Slot", "__NUVRA_SLOT__"), std::nullopt, "I18N_ARGUMENT_TAG",
       "$link expects wire type slot, got Slot"},
      {"slot shape", "en-US", "link", arg("link", "slot", "__NUVRA_SLOT_"), std::nullopt, "I18N_ARGUMENT_VALUE",
       "$link has an invalid Slot wire value"},
      {"scalar datetime", "en-US", "scal", arg("s", "datetime", "2024-05-01T09:30:00Z"), std::nullopt,
       "I18N_ARGUMENT_TAG", "$s expects a safe scalar wire type, got datetime"},
      {"scalar int 1.5", "en-US", "scal", arg("s", "int", "1.5"), std::nullopt, "I18N_ARGUMENT_VALUE",
       "$s has an invalid scalar wire value"},
      {"scalar decimal", "en-US", "scal", arg("s", "decimal", "1.5"), std::nullopt, nullptr, ""},
      {"unsupported type", "en-US", "odd", arg("x", "str", "1"), std::nullopt, "I18N_ARGUMENT_TYPE_UNSUPPORTED",
       "unsupported source type float for $x"},
      {"U+2028 allowed", "en-US", "greeting", arg("name", "str", "a\xE2\x80\xA8" "b"), std::nullopt, nullptr,
       "Hi " + FSI + "a\xE2\x80\xA8" "b" + PDI},
      {"U+2029 refused", "en-US", "greeting", arg("name", "str", "a\xE2\x80\xA9" "b"), std::nullopt,
       "I18N_ARGUMENT_PARAGRAPH", "$name contains a paragraph boundary"},
      {"line feed refused", "en-US", "greeting", arg("name", "str", "a\\nb"), std::nullopt,
       "I18N_ARGUMENT_PARAGRAPH", ""},
      {"bidi before paragraph", "en-US", "greeting", arg("name", "str", "\xE2\x80\x8F\\r"), std::nullopt,
       "I18N_ARGUMENT_BIDI", "$name contains a prohibited bidi-control character"},
      {"datetime Z", "en-US", "when", arg("t", "datetime", "2024-05-01T09:30:00Z"), std::nullopt, nullptr, ""},
      {"datetime offset", "en-US", "when", arg("t", "datetime", "2024-05-01T09:30:00-05:00"), std::nullopt, nullptr,
       ""},
      {"datetime no zone", "en-US", "when", arg("t", "datetime", "2024-05-01T09:30:00"), std::nullopt,
       "I18N_ARGUMENT_VALUE", ""},
      {"datetime space", "en-US", "when", arg("t", "datetime", "2024-05-01 09:30:00-05:00"), std::nullopt,
       "I18N_ARGUMENT_VALUE", ""},
      {"datetime non-ASCII", "en-US", "when", arg("t", "datetime", "2024-05-01T09:30:00Z\xC3\xA9"), std::nullopt,
       "I18N_ARGUMENT_VALUE", ""},
      {"first bad name in byte order", "en-US", "two",
       R"({"b":["int","1"],"a":["int","1"],"Z":["str","ok"]})", std::nullopt, "I18N_ARGUMENT_TAG",
       "$a expects wire type str, got int"},
      {"upper case first", "en-US", "two", R"({"b":["str","1"],"a":["int","1"],"Z":["int","1"]})", std::nullopt,
       "I18N_ARGUMENT_TAG", "$Z expects wire type str, got int"},
      {"unresolvable reference", "en-US", "broken", "{}", std::nullopt, "I18N_FORMAT",
       "message format failed: [Unknown variable: $missing]"},
  };
  // ASSERT_* stops the whole test at the first failing row, so later rows are not run until it
  // passes. c.what names the row in every failure message.
  for (const Case& c : cases) {
    auto got = resolve_message_output(catalog(), c.locale, c.id, c.args, c.attribute);
    if (!c.code) {
      // The error message is read only when the result failed, since a successful result has no
      // error to print.
      ASSERT_TRUE(got.ok()) << c.what << ": " << (got ? "" : got.error().message);
      if (!c.expected.empty()) {
        EXPECT_EQ(got.value().text, c.expected) << c.what;
      }
    } else {
      ASSERT_FALSE(got.ok()) << c.what;
      EXPECT_EQ(got.error().code, c.code) << c.what << ": " << got.error().message;
      if (!c.expected.empty()) {
        EXPECT_EQ(got.error().message, c.expected) << c.what;
      }
    }
  }
}

TEST(MessageResolution, ResultJsonAndFallback) {
  // The C++ literal yields JSON text \"x\", so the argument holds quote characters. The expected
  // output JSON shows them escaped again inside the text field.
  auto served = resolve_message_output(catalog(), "de-AT", "greeting", arg("name", "str", "\\\"x\\\""), std::nullopt);
  ASSERT_TRUE(served.ok());
  auto json = write_resolve_result_json(served.value());
  ASSERT_TRUE(json.ok());
  // Apart from text and the locales, the fields come from the manifest entry that output_entry
  // built for "de". The layer and path name the de bundle.
  EXPECT_EQ(json.value(), "{\"text\":\"Hallo " + FSI + "\\\"x\\\"" + PDI +
                              "\",\"requested_locale\":\"de-AT\",\"selected_locale\":\"de\",\"owner\":\"app\","
                              "\"owner_source_locale\":\"en-US\",\"selected_layer\":\"base\",\"selected_path\":"
                              "\"app/de.ftl\",\"used_fallback\":true}");
  // "de" has its own manifest entry, so the same message is served without fallback.
  auto direct = resolve_message_output(catalog(), "de", "greeting", arg("name", "str", "x"), std::nullopt);
  ASSERT_TRUE(direct.ok());
  EXPECT_FALSE(direct.value().used_fallback);
}

// The artifact is loaded with number_format_hook, so NUMBER() calls go to profile-based
// formatting. The expected digits come from format_number_with_profile with a fresh cache and the
// same profiles, rather than a literal. The trailing " /" shows literal text kept after the
// isolated number.
TEST(MessageResolution, NumberFormatsThroughTheHook) {
  CompileResult r;
  r.artifacts["en-US"] = "m = { NUMBER($n, profile: \"plain\") } /\nu = { NUMBER($n, profile: \"none\") }\n";
  r.manifest["en-US"]["count"] = output_entry("en-US", "m", {{"n", "Decimal"}});
  r.manifest["en-US"]["unknown"] = output_entry("en-US", "u", {{"n", "Decimal"}});
  // Only "plain" is registered, so "unknown", which asks for profile "none", must fail.
  r.formats.number["plain"] = NumberProfile{};
  NumberFormatterCache cache;
  auto loaded = load_compiled_artifact(signed_text(r), number_format_hook(cache));
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  auto got = resolve_message_output(loaded.value(), "en-US", "count", arg("n", "decimal", "-1234.50"), std::nullopt);
  ASSERT_TRUE(got.ok()) << got.error().message;
  NumberFormatterCache direct;
  auto expected = format_number_with_profile(direct, r.formats.number, "en-US", "plain", "-1234.50");
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(got.value().text, FSI + expected.value() + PDI + " /");

  // A refusal of NUMBER fails the message with the reason, never shows as NUMBER().
  auto unknown = resolve_message_output(loaded.value(), "en-US", "unknown", arg("n", "decimal", "1"), std::nullopt);
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().code, "I18N_FORMAT");
  EXPECT_EQ(unknown.error().message,
            "message format failed: [Function failed: NUMBER(): unknown number format profile \"none\"]");

  // Loading the same text without a hook leaves NUMBER() unplugged, and resolution fails with that
  // reason.
  auto unhooked = testing::load_ok(signed_text(r));
  auto plain = resolve_message_output(unhooked, "en-US", "count", arg("n", "decimal", "1"), std::nullopt);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().message,
            "message format failed: [Function failed: NUMBER(): no number formatting is plugged in]");
}

// The languages of ICU's available locales that its plural data gives no ordinal rules of
// their own, read from the data itself, so the list follows the machine's ICU.
std::vector<std::string> languages_without_ordinal_data() {
  UErrorCode status = U_ZERO_ERROR;
  // A null path opens ICU's own data. The locales_ordinals table lists the languages that have
  // ordinal rules.
  UResourceBundle* plurals = ures_openDirect(nullptr, "plurals", &status);
  UResourceBundle* ordinals = ures_getByKey(plurals, "locales_ordinals", nullptr, &status);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function. The loop
  // condition stops all lookups if the open failed.
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  // Many available locales share a language. The set removes duplicates and keeps the result
  // sorted.
  std::set<std::string> languages;
  for (int32_t i = 0; U_SUCCESS(status) && i < uloc_countAvailable(); ++i) {
    char language[ULOC_LANG_CAPACITY] = {};
    // Each lookup gets its own status, so a missing language does not end the loop through the
    // shared status.
    UErrorCode found = U_ZERO_ERROR;
    uloc_getLanguage(uloc_getAvailable(i), language, sizeof language, &found);
    UResourceBundle* entry = ures_getByKey(ordinals, language, nullptr, &found);
    ures_close(entry);
    auto canonical = canonical_locale_text(language);
    // A language is kept only when its ordinal entry is missing and its canonical text equals the
    // language code as read. Codes that canonicalize to something else are left out.
    if (found == U_MISSING_RESOURCE_ERROR && canonical && *canonical == language) languages.insert(language);
  }
  ures_close(ordinals);
  ures_close(plurals);
  return {languages.begin(), languages.end()};
}

// Every such language compiles: its ordinal rules are root's, "other" for every value, and
// its cardinal rules stay its own.
TEST(MessageResolution, LanguagesWithoutOrdinalDataUseRootRules) {
  std::vector<std::string> languages = languages_without_ordinal_data();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(languages.empty());
  languages.push_back("xx");  // well-formed, and unknown to the data
  // Every ordinal category has a variant, so any category other than "other" would show up in the
  // result.
  const std::string place =
      "place = { NUMBER($n, type: \"ordinal\") ->\n"
      "    [one] one\n    [two] two\n    [few] few\n    [many] many\n   *[other] other\n}\n";
  const std::string count =
      "count = { $n ->\n"
      "    [zero] zero\n    [one] one\n    [two] two\n    [few] few\n    [many] many\n   *[other] other\n}\n";
  // Each message in the en source carries an int @param for $n. The translation repeats the
  // messages without declarations.
  const std::string source = "# @param {int} $n\n" + place + "# @param {int} $n\n" + count;
  const std::string translation = place + count;  // only the source declares parameters
  // Holds each count result per (language, n) for the CLDR spot checks after the loop.
  std::map<std::pair<std::string, int32_t>, std::string> counts;
  for (const std::string& language : languages) {
    CompileRequest request;
    request.schema_version = 1;
    request.active_locales = {"en", language};
    request.packages = {{"app", "en", {}}};
    request.catalogs = {{"app/en.ftl", "app", "base", 0, "en", source, MissingParamTypePolicy::Warning},
                        {"app/x.ftl", "app", "base", 0, language, translation, MissingParamTypePolicy::Warning}};
    CatalogCache cache;
    auto result = compile_catalogs(cache, std::move(request));
    ASSERT_TRUE(result.ok()) << language << ": " << result.error().message;
    // Going through JSON and load_compiled_artifact tests the serialized artifact, not only the
    // in-memory result.
    auto text = write_compile_result_json(*result);
    ASSERT_TRUE(text.ok());
    auto loaded = load_compiled_artifact(*text);
    ASSERT_TRUE(loaded.ok()) << language << ": " << loaded.error().message;

    // ICU's own cardinal rules for the language are the reference for the count message.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> cardinal(
        icu::PluralRules::forLocale(icu::Locale(language.c_str()), UPLURAL_TYPE_CARDINAL, status));
    ASSERT_TRUE(U_SUCCESS(status)) << language;
    for (int32_t n : {0, 1, 2, 3, 4, 6, 11, 22, 101}) {
      auto resolve = [&](const char* id) {
        auto got = resolve_message_output(*loaded, language, id, arg("n", "int", std::to_string(n)), std::nullopt);
        // On failure the lambda returns the error message, so a mismatch prints the reason as the
        // actual value.
        return got ? got->text : got.error().message;
      };
      // With root ordinal rules every value, 1 and 2 included, selects "other".
      EXPECT_EQ(resolve("place"), "other") << language << " " << n;
      std::string expected;
      cardinal->select(n).toUTF8String(expected);
      std::string& count = counts[std::pair(language, n)];
      count = resolve("count");
      EXPECT_EQ(count, expected) << language << " " << n;
    }
  }
  // Cardinal categories that CLDR has long had, where this ICU lists the language above.
  for (const auto& [language, n, expected] : {std::tuple{"nn", 1, "one"}, {"mt", 2, "two"}, {"br", 3, "few"}}) {
    auto it = counts.find(std::pair(std::string(language), n));
    if (it != counts.end()) {
      EXPECT_EQ(it->second, expected) << language;
    }
  }
}

// A scripted random source: the nonce of draw i is all bytes equal to script[i] (the last
// entry repeats); counts its draws.
struct Script {
  // One byte per draw. Once draws pass the end, the last byte repeats.
  std::vector<uint8_t> bytes;
  size_t draws = 0;
  // When set, every draw fails with the text "no entropy".
  bool broken = false;
};
// The lambda captures nothing and receives the Script through the context pointer. The Script must
// outlive every use of the returned source.
RandomSource scripted(Script& script) {
  return {[](void* context, std::span<uint8_t, 16> out, std::string& failure) {
            auto& s = *static_cast<Script*>(context);
            if (s.broken) {
              failure = "no entropy";
              return false;
            }
            // The index stops at the last byte. For bytes {0,…,0,1} of size 32, draws 0–30 give 0
            // and every later draw gives 1.
            uint8_t b = s.bytes[std::min(s.draws, s.bytes.size() - 1)];
            ++s.draws;
            std::fill(out.begin(), out.end(), b);
            return true;
          },
          &script};
}

// Rebuilds the marker the resolver should produce: the prefix, 16 nonce bytes as 32 lower-case hex
// digits (high nibble first), "_", the SHA-256 hex of the name, then "__". That is 13 + 32 + 1 +
// 64 + 2 = 112 characters.
std::string marker_for(uint8_t byte, const char* name) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string nonce;
  for (int i = 0; i < 16; ++i) nonce += std::string{HEX[byte >> 4], HEX[byte & 15]};
  return "__NUVRA_SLOT_" + nonce + "_" + sha256_hex(name) + "__";
}

// Keeps everything before the requested_locale field, i.e. the segments array without the closing
// brace. If the field is absent, npos makes substr return the whole string.
std::string segments_of(const std::string& json) { return json.substr(0, json.find(",\"requested_locale\"")); }

TEST(RichResolution, Segments) {
  struct Row {
    const char* what;
    const char* id;
    const char* args;
    const char* slots;
    const char* code;
    std::string expected;  // segments JSON prefix, or the error message (empty: not compared)
  };
  // Slot names may come in any order and repeat: ["b","a","a"] matches the declared set {a,b}.
  // Segments follow the text order, and a Slot used twice gives two slot segments. Names must be a
  // JSON array of strings, and a Slot name must not also be a scalar argument. For "omit", neither
  // declared Slot occurs in the text, and $a is the one reported.
  const Row rows[] = {
      {"text slot text", "link", "{}", R"(["link"])", nullptr,
       R"({"segments":[{"type":"text","value":"Read "},{"type":"slot","name":"link"},{"type":"text","value":" now"}])"},
      {"slots side by side", "pair", "{}", R"(["b","a","a"])", nullptr,
       R"({"segments":[{"type":"slot","name":"a"},{"type":"slot","name":"b"},{"type":"text","value":"."}])"},
      {"slot twice", "twice", "{}", R"(["x"])", nullptr,
       R"({"segments":[{"type":"slot","name":"x"},{"type":"text","value":" and "},{"type":"slot","name":"x"}])"},
      {"no slots", "plain", "{}", "[]", nullptr, R"({"segments":[{"type":"text","value":"Plain"}])"},
      {"with scalar args", "named", R"({"name":["str","Ann"]})", R"(["link"])", nullptr,
       "{\"segments\":[{\"type\":\"text\",\"value\":\"" + FSI + "Ann" + PDI +
           ": \"},{\"type\":\"slot\",\"name\":\"link\"}]"},
      {"slot set differs", "plain", "{}", R"(["link"])", "I18N_SLOT_SET",
       "message plain expected Slots {}, got {\"link\"}"},
      {"names as object", "link", "{}", R"({"link":1})", "I18N_SLOT_NAMES_JSON", ""},
      {"number in names", "link", "{}", R"(["link",1])", "I18N_SLOT_NAMES_JSON", ""},
      {"slot also an argument", "link", R"({"link":["str","x"]})", R"(["link"])", "I18N_SLOT_ARGUMENT_COLLISION",
       "Slot names must not also appear in scalar message arguments"},
      {"missing scalar arg", "named", "{}", R"(["link"])", "I18N_ARGUMENT_SET", ""},
      {"omitted slots", "omit", "{}", R"(["a","b"])", "I18N_REQUIRED_SLOT_MISSING",
       "resolved rich message omitted required Slot $a"},
      {"missing output", "nope", "{}", "[]", "I18N_OUTPUT_MISSING", "no compiled output nope for en-US"},
  };
  for (const Row& row : rows) {
    auto got = resolve_rich_json(catalog(), "en-US", row.id, row.args, row.slots, std::nullopt);
    if (!row.code) {
      ASSERT_TRUE(got.ok()) << row.what << ": " << (got ? "" : got.error().message);
      EXPECT_EQ(segments_of(got.value()), row.expected) << row.what;
      // No marker text may leak into successful output.
      EXPECT_EQ(got.value().find("__NUVRA_SLOT_"), std::string::npos) << row.what;
    } else {
      ASSERT_FALSE(got.ok()) << row.what;
      EXPECT_EQ(got.error().code, row.code) << row.what << ": " << got.error().message;
      if (!row.expected.empty()) {
        EXPECT_EQ(got.error().message, row.expected) << row.what;
      }
    }
  }
  // The metadata tail is checked once here, for the en-US output without fallback.
  auto full = resolve_rich_json(catalog(), "en-US", "link", "{}", R"(["link"])", std::nullopt);
  ASSERT_TRUE(full.ok());
  EXPECT_TRUE(full.value().ends_with(
      R"(,"requested_locale":"en-US","selected_locale":"en-US","owner":"app","owner_source_locale":"en-US","selected_layer":"base","selected_path":"app/en-US.ftl","used_fallback":false})"));
}

TEST(RichResolution, Markers) {
  Script script{{0xab}};
  auto marker = make_slot_marker("link", scripted(script));
  ASSERT_TRUE(marker.ok());
  EXPECT_EQ(marker.value(), marker_for(0xab, "link"));
  // 112 is the length worked out in marker_for.
  EXPECT_EQ(marker.value().size(), 112u);

  // Two OS draws differ.
  auto a = make_slot_marker("link", os_random_source());
  // Two 16-byte OS draws match with odds of 2^-128, so equal markers mean the source is broken.
  auto b = make_slot_marker("link", os_random_source());
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a.value(), b.value());

  // The failure text from the source is appended to the I18N_RANDOM message.
  Script broken{{0}, 0, true};
  auto refused = make_slot_marker("x", scripted(broken));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "I18N_RANDOM");
  EXPECT_EQ(refused.error().message, "could not create a Slot marker: no entropy");
}

TEST(RichResolution, MarkerCollisionsRedraw) {
  // The argument holds the marker of nonce 0: draws of 0 collide and are redrawn.
  std::string args = std::string(R"({"name":["str",")") + marker_for(0, "link") + "\"]}";
  // Thirty-one zero draws collide with the marker in the argument, and the 32nd draw, 1, succeeds.
  // The count of 32 shows the resolver keeps redrawing at least that many times.
  std::vector<uint8_t> mostly_zero(31, 0);
  mostly_zero.push_back(1);
  Script recovers{mostly_zero};
  auto got = resolve_rich_json(catalog(), "en-US", "named", args, R"(["link"])", std::nullopt, scripted(recovers));
  ASSERT_TRUE(got.ok()) << got.error().message;
  EXPECT_EQ(recovers.draws, 32u);

  // A source that always gives 0 makes resolution fail after exactly 32 draws.
  Script stuck{{0}};
  auto failed = resolve_rich_json(catalog(), "en-US", "named", args, R"(["link"])", std::nullopt, scripted(stuck));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, "I18N_SLOT_MARKER_COLLISION");
  EXPECT_EQ(stuck.draws, 32u);

  // The marker anywhere in a value collides: inside other text, and right after a start of
  // a marker that it overlaps.
  for (const std::string& value : {"ab" + marker_for(0, "link") + "cd", "__NUVRA_SLOT" + marker_for(0, "link")}) {
    Script redraws{mostly_zero};
    auto drawn = resolve_rich_json(catalog(), "en-US", "named", R"({"name":["str",")" + value + "\"]}",
                                   R"(["link"])", std::nullopt, scripted(redraws));
    ASSERT_TRUE(drawn.ok()) << drawn.error().message;
    EXPECT_EQ(redraws.draws, 32u) << value;
  }

  // A marker held in a compiled text, even of another locale's bundle, collides too.
  CompileResult held;
  // Only the de bundle holds the marker. Resolving en-US still makes 32 draws, so draws 0–30 were
  // refused for it.
  held.artifacts["de"] = "m_held = " + marker_for(0, "link") + "\n";
  held.artifacts["en-US"] = "m_link = Read { SLOT($link) } now\n";
  held.manifest["en-US"]["link"] = testing::output_entry("en-US", "m_link", {{"link", "Slot"}});
  const LoadedArtifact holding = testing::load_ok(signed_text(std::move(held)));
  Script redraws{mostly_zero};
  auto drawn = resolve_rich_json(holding, "en-US", "link", "{}", R"(["link"])", std::nullopt, scripted(redraws));
  ASSERT_TRUE(drawn.ok()) << drawn.error().message;
  EXPECT_EQ(redraws.draws, 32u);
}

// check_required_slots cuts text at each marker into text and slot segments in order of
// appearance, repeats included. Empty text with no markers gives no segments. A marker that never
// occurs fails, naming its Slot.
TEST(RichResolution, CheckRequiredSlots) {
  TextMap<std::string> markers{{"a", "<A>"}, {"b", "<B>"}};
  auto cut = check_required_slots("x<B>y<A><A>", markers);
  ASSERT_TRUE(cut.ok());
  // In these segments, true marks a slot whose value is its name, and false marks plain text.
  std::vector<RichSegment> expected{{false, "x"}, {true, "b"}, {false, "y"}, {true, "a"}, {true, "a"}};
  EXPECT_EQ(cut.value(), expected);
  auto empty = check_required_slots("", {});
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());
  auto missing = check_required_slots("<B>", markers);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "resolved rich message omitted required Slot $a");
}

}  // namespace
}  // namespace nuvra::i18n
