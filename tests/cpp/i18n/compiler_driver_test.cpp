// The compile driver: request-level checks with their codes, messages and order; the
// result of a compile without outputs and its revision; the cache counters over repeated
// compiles with changed, unchanged and dropped catalogs.
#include <gtest/gtest.h>

#include <unicode/numsys.h>
#include <unicode/uchar.h>

#include <functional>
#include <memory>

#include "i18n/compiler/compile_driver.h"
#include "i18n/format/number_format.h"
#include "i18n_error_printer.h"
#include "util/sha256.h"

namespace nuvra::i18n {
namespace {

// Takes locale and source before the optional fields, although CatalogSpec stores path, package,
// layer, precedence, locale, source and policy in that order. Every catalog built here uses the
// Warning policy for untyped parameters.
CatalogSpec catalog(std::string path, std::string locale, std::string source, int32_t precedence = 0,
                    std::string package = "app", std::string layer = "base") {
  return CatalogSpec{std::move(path),   std::move(package), std::move(layer), precedence,
                     std::move(locale), std::move(source),  MissingParamTypePolicy::Warning};
}

// A request that compiles, with two active locales and one package "app" whose source locale is
// en. Each test edits a copy to bring in the case it needs.
CompileRequest base_request() {
  CompileRequest r;
  r.schema_version = 1;
  r.active_locales = {"en", "de"};
  r.packages = {{"app", "en", {}}};
  // No public outputs: the source locale defines only a term.
  r.catalogs = {catalog("app/en.ftl", "en", "-brand = Nuvra\n"), catalog("app/de.ftl", "de", "hello = Hallo\n")};
  return r;
}

TEST(CompileDriver, RequestLevelChecksInOrder) {
  struct Row {
    std::string name;
    std::function<void(CompileRequest&)> edit;
    std::string code;
    std::string message;
  };
  // Each row's edit makes the named check the first one to fail. Rows that add a second fault show
  // that the second fault's check runs later. The rows cover the schema, the locale list, link
  // units, locale form and duplicates, package and catalog locales, fallback keys and values, the
  // format registry, and the cycle after analysis.
  const Row rows[] = {
      {"schema before empty locales",
       [](CompileRequest& r) {
         // Two faults at once: only the schema version is reported.
         r.schema_version = 2;
         r.active_locales.clear();
       },
       "I18N_SCHEMA_VERSION", "expected schema_version 1, got 2"},
      {"no active locales", [](CompileRequest& r) { r.active_locales.clear(); }, "I18N_NO_ACTIVE_LOCALES",
       "active_locales must not be empty"},
      {"link units before locales",
       [](CompileRequest& r) {
         // The noncanonical "EN" is present too, but the link unit "{}", which lacks
         // schema_version, is reported first.
         r.active_locales = {"EN"};
         r.link_units = {{"{}", "vendor", 0}};
       },
       "I18N_LINK_UNIT_JSON",
       "invalid compiled link unit: missing field `schema_version` at line 1 column 2"},
      {"noncanonical active locale", [](CompileRequest& r) { r.active_locales = {"en", "EN"}; },
       "I18N_LOCALE_NONCANONICAL", "active_locales must use canonical locale \"en\", got \"EN\""},
      {"duplicate active locale", [](CompileRequest& r) { r.active_locales = {"en", "de", "en"}; },
       "I18N_ACTIVE_LOCALE_DUPLICATE", "active locale en is declared more than once"},
      {"package locale", [](CompileRequest& r) { r.packages.push_back({"lib", "de-de", {}}); },
       "I18N_LOCALE_NONCANONICAL", "package lib source_locale must use canonical locale \"de-DE\", got \"de-de\""},
      {"catalog locale", [](CompileRequest& r) { r.catalogs.push_back(catalog("x.ftl", "en-us", "")); },
       "I18N_LOCALE_NONCANONICAL", "catalog x.ftl locale must use canonical locale \"en-US\", got \"en-us\""},
      {"invalid catalog locale", [](CompileRequest& r) { r.catalogs.push_back(catalog("x.ftl", "", "")); },
       "I18N_LOCALE_INVALID", "catalog x.ftl locale contains invalid locale \"\": The given language subtag is invalid"},
      // A numbering system ICU cannot build is refused wherever a locale is checked, and
      // before what follows that check.
      {"unknown numbering system",
       [](CompileRequest& r) { r.active_locales = {"en", "en-u-nu-xxxx", "en", "EN"}; }, "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"en-u-nu-xxxx\": unknown numbering system \"xxxx\""},
      {"unknown numbering system of a package",
       [](CompileRequest& r) { r.packages.push_back({"lib", "th-u-nu-zzzzzz", {}}); }, "I18N_LOCALE_INVALID",
       "package lib source_locale contains invalid locale \"th-u-nu-zzzzzz\": unknown numbering system "
       "\"zzzzzz\""},
      {"unknown numbering system of a catalog",
       [](CompileRequest& r) { r.catalogs.push_back(catalog("x.ftl", "ar-u-ca-islamic-nu-abcd", "")); },
       "I18N_LOCALE_INVALID",
       "catalog x.ftl locale contains invalid locale \"ar-u-ca-islamic-nu-abcd\": unknown numbering system "
       "\"abcd\""},
      {"unknown numbering system of an undeclared fallback",
       [](CompileRequest& r) { r.fallbacks = {{"de", {"en-u-nu-xxxx"}}}; }, "I18N_LOCALE_INVALID",
       "fallbacks[de] contains invalid locale \"en-u-nu-xxxx\": unknown numbering system \"xxxx\""},
      // The canonical form is checked before it is offered as the one to use: a bare "nu" key
      // (what "-nu-true" canonicalises to) names no system, and neither does the tag.
      {"bare numbering key", [](CompileRequest& r) { r.active_locales = {"en-u-nu"}; }, "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"en-u-nu\": keyword \"nu\" names no numbering system"},
      {"numbering key true", [](CompileRequest& r) { r.active_locales = {"en", "en-u-nu-true"}; },
       "I18N_LOCALE_INVALID",
       "active_locales contains invalid locale \"en-u-nu-true\": canonical form \"en-u-nu\" names no numbering "
       "system"},
      {"numbering key true of a package",
       [](CompileRequest& r) { r.packages.push_back({"lib", "EN-U-NU-TRUE", {}}); }, "I18N_LOCALE_INVALID",
       "package lib source_locale contains invalid locale \"EN-U-NU-TRUE\": canonical form \"en-u-nu\" names no "
       "numbering system"},
      {"numbering key true of a catalog",
       [](CompileRequest& r) { r.catalogs.push_back(catalog("x.ftl", "en-u-nu-true-x-foo", "")); },
       "I18N_LOCALE_INVALID",
       "catalog x.ftl locale contains invalid locale \"en-u-nu-true-x-foo\": canonical form \"en-u-nu-x-foo\" "
       "names no numbering system"},
      {"numbering key true of a fallback key", [](CompileRequest& r) { r.fallbacks = {{"de-u-nu-true", {"en"}}}; },
       "I18N_LOCALE_INVALID",
       "fallback locale contains invalid locale \"de-u-nu-true\": canonical form \"de-u-nu\" names no numbering "
       "system"},
      {"noncanonical unknown numbering system of a fallback",
       [](CompileRequest& r) { r.fallbacks = {{"de", {"EN-U-NU-XXXX"}}}; }, "I18N_LOCALE_INVALID",
       "fallbacks[de] contains invalid locale \"EN-U-NU-XXXX\": unknown numbering system \"xxxx\""},
      {"fallback key label", [](CompileRequest& r) { r.fallbacks = {{"EN", {"de"}}}; }, "I18N_LOCALE_NONCANONICAL",
       "fallback locale must use canonical locale \"en\", got \"EN\""},
      {"fallback key undeclared", [](CompileRequest& r) { r.fallbacks = {{"fr", {"en"}}}; },
       "I18N_FALLBACK_UNKNOWN_LOCALE", "fallback graph names undeclared locale fr"},
      {"fallback value label", [](CompileRequest& r) { r.fallbacks = {{"de", {"En"}}}; }, "I18N_LOCALE_NONCANONICAL",
       "fallbacks[de] must use canonical locale \"en\", got \"En\""},
      {"fallback value undeclared", [](CompileRequest& r) { r.fallbacks = {{"de", {"en", "fr"}}}; },
       "I18N_FALLBACK_UNKNOWN_LOCALE", "fallback graph names undeclared locale fr"},
      {"fallback repeated", [](CompileRequest& r) { r.fallbacks = {{"de", {"en", "en"}}}; },
       "I18N_FALLBACK_DUPLICATE", "fallback en is repeated for de"},
      {"registry after fallbacks",
       [](CompileRequest& r) { r.formats.number["bad name"] = {}; }, "I18N_FORMAT_PROFILE_NAME",
       "number format profile name bad name must use only ASCII letters, digits, '-' and '_'"},
      {"fallback cycle after analysis",
       [](CompileRequest& r) {
         // These catalogs make fr and it declared locales, so the fallback names pass. The walk
         // from de then meets fr twice, through fr → it → fr, and the error names fr.
         r.catalogs.push_back(catalog("app/fr.ftl", "fr", ""));
         r.catalogs.push_back(catalog("app/it.ftl", "it", ""));
         r.fallbacks = {{"de", {"fr"}}, {"fr", {"it"}}, {"it", {"fr"}}};
       },
       "I18N_FALLBACK_CYCLE", "fallback graph contains a cycle through fr"},
  };
  for (const Row& row : rows) {
    CompileRequest request = base_request();
    row.edit(request);
    // A fresh cache for each row, so no row sees entries left by another.
    CatalogCache cache;
    auto result = compile_catalogs(cache, std::move(request));
    ASSERT_FALSE(result.ok()) << row.name;
    // Request-level errors are plain.
    EXPECT_EQ(result.error(), make_i18n_error(row.code, row.message)) << row.name;
  }
}

TEST(CompileDriver, DeclaredLocalesForFallbacks) {
  // A key that is only a catalog's locale is declared.
  CompileRequest request = base_request();
  // The empty catalog makes de-CH a declared locale even though active_locales lacks it, so de-CH
  // may be a fallback key.
  request.catalogs.push_back(catalog("app/de-CH.ftl", "de-CH", ""));
  request.fallbacks = {{"de-CH", {"de", "en"}}};
  CatalogCache cache;
  EXPECT_TRUE(compile_catalogs(cache, std::move(request)).ok());
}

// A locale whose numbering system ICU knows compiles, and its numbers are written in that
// system's digits as ICU lists them. Algorithmic systems and names the locale's data
// resolves compile too, and format.
TEST(CompileDriver, KnownNumberingSystemsCompileAndFormat) {
  // The first list holds locales whose numbering system is a set of ten digits, and their output
  // is decoded digit by digit. The second list holds algorithmic systems and names resolved from
  // the locale's data; those only need to format without error.
  const std::string_view decimal[] = {"en-u-nu-arab", "ar-u-nu-latn", "th-u-nu-thai"};
  const std::string_view other[] = {"he-u-nu-hebr", "en-u-nu-roman", "ar-u-nu-native", "en-u-nu-finance"};
  auto compile = [](std::string_view locale) {
    CompileRequest request = base_request();
    request.active_locales = {std::string(locale)};
    request.packages = {{"app", std::string(locale), {}}};
    request.catalogs = {catalog("app/main.ftl", std::string(locale), "-brand = Nuvra\n")};
    // An empty profile named "plain" gives format_number_with_profile a profile to look up.
    request.formats.number["plain"] = {};
    CatalogCache cache;
    return compile_catalogs(cache, std::move(request));
  };
  for (std::string_view locale : decimal) {
    auto compiled = compile(locale);
    ASSERT_TRUE(compiled.ok()) << locale << ": " << compiled.error().message;
    NumberFormatterCache formatters;
    auto text = format_number_with_profile(formatters, compiled->formats.number, locale, "plain", "1234567890");
    ASSERT_TRUE(text.ok()) << locale;

    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icu_locale = icu::Locale::forLanguageTag(locale, status);
    std::unique_ptr<icu::NumberingSystem> system(icu::NumberingSystem::createInstance(icu_locale, status));
    // Only a system that is not algorithmic has a digit string as its description, which the
    // decoding below needs.
    ASSERT_TRUE(U_SUCCESS(status) && !system->isAlgorithmic()) << locale;
    const icu::UnicodeString digits = system->getDescription();
    ASSERT_EQ(digits.countChar32(), 10) << locale;
    std::string values;
    const icu::UnicodeString written = icu::UnicodeString::fromUTF8(*text);
    // Each written code point is mapped back to its value by its place in the digit string.
    // countChar32(0, at) turns the UTF-16 index from indexOf into a code-point count, so digits
    // outside the BMP also decode to 0 to 9. Any other character, such as a grouping separator, is
    // skipped but must not be a decimal digit, so digits from another script fail the test.
    for (int32_t i = 0; i < written.length(); i = written.moveIndex32(i, 1)) {
      UChar32 c = written.char32At(i);
      int32_t at = digits.indexOf(c);
      if (at >= 0) values += static_cast<char>('0' + digits.countChar32(0, at));
      else EXPECT_FALSE(u_isdigit(c)) << locale << ": " << *text;
    }
    // Every input digit must come out, in order, in this system's digits.
    EXPECT_EQ(values, "1234567890") << locale << ": " << *text;
  }
  for (std::string_view locale : other) {
    auto compiled = compile(locale);
    ASSERT_TRUE(compiled.ok()) << locale << ": " << compiled.error().message;
    NumberFormatterCache formatters;
    EXPECT_TRUE(format_number_with_profile(formatters, compiled->formats.number, locale, "plain", "12").ok())
        << locale;
  }
}

TEST(CompileDriver, AnalysisErrorsArePositioned) {
  CompileRequest request = base_request();
  // The second "hello" starts at byte 14, right after the 14-byte first line.
  request.catalogs[1].source = "hello = Hallo\nhello = Servus\n";
  CatalogCache cache;
  auto result = compile_catalogs(cache, std::move(request));
  ASSERT_FALSE(result.ok());
  // Unlike request-level errors, an analysis error keeps its path, byte range, line, column,
  // message id and the related first definition.
  I18nError expected = make_i18n_error("I18N_DUPLICATE_MESSAGE", "message hello is defined twice");
  expected.path = "app/de.ftl";
  expected.start = 14;
  expected.end = 19;
  expected.line = 2;
  expected.column = 1;
  expected.message_id = "hello";
  expected.related = {{"previous definition is here", "app/de.ftl", 0, 5, 1, 1}};
  EXPECT_EQ(result.error(), expected);
}

TEST(CompileDriver, OutputChecksBeforeCompilation) {
  struct Row {
    std::string de;
    std::string code;
    std::string message;
  };
  // The en source declares a with int $n, c with str $m and d with str $n. Only de is active, so
  // only the de outputs are checked against these interfaces.
  const std::string en = "# @param {int} $n\na = { $n }\n# @param {str} $m\nc = { $m }\n# @param {str} $n\nd = { $n }\n";
  // The first and third rows also place the int $n outside NUMBER, which the compiler refuses as
  // in the last row. They still report their output-check code, so those checks run first. In the
  // first row c needs $m, which a does not declare. In the second row d needs $n as str.
  const Row rows[] = {
      {"a = { $n } { c }\nc = { $m }\n", "I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED",
       "translation graph for a introduces $m through public reference c"},
      {"a = { d }\nd = { $n }\n", "I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT",
       "translation graph for a needs $n as str, but its source interface declares int"},
      {"a = { $n } { $x }\n", "I18N_TRANSLATION_VARIABLE_ADDED", "translation of a introduces undeclared variable $x"},
      // Output checks run before patterns compile: an int outside NUMBER is the compiler's.
      {"a = { $n }\n", "I18N_FORMAT_REQUIRED", "$n has type int and must use NUMBER or DATETIME"},
  };
  for (const Row& row : rows) {
    CompileRequest request = base_request();
    request.active_locales = {"de"};
    request.catalogs = {catalog("app/en.ftl", "en", en), catalog("app/de.ftl", "de", row.de)};
    CatalogCache cache;
    auto result = compile_catalogs(cache, std::move(request));
    ASSERT_FALSE(result.ok()) << row.de;
    EXPECT_EQ(result.error().code, row.code) << row.de;
    EXPECT_EQ(result.error().message, row.message) << row.de;
  }
}

TEST(CompileDriver, ResultWithoutOutputs) {
  CatalogCache cache;
  // The base request has no public outputs, so nothing is linked and both catalogs count as
  // parsed.
  auto result = compile_catalogs(cache, base_request());
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->schema_version, 1u);
  EXPECT_EQ(result->compiler_version, "0.1.0");
  EXPECT_TRUE(result->artifacts.empty());
  // The manifest has an empty entry for each active locale, in sorted key order.
  EXPECT_EQ(result->manifest, (Manifest{{"de", {}}, {"en", {}}}));
  EXPECT_TRUE(result->source_maps.empty());
  EXPECT_TRUE(result->diagnostics.empty());
  EXPECT_EQ(result->stats, (CompileStats{2, 0, 0, 0, 0}));
  auto registry = check_format_registry({});
  ASSERT_TRUE(registry.ok());
  // The compile reports the same formats revision as checking the empty registry alone.
  EXPECT_EQ(result->formats_revision, registry->formats_revision);
  json::Writer formats;
  ASSERT_TRUE(write_format_registry_json(formats, {}).ok());
  // The revision is the SHA-256 of a JSON array holding, in order: the compiler version, an empty
  // object, the manifest, two empty arrays, the registry JSON and the registry revision.
  const std::string payload = R"(["0.1.0",{},{"de":{},"en":{}},[],[],)" + formats.out + ",\"" +
                              registry->formats_revision + "\"]";
  EXPECT_EQ(result->revision, sha256_hex(payload));
}

TEST(CompileDriver, FormatFunctionCheck) {
  FormatRegistrySpec formats;
  formats.number["compact"] = {};
  struct Row {
    std::string kind;
    std::optional<std::string> detail;
    std::string code;  // empty: passes
    std::string message;
  };
  // DATETIME is refused even with a known profile. A number operation needs a profile whose name
  // matches exactly, case included. An unknown name is quoted in the message with its quote,
  // backslash and newline escaped. A scalar needs no detail. An empty code marks a row that must
  // pass.
  const Row rows[] = {
      {"datetime", "compact", "I18N_FORMAT_UNRATIFIED",
       "DATETIME in Fluent messages is not available until time-zone conversion and browser parity are checked"},
      {"number", std::nullopt, "I18N_FORMAT_PROFILE", "number operation omitted its profile"},
      {"number", "Compact", "I18N_FORMAT_PROFILE_UNKNOWN", "unknown number format profile \"Compact\""},
      {"number", "a\"\\\n", "I18N_FORMAT_PROFILE_UNKNOWN", "unknown number format profile \"a\\\"\\\\\\n\""},
      {"number", "compact", "", ""},
      {"scalar", std::nullopt, "", ""},
  };
  for (const Row& row : rows) {
    SourceMapEntry operation;
    operation.kind = row.kind;
    operation.detail = row.detail;
    auto checked = check_operation_format(operation, formats);
    if (row.code.empty()) {
      EXPECT_TRUE(checked.ok()) << row.kind;
    } else {
      ASSERT_FALSE(checked.ok()) << row.kind;
      EXPECT_EQ(checked.error(), make_i18n_error(row.code, row.message));
    }
  }
}

TEST(CatalogCache, ProcessingOrder) {
  // The expected order sorts by package, then locale, then precedence, then layer, then path.
  // Package a comes before b, so index 0 is last. c.ftl (de) leads package a despite precedence 5.
  // Among en, precedence -1 (index 4) comes first. At precedence 1, layer base with a.ftl (5) and
  // then b.ftl (1) precedes layer x (2).
  std::vector<CatalogSpec> catalogs = {
      catalog("z.ftl", "en", "", 0, "b"),       catalog("b.ftl", "en", "", 1, "a"),
      catalog("a.ftl", "en", "", 1, "a", "x"),  catalog("c.ftl", "de", "", 5, "a"),
      catalog("a.ftl", "en", "", -1, "a"),      catalog("a.ftl", "en", "", 1, "a", "base"),
  };
  EXPECT_EQ(catalog_processing_order(catalogs), (std::vector<size_t>{3, 4, 5, 1, 2, 0}));
}

TEST(CatalogCache, CountersOverRepeatedCompiles) {
  CatalogCache cache;
  std::vector<CatalogSpec> catalogs = {catalog("app/en.ftl", "en", "-a = A\n"), catalog("app/de.ftl", "de", "a = B\n"),
                                       catalog("app/fr.ftl", "fr", "a = C\n")};
  auto compile = [&](std::vector<CatalogSpec> list) {
    CompileRequest request = base_request();
    request.catalogs = std::move(list);
    return compile_catalogs(cache, std::move(request));
  };
  // parsed, reused, invalidated, evicted, linked outputs
  auto first = compile(catalogs);
  ASSERT_TRUE(first.ok());
  // With a fresh cache, all three catalogs are parsed.
  EXPECT_EQ(first->stats, (CompileStats{3, 0, 0, 0, 0}));

  auto second = compile(catalogs);
  ASSERT_TRUE(second.ok());
  // Unchanged sources are all reused, and the revision matches the one from freshly parsed
  // catalogs.
  EXPECT_EQ(second->stats, (CompileStats{0, 3, 0, 0, 0}));
  EXPECT_EQ(second->revision, first->revision);

  catalogs[1].source = "a = Bb\n";
  // A new source under an existing key is parsed again and counted as invalidated; the other two
  // are reused.
  EXPECT_EQ(compile(catalogs)->stats, (CompileStats{1, 2, 1, 0, 0}));

  catalogs[2].precedence = 1;  // a new key: the old one is evicted
  // Under its new key fr counts as parsed, not invalidated, and the entry under its old key counts
  // as evicted.
  EXPECT_EQ(compile(catalogs)->stats, (CompileStats{1, 2, 0, 1, 0}));

  catalogs.pop_back();
  // Dropping fr from the request evicts its entry, leaving one entry for each remaining catalog.
  EXPECT_EQ(compile(catalogs)->stats, (CompileStats{0, 2, 0, 1, 0}));
  EXPECT_EQ(cache.entries.size(), 2u);

  // A failed analysis keeps the old entry, so the fixed source counts as invalidated.
  std::vector<CatalogSpec> broken = catalogs;
  broken[0].source = "-a = {\n";
  EXPECT_FALSE(compile(broken).ok());
  // The failed compile left the entry holding the digest of the last good source, "-a = A\n".
  ASSERT_NE(cache.find(catalog_cache_key(catalogs[0])), nullptr);
  EXPECT_EQ(cache.find(catalog_cache_key(catalogs[0]))->digest, sha256_hex(catalogs[0].source));
  catalogs[0].source = "-a = fixed\n";
  // "-a = fixed\n" differs from that digest, so it is parsed and counted as invalidated, while de
  // is reused.
  EXPECT_EQ(compile(catalogs)->stats, (CompileStats{1, 1, 1, 0, 0}));

  // A compile that fails before the cache step leaves the cache untouched.
  CompileRequest bad = base_request();
  bad.schema_version = 7;
  // Schema version 7 fails among the request-level checks.
  EXPECT_FALSE(compile_catalogs(cache, std::move(bad)).ok());
  EXPECT_EQ(cache.entries.size(), 2u);

  cache.clear();
  // After clear, every catalog is parsed again.
  EXPECT_EQ(compile(catalogs)->stats, (CompileStats{2, 0, 0, 0, 0}));
}

TEST(CatalogCache, SameKeyTwiceInOneRequest) {
  CatalogCache cache;
  CompileRequest request = base_request();
  // Both specs have the same key. The second is parsed after the first and counts as invalidated,
  // and its digest is the one left in the single entry.
  request.catalogs = {catalog("app/en.ftl", "en", "-a = first\n"), catalog("app/en.ftl", "en", "-a = second\n")};
  auto result = compile_catalogs(cache, std::move(request));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->stats, (CompileStats{2, 0, 1, 0, 0}));
  ASSERT_EQ(cache.entries.size(), 1u);
  EXPECT_EQ(cache.entries.begin()->second->digest, sha256_hex("-a = second\n"));
}

TEST(CatalogCache, CheckedCatalogsShareParsedCatalogs) {
  CatalogCache cache;
  // The two catalogs share package, locale, precedence and layer, so the path decides and a.ftl
  // comes first.
  std::vector<CatalogSpec> catalogs = {catalog("b.ftl", "en", "b = B\n", 0, "p"), catalog("a.ftl", "en", "-t = T\n", 0, "p")};
  CompileStats stats;
  auto checked = run_catalog_cache_step(cache, catalogs, stats);
  ASSERT_TRUE(checked.ok());
  ASSERT_EQ(checked->size(), 2u);
  EXPECT_EQ((*checked)[0].path, "a.ftl");  // processing order
  EXPECT_EQ((*checked)[0].text, "-t = T\n");
  I18nError at_term = catalog_error_at("I18N_OUTPUT_MISSING", "m", (*checked)[0], "-t");
  // The error covers only the term name, bytes 1 to 2, after the hyphen.
  EXPECT_EQ(at_term.start, 1u);
  EXPECT_EQ(at_term.end, 2u);
  // The spec has an empty source yet finds the entry, so the source is not part of the key. The
  // checked catalog holds the same tree pointer as the cache.
  EXPECT_EQ((*checked)[1].parsed, cache.find(catalog_cache_key(CatalogSpec{"b.ftl", "p", "base", 0, "en", "", {}})));
  // The tree outlives the cache entry it came from.
  std::shared_ptr<const ParsedCatalog> kept = (*checked)[1].parsed;
  cache.clear();
  // The shared_ptr keeps the tree alive after clear drops the cache's hold on it.
  EXPECT_EQ(kept->messages.at("b")->id.name.text, "b");
}

}  // namespace
}  // namespace nuvra::i18n
