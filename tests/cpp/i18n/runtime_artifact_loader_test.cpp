// The artifact loader: what a loaded catalog holds, and each refusal in the order the
// loader tests for them. Every case starts from an intact, signed result and changes one
// thing (re-signing it unless the digest itself is what is tested).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime_catalog_fixture.h"

namespace nuvra::i18n {
namespace {

using testing::load_ok;
using testing::output_entry;
using testing::sign;
using testing::signed_text;
using testing::written;

// The intact result every case starts from, unsigned until sign or signed_text is applied. de-AT
// has no bundle of its own and is served from the de bundle, while en-US serves two outputs from
// its own bundle.
CompileResult base() {
  CompileResult r;
  r.artifacts["de"] = "m0 = Hallo { NUVRA_TEXT($name) }\n";
  r.artifacts["en-US"] = "m0 = Hello { NUVRA_TEXT($name) }\nm1 = Bye\n";
  // Each hello entry declares name as str, which matches the $name its message uses.
  r.manifest["de-AT"]["hello"] = output_entry("de", "m0", {{"name", "str"}});
  r.manifest["en-US"]["hello"] = output_entry("en-US", "m0", {{"name", "str"}});
  r.manifest["en-US"]["bye"] = output_entry("en-US", "m1");
  return r;
}

TEST(ArtifactLoader, HoldsTheResult) {
  CompileResult r = base();
  // signed_text signs a copy, so r is still unsigned here. Signing r afterwards gives it the
  // revision and formats_revision the loaded artifact must carry.
  LoadedArtifact loaded = load_ok(signed_text(r));
  sign(r);
  EXPECT_EQ(loaded.revision, r.revision);
  EXPECT_EQ(loaded.formats_revision, r.formats_revision);
  EXPECT_EQ(loaded.manifest, r.manifest);
  EXPECT_EQ(loaded.artifacts, r.artifacts);
  // The joined text is the bundle texts in locale order with a newline between them: de's text, a
  // newline, then en-US's text.
  EXPECT_EQ(loaded.texts->joined_bundle_text(), r.artifacts["de"] + "\n" + r.artifacts["en-US"]);
  // Bundles follow the artifact keys, not the manifest locales. de-AT selects de and gets no
  // bundle of its own, so there are two bundles, not three.
  ASSERT_EQ(loaded.runtime_bundles.size(), 2u);
  EXPECT_EQ(loaded.runtime_bundles.at("de").locale(), "de");
  // Bundles are built with Fluent isolation off, so the isolation marks in formatted text come
  // from the runtime functions.
  EXPECT_FALSE(loaded.runtime_bundles.at("de").options().use_isolating);
  // en-US has NUVRA_PLURAL although none of its messages calls it, so the runtime functions are
  // installed regardless of what the messages use.
  EXPECT_NE(loaded.runtime_bundles.at("en-US").find_function("NUVRA_PLURAL"), nullptr);

  LoadedArtifact empty = load_ok(signed_text(CompileResult{}));
  EXPECT_TRUE(empty.runtime_bundles.empty());
  EXPECT_EQ(empty.texts->joined_bundle_text(), "");
}

TEST(ArtifactLoader, LenientWhereTheFormatIsOpen) {
  // Unknown keys at the top and inside an entry are skipped; stats are in no digest; a
  // bundle nobody selects is still built; bundle locales are parsed, not canonical.
  CompileResult r = base();
  // As a manifest locale this key is refused as non-canonical in RefusalsInOrder. As a bundle key
  // it loads and gets its own bundle.
  r.artifacts["en-us"] = "x = y\n";
  std::string text = signed_text(r);
  // Position 1 is just after the opening brace, so the unknown key comes first and its trailing
  // comma keeps the object valid. The text is changed after signing, so the successful load also
  // shows the key lies outside the digests.
  text.insert(1, R"("extra":[1,{"a":null}],)");
  size_t owner = text.find(R"("owner":)");
  text.insert(owner, R"("note":"x",)");
  LoadedArtifact loaded = load_ok(text);
  EXPECT_EQ(loaded.runtime_bundles.count("en-us"), 1u);

  sign(r);
  r.stats.parsed_catalogs = 77;
  load_ok(written(r));
}

// change is applied to a fresh base(). resign picks whether the digests are recomputed after the
// change or stay those of the intact result.
struct Refusal {
  const char* what;
  std::function<void(CompileResult&)> change;
  bool resign;
  const char* code;
  const char* message;  // nullptr: only the code is compared
};

// 26 variants: 158 bytes, 159 in ICU's form, one more than ICU holds.
std::string beyond_icu() {
  std::string tag = "de";
  // Each pass appends six bytes (-va, the letter, aa), so all 26 variants differ and the tag is 2
  // + 26 × 6 = 158 bytes.
  for (char c = 'a'; c <= 'z'; ++c) tag += std::string("-va") + c + "aa";
  return tag;
}

TEST(ArtifactLoader, RefusalsInOrder) {
  // These strings outlive cases, whose message fields keep pointers from their c_str().
  static const std::string too_long = beyond_icu();
  static const std::string manifest_too_long = "artifact manifest locale contains invalid locale \"" + too_long +
                                               "\": longer than ICU can hold (more than 156 bytes in ICU's form)";
  static const std::string bundle_too_long =
      "invalid format locale \"" + too_long + "\": longer than ICU can hold (more than 156 bytes in ICU's form)";
  // The cases follow the loader's order of checks: versions, the format registry and its digest,
  // the revision digest, manifest locales, manifest entries, artifact locales, bundle parsing and
  // conflicts, then internal messages. A case with two faults shows which check runs first.
  // Diagnostics and source maps are changed without re-signing, which shows both are covered by
  // the revision digest.
  const Refusal cases[] = {
      {"schema", [](CompileResult& r) { r.schema_version = 2; }, true, "I18N_ARTIFACT_VERSION",
       "expected compiled schema 1, got 2"},
      {"schema before compiler",
       [](CompileResult& r) {
         // Both versions are wrong and the schema code wins, so the schema is checked before the
         // compiler version.
         r.schema_version = 0;
         r.compiler_version = "0.2.0";
       },
       true, "I18N_ARTIFACT_VERSION", "expected compiled schema 1, got 0"},
      {"compiler", [](CompileResult& r) { r.compiler_version = "0.2.0"; }, true, "I18N_COMPILER_VERSION",
       R"(artifact compiler version "0.2.0" does not match runtime version "0.1.0")"},
      {"registry kept its old digest",
       [](CompileResult& r) { r.formats.list["short"] = ListProfile{}; }, false, "I18N_FORMAT_REVISION",
       "compiled format registry revision does not match its contents"},
      {"registry invalid",
       [](CompileResult& r) {
         // This case is not re-signed because sign checks the registry and would fail on this
         // profile. The formats digest is therefore stale as well, yet the profile refusal is
         // reported, so registry contents are checked before its digest.
         DateProfile date;
         date.input = DateInputProfile{};
         date.input->two_digit_year_start = 9901;
         r.formats.date["d"] = date;
       },
       false, "I18N_FORMAT_PROFILE", nullptr},
      {"diagnostic message", [](CompileResult& r) { r.diagnostics.push_back({}); }, false, "I18N_ARTIFACT_REVISION",
       "compiled artifact revision does not match its semantic contents"},
      {"source map kind", [](CompileResult& r) { r.source_maps.push_back({}); }, false, "I18N_ARTIFACT_REVISION",
       nullptr},
      {"manifest locale not canonical",
       [](CompileResult& r) { r.manifest["en-us"]["x"] = output_entry("de", "m0"); }, true,
       "I18N_LOCALE_NONCANONICAL",
       R"(artifact manifest locale must use canonical locale "en-US", got "en-us")"},
      {"manifest locale ICU cannot hold",
       [](CompileResult& r) { r.manifest[too_long]["x"] = output_entry("de", "m0"); }, true, "I18N_LOCALE_INVALID",
       manifest_too_long.c_str()},
      {"missing bundle", [](CompileResult& r) { r.manifest["en-US"]["bye"].bundle_locale = "fr"; }, true,
       "I18N_ARTIFACT_MANIFEST", R"(manifest output "bye" selects missing bundle "fr")"},
      {"empty bundle locale", [](CompileResult& r) { r.manifest["en-US"]["bye"].bundle_locale = ""; }, true,
       "I18N_ARTIFACT_MANIFEST", R"(manifest output "bye" selects missing bundle "")"},
      {"contract lacks a parameter", [](CompileResult& r) { r.manifest["en-US"]["hello"].contract.clear(); }, true,
       "I18N_ARTIFACT_INTERFACE", R"(manifest output "hello" has conflicting contract metadata)"},
      {"contract names another type",
       [](CompileResult& r) { r.manifest["en-US"]["hello"].contract["name"] = "int"; }, true,
       "I18N_ARTIFACT_INTERFACE", nullptr},
      {"contract has one more",
       [](CompileResult& r) { r.manifest["en-US"]["bye"].contract["n"] = "int"; }, true, "I18N_ARTIFACT_INTERFACE",
       nullptr},
      {"empty range",
       [](CompileResult& r) { r.manifest["en-US"]["bye"].definition_start = 8; }, true, "I18N_ARTIFACT_MANIFEST",
       R"(manifest output "bye" has incomplete ownership metadata)"},
      {"empty owner", [](CompileResult& r) { r.manifest["en-US"]["bye"].owner = ""; }, true,
       "I18N_ARTIFACT_MANIFEST", nullptr},
      {"smaller locale reported first",
       [](CompileResult& r) {
         // Three entries lack ownership data, yet the error names hello. Locales are taken in
         // ascending order, de-AT before en-US, and within de-AT, hello comes before the zzz entry
         // that operator[] creates here.
         r.manifest["en-US"]["bye"].owner = "";
         r.manifest["de-AT"]["hello"].selected_path = "";
         r.manifest["de-AT"]["zzz"].selected_layer = "";
       },
       true, "I18N_ARTIFACT_MANIFEST", R"(manifest output "hello" has incomplete ownership metadata)"},
      {"manifest before bundles",
       [](CompileResult& r) {
         // Unparseable bundle text plus a manifest fault gives the manifest code, so the manifest
         // is checked before any bundle is parsed.
         r.artifacts["de"] = "junk junk\n";
         r.manifest["en-US"]["bye"].owner = "";
       },
       true, "I18N_ARTIFACT_MANIFEST", nullptr},
      {"artifact locale", [](CompileResult& r) { r.artifacts["en_US"] = "a = b\n"; }, true, "I18N_ARTIFACT_LOCALE",
       R"(invalid artifact locale "en_US": The given language subtag is invalid)"},
      {"empty artifact locale",
       [](CompileResult& r) {
         // bye now selects the empty-named bundle, which exists, so the manifest passes and the
         // empty artifact locale itself is refused.
         r.artifacts[""] = "a = b\n";
         r.manifest["en-US"]["bye"].bundle_locale = "";
       },
       true, "I18N_ARTIFACT_LOCALE", R"(invalid artifact locale "": The given language subtag is invalid)"},
      // Its plural rules would be loaded into a buffer it does not fit.
      {"bundle locale ICU cannot hold", [](CompileResult& r) { r.artifacts[too_long] = "a = b\n"; }, true,
       "I18N_FORMAT_LOCALE", bundle_too_long.c_str()},
      {"junk", [](CompileResult& r) { r.artifacts["en-US"] += "junk junk\n"; }, true, "I18N_ARTIFACT_SOURCE",
       R"(invalid linked artifact: [Expected token: "="])"},
      {"repeated message", [](CompileResult& r) { r.artifacts["en-US"] += "m1 = again\n"; }, true,
       "I18N_ARTIFACT_CONFLICT", "artifact resource conflict: [Attempt to override an existing message: m1]"},
      {"message named like a function", [](CompileResult& r) { r.artifacts["de"] += "NUMBER = n\n"; }, true,
       "I18N_ARTIFACT_CONFLICT", "artifact resource conflict: [Attempt to override an existing message: NUMBER]"},
      {"bundles before internal messages",
       [](CompileResult& r) {
         // A missing internal message plus a repeated message gives the conflict code, so bundles
         // are built before internal ids are looked up.
         r.manifest["de-AT"]["hello"].internal_id = "gone";
         r.artifacts["en-US"] += "m1 = again\n";
       },
       true, "I18N_ARTIFACT_CONFLICT", nullptr},
      {"internal message missing", [](CompileResult& r) { r.manifest["en-US"]["bye"].internal_id = "m9"; }, true,
       "I18N_ARTIFACT_MANIFEST", R"(manifest output "bye" for "en-US" selects missing internal message "m9")"},
      {"internal id names a term",
       [](CompileResult& r) {
         // -t defines a term, and an internal id of t does not reach it, so it is refused like a
         // missing message.
         r.artifacts["en-US"] += "-t = term\n";
         r.manifest["en-US"]["bye"].internal_id = "t";
       },
       true, "I18N_ARTIFACT_MANIFEST", nullptr},
      {"message with attributes only",
       [](CompileResult& r) {
         // m2 has an attribute but no value, and the manifest refuses such a message as the target
         // of an output.
         r.artifacts["en-US"] += "m2 =\n    .title = T\n";
         r.manifest["en-US"]["bye"].internal_id = "m2";
       },
       true, "I18N_ARTIFACT_MANIFEST", nullptr},
  };
  for (const Refusal& c : cases) {
    CompileResult r = base();
    // Without re-signing, the digests are taken from the intact result, so only the change makes
    // them stale.
    if (!c.resign) sign(r);
    c.change(r);
    std::string text = c.resign ? signed_text(r) : written(r);
    auto loaded = load_compiled_artifact(text);
    ASSERT_FALSE(loaded.ok()) << c.what;
    // The actual message is printed on failure, so a wrong code shows which check fired.
    EXPECT_EQ(loaded.error().code, c.code) << c.what << ": " << loaded.error().message;
    if (c.message) {
      EXPECT_EQ(loaded.error().message, c.message) << c.what;
    }
    EXPECT_FALSE(loaded.error().path.has_value()) << c.what;
  }
}

TEST(ArtifactLoader, UnreadableText) {
  struct Row {
    std::string text;
    const char* message;
  };
  std::string intact = signed_text(base());
  // The rows are empty input, text after a complete document, an array instead of an object, and a
  // second revision key spliced in before the closing brace. Each one, the duplicate key included,
  // is refused with the JSON code rather than by a digest check.
  const Row rows[] = {
      {"", "invalid compiled artifact: EOF while parsing a value at line 1 column 0"},
      {intact + " x", nullptr},
      {"[]", nullptr},
      {intact.substr(0, intact.size() - 1) + R"(,"revision":"x"})", nullptr},
  };
  for (const Row& row : rows) {
    auto loaded = load_compiled_artifact(row.text);
    ASSERT_FALSE(loaded.ok()) << row.text;
    EXPECT_EQ(loaded.error().code, "I18N_ARTIFACT_JSON") << row.text;
    EXPECT_TRUE(loaded.error().message.starts_with("invalid compiled artifact: ")) << loaded.error().message;
    if (row.message) {
      EXPECT_EQ(loaded.error().message, row.message);
    }
  }
}

}  // namespace
}  // namespace nuvra::i18n
