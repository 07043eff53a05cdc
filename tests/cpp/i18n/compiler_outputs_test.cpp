// Compiling outputs through the driver: bundle locale selection, internal IDs, bundle
// lines, manifest entries, source maps and a revision that depends only on the request.
#include <gtest/gtest.h>

#include "i18n/compiler/compile_driver.h"
#include "i18n/compiler/pattern_compiler.h"
#include "i18n_error_printer.h"
#include "util/sha256.h"

namespace nuvra::i18n {
namespace {

// Builds a catalog in package "app" with the Warning policy for missing parameter types.
// Precedence 0 and layer "base" are defaults that OwnerSourceStacking overrides to decide which of
// two same-locale catalogs wins.
CatalogSpec catalog(std::string path, std::string locale, std::string source, int32_t precedence = 0,
                    std::string layer = "base") {
  return CatalogSpec{std::move(path),   "app",   std::move(layer), precedence, std::move(locale), std::move(source),
                     MissingParamTypePolicy::Warning};
}

// Declares one package, "app", with "en" as its source locale; the manifest's owner_source_locale
// comes from it. The "plain" number profile is registered because EMAILS calls NUMBER with profile
// "plain"; the last block of the first test shows the compile refused once it is removed.
CompileRequest request_of(std::vector<std::string> locales, std::vector<CatalogSpec> catalogs, FallbackMap fallbacks = {}) {
  CompileRequest request;
  request.schema_version = 1;
  request.active_locales = std::move(locales);
  request.packages = {{"app", "en", {}}};
  request.catalogs = std::move(catalogs);
  request.fallbacks = std::move(fallbacks);
  request.formats.number["plain"] = {};
  return request;
}

// Each call uses a fresh cache. On failure it records a non-fatal gtest failure with the error
// code and message, and returns an empty result so the failure is reported here.
CompileResult compiled(CompileRequest request) {
  CatalogCache cache;
  auto result = compile_catalogs(cache, std::move(request));
  if (!result.ok()) {
    ADD_FAILURE() << result.error().code << " " << result.error().message;
    return {};
  }
  return *std::move(result);
}

// The comment declares $count as int. The [0] key is an exact numeric value, which the compiler
// renames, while [one] and [other] stay plural categories.
const std::string EMAILS =
    "# @param {int} $count\n"
    "emails = { $count ->\n"
    "    [0] No mail\n"
    "    [one] One mail\n"
    "   *[other] { NUMBER($count, profile: \"plain\") } mails\n"
    "}\n";

TEST(OutputCompilation, EmailsArtifactManifestAndSourceMaps) {
  CompileResult result = compiled(request_of({"en"}, {catalog("app/en.ftl", "en", EMAILS)}));
  CheckedCatalog en;
  en.path = "app/en.ftl";
  en.package = "app";
  en.layer = "base";
  // Only path, package and layer are set, because these are the catalog fields that
  // internal_message_id reads together with the locale and the output (message "emails", no
  // attribute).
  const std::string id = internal_message_id("en", {"emails", std::nullopt}, en);
  // The exact variant key is "exact-" followed by the SHA-256 hex of the canonical value text,
  // here "0".
  const std::string h = sha256_hex("0");
  // The authored selector $count becomes a NUVRA_PLURAL call whose exact option maps the value 0
  // to its hashed key.
  const std::string call = "NUVRA_PLURAL($count, exact: \"0:exact-" + h + "\")";
  // Expected bundle line: the internal ID replaces the message name, variants are indented by 4,
  // the closing brace by 1, and the line ends in a newline.
  const std::string artifact = id + " = { " + call + " ->\n    [exact-" + h + "] No mail\n    [one] One mail\n" +
                               "    *[other] { NUMBER($count, profile: \"plain\") } mails\n }\n";
  EXPECT_EQ(result.artifacts, (Artifacts{{"en", artifact}}));

  ASSERT_EQ(result.manifest.size(), 1u);
  const ManifestEntry& entry = result.manifest.at("en").at("emails");
  EXPECT_EQ(entry.owner, "app");
  EXPECT_EQ(entry.owner_source_locale, "en");
  EXPECT_EQ(entry.definition_path, "app/en.ftl");
  EXPECT_EQ(entry.definition_start, 22u);
  EXPECT_EQ(entry.definition_end, 28u);
  EXPECT_EQ(entry.definition_line, 2u);
  EXPECT_EQ(entry.definition_column, 1u);
  EXPECT_EQ(entry.bundle_locale, "en");
  EXPECT_EQ(entry.internal_id, id);
  EXPECT_EQ(entry.contract, (TextMap<std::string>{{"count", "int"}}));
  EXPECT_EQ(entry.interface.at("count").type_name, "int");
  EXPECT_EQ(entry.selected_layer, "base");
  EXPECT_EQ(entry.selected_path, "app/en.ftl");
  EXPECT_EQ(result.stats.linked_outputs, 1u);

  // There is one entry for the plural selector and one for the NUMBER call, in the order checked
  // by BundleLocalesAndSharedLines.
  ASSERT_EQ(result.source_maps.size(), 2u);
  const SourceMapEntry& plural = result.source_maps[0];
  EXPECT_EQ(plural.kind, "plural-selector");
  EXPECT_EQ(plural.detail, std::optional<std::string>("0"));
  EXPECT_EQ(plural.output, "emails");
  EXPECT_EQ(plural.internal_id, id);
  EXPECT_EQ(plural.generated_locale, "en");
  EXPECT_EQ(artifact.substr(plural.generated_start, plural.generated_end - plural.generated_start), call);
  EXPECT_EQ(plural.generated_line, 1u);
  // The generated line starts with the ID and " = { " (5 bytes), so the call starts at 0-based
  // offset id.size()+5, which is 1-based column id.size()+6.
  EXPECT_EQ(plural.generated_column, id.size() + 6);
  EXPECT_EQ(EMAILS.substr(plural.authored_start, plural.authored_end - plural.authored_start), "$count");
  EXPECT_EQ(plural.authored_line, 2u);
  EXPECT_EQ(plural.authored_column, 12u);
  const SourceMapEntry& number = result.source_maps[1];
  EXPECT_EQ(number.kind, "number");
  EXPECT_EQ(number.detail, std::optional<std::string>("plain"));
  EXPECT_EQ(artifact.substr(number.generated_start, number.generated_end - number.generated_start),
            "NUMBER($count, profile: \"plain\")");
  EXPECT_EQ(number.generated_line, 4u);
  EXPECT_EQ(number.generated_column, 16u);
  // The authored line is 5 because the @param comment shifts the message down by one line.
  EXPECT_EQ(number.authored_line, 5u);

  // The same request again, on a fresh cache and on a warm one: same revision, same bytes.
  CatalogCache cache;
  // Both runs share one cache, so the second reuses the catalog analysed by the first
  // (reused_catalogs is 1).
  auto first = compile_catalogs(cache, request_of({"en"}, {catalog("app/en.ftl", "en", EMAILS)}));
  auto second = compile_catalogs(cache, request_of({"en"}, {catalog("app/en.ftl", "en", EMAILS)}));
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first->revision, result.revision);
  EXPECT_EQ(second->revision, result.revision);
  EXPECT_EQ(second->stats.reused_catalogs, 1u);
  // Stats are the only part allowed to differ between a cold and a warm run, so they are copied
  // over before the whole results are compared.
  second->stats = first->stats;
  EXPECT_EQ(*first, *second);
  // The revision is the SHA-256 of a payload built from the compiler version and the compiled
  // outputs. No cache state goes into it, so all three runs share one revision.
  auto payload = write_revision_payload(COMPILER_VERSION, result.artifacts, result.manifest, result.source_maps,
                                        result.diagnostics, result.formats, result.formats_revision);
  ASSERT_TRUE(payload.ok());
  EXPECT_EQ(result.revision, sha256_hex(*payload));

  // An unknown profile is refused after compilation, without a position.
  CompileRequest unknown = request_of({"en"}, {catalog("app/en.ftl", "en", EMAILS)});
  // Clearing the profiles leaves NUMBER's "plain" unresolved. The error is compared to
  // make_i18n_error, so it carries no path or offsets.
  unknown.formats.number.clear();
  CatalogCache cold;
  auto refused = compile_catalogs(cold, std::move(unknown));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), make_i18n_error("I18N_FORMAT_PROFILE_UNKNOWN", "unknown number format profile \"plain\""));
}

TEST(OutputCompilation, CandidateLocales) {
  CatalogGraph graph;
  graph.fallbacks = {{"de-CH", {"de"}}, {"de", {"en"}}, {"fr", {"de", "it"}}};
  // This overwrites de's fallback, so "de" now points only to "it" for the first check.
  graph.fallbacks["de"] = {"it"};
  // fr is followed by its fallbacks de and it. de's fallback "it" is already listed and is not
  // repeated. The final argument "en" comes last.
  EXPECT_EQ(candidate_locales(graph, "fr", "en"), (std::vector<std::string>{"fr", "de", "it", "en"}));
  graph.fallbacks["de"] = {"en"};
  // de-CH leads to de and then en, and "en" appears once even though it is both a fallback of de
  // and the final argument.
  EXPECT_EQ(candidate_locales(graph, "de-CH", "en"), (std::vector<std::string>{"de-CH", "de", "en"}));
}

TEST(OutputCompilation, BundleLocalesAndSharedLines) {
  // Only this source declares $who (as str), which the compiled de line needs. bye carries a title
  // attribute in every catalog.
  const std::string en = "# @param {str} $who\nhello = Hello { $who }\nbye = Bye\n  .title = Go\n";
  // de-CH lacks hello and falls back to de; fr falls back to de too.
  CompileRequest request = request_of(
      {"de-CH", "fr", "en"},
      {catalog("app/en.ftl", "en", en), catalog("app/de.ftl", "de", "hello = Hallo { $who }\nbye = Tschüss\n  .title = Geh\n"),
       catalog("app/de-CH.ftl", "de-CH", "bye = Adieu\n  .title = Geh\n")},
      {{"de-CH", {"de"}}, {"de", {"en"}}, {"fr", {"de"}}});
  CompileResult result = compiled(std::move(request));
  const auto& de_ch = result.manifest.at("de-CH");
  // The de-CH catalog has no hello, so that output is served from the de bundle through the de-CH
  // to de fallback.
  EXPECT_EQ(de_ch.at("hello").bundle_locale, "de");
  EXPECT_EQ(de_ch.at("bye").bundle_locale, "de-CH");
  // fr has no catalog of its own and links to the very same de line as de-CH instead of getting a
  // copy.
  EXPECT_EQ(result.manifest.at("fr").at("hello").internal_id, de_ch.at("hello").internal_id);
  EXPECT_EQ(result.manifest.at("fr").at("hello").selected_path, "app/de.ftl");
  // An attribute output is defined at its attribute name.
  const ManifestEntry& title = result.manifest.at("en").at("bye.title");
  EXPECT_EQ(en.substr(title.definition_start, title.definition_end - title.definition_start), "title");
  EXPECT_EQ(title.definition_line, 4u);
  // Three active locales times three outputs (hello, bye, bye.title) gives 9.
  EXPECT_EQ(result.stats.linked_outputs, 9u);

  // One line per ID in the shared de bundle; each operation once.
  const std::string& de = result.artifacts.at("de");
  const std::string hello_id = de_ch.at("hello").internal_id;
  // find equal to rfind means the hello ID occurs exactly once in the de bundle, on its definition
  // line, although two locales use it. $who, being str, is wrapped in NUVRA_TEXT.
  EXPECT_EQ(de.find(hello_id + " = Hallo { NUVRA_TEXT($who) }\n"), de.rfind(hello_id));
  size_t scalar_entries = 0;
  // The shared line is compiled once, so its scalar operation is mapped once for "de".
  for (const SourceMapEntry& e : result.source_maps) scalar_entries += e.generated_locale == "de" && e.kind == "scalar";
  EXPECT_EQ(scalar_entries, 1u);
  // Artifacts are keyed by bundle locale (de, de-CH, en). fr has no catalog and so no bundle.
  EXPECT_EQ(result.artifacts.size(), 3u);
  // Lines stand in ID order; entries in locale, ID, path and offset order.
  for (const auto& [locale, text] : result.artifacts) {
    std::vector<std::string> ids;
    // For each line, this takes the text before its first space and steps to the byte after the
    // next newline.
    for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) ids.push_back(text.substr(at, text.find(' ', at) - at));
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << locale;
  }
  // Checks that source map entries are ordered by generated locale, then internal ID, then
  // authored start.
  EXPECT_TRUE(std::is_sorted(result.source_maps.begin(), result.source_maps.end(),
                             [](const SourceMapEntry& a, const SourceMapEntry& b) {
                               return std::tie(a.generated_locale, a.internal_id, a.authored_start) <
                                      std::tie(b.generated_locale, b.internal_id, b.authored_start);
                             }));
}

TEST(OutputCompilation, OwnerSourceStacking) {
  // Each row gives the precedence and layer of a.ftl and b.ftl and the path expected to define
  // "m".
  struct Row {
    int32_t precedence_a, precedence_b;
    std::string layer_a, layer_b;
    std::string expected_path;
  };
  // In the first two rows the higher precedence wins whatever the path. In the last two rows, at
  // equal precedence 0, the catalog in layer "b" wins over the one in layer "a".
  const Row rows[] = {
      {2, 1, "a", "a", "app/a.ftl"},
      {1, 2, "a", "a", "app/b.ftl"},
      {0, 0, "b", "a", "app/a.ftl"},
      {0, 0, "a", "b", "app/b.ftl"},
  };
  for (const Row& row : rows) {
    CompileResult result = compiled(request_of({"en"}, {catalog("app/a.ftl", "en", "m = A\n", row.precedence_a, row.layer_a),
                                                        catalog("app/b.ftl", "en", "m = B\n", row.precedence_b, row.layer_b)}));
    // The definition and the selected source both follow the winning catalog.
    EXPECT_EQ(result.manifest["en"]["m"].definition_path, row.expected_path);
    EXPECT_EQ(result.manifest["en"]["m"].selected_path, row.expected_path);
  }
}

TEST(OutputCompilation, TermsBecomeLinesOfTheirOwn) {
  // m references the term -brand and the message n, which is defined after m.
  CompileResult result =
      compiled(request_of({"en"}, {catalog("app/en.ftl", "en", "-brand = Nuvra\nm = { -brand } and { n }\nn = N\n")}));
  CheckedCatalog en;
  en.path = "app/en.ftl";
  en.package = "app";
  en.layer = "base";
  // Terms get IDs from internal_term_id, which is separate from internal_message_id, from the same
  // catalog fields.
  const std::string term = internal_term_id("en", "brand", en);
  const std::string& text = result.artifacts.at("en");
  // The term is emitted as its own bundle line, under its internal ID.
  EXPECT_NE(text.find(term + " = Nuvra\n"), std::string::npos);
  // Both references inside m are rewritten to internal IDs. The term keeps no "-" prefix, and the
  // message reference is wrapped in braces.
  EXPECT_NE(text.find(" = { " + term + " } and { " + internal_message_id("en", {"n", std::nullopt}, en) + " }\n"),
            std::string::npos);
  std::vector<std::string> kinds;
  for (const SourceMapEntry& e : result.source_maps) kinds.push_back(e.kind + " " + e.detail.value_or("-"));
  std::sort(kinds.begin(), kinds.end());
  // Each reference yields one entry whose detail is the authored name, "-brand" for the term and
  // "n" for the message. Entries are sorted because their order is not under test here.
  EXPECT_EQ(kinds, (std::vector<std::string>{"private-term -brand", "public-reference n"}));
}

}  // namespace
}  // namespace nuvra::i18n
