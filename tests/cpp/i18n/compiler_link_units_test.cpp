// Link units in the compiler: a package compiled into a unit, written, read back and linked
// into a later compile checks exactly as the same package compiled from its sources; the
// unit's shape (key order, revision, layouts); the refusals of building and linking; and
// call ranges on a linked catalog's layout.
#include <gtest/gtest.h>

#include "i18n/compiler/compile_driver.h"
#include "i18n/compiler/link_units.h"
#include "i18n/compiler/source_ranges.h"
#include "i18n_error_printer.h"

namespace nuvra::i18n {
namespace {

CatalogSpec spec(std::string path, std::string package, std::string locale, std::string source,
                 std::string layer = "vendor", int32_t precedence = 5,
                 MissingParamTypePolicy policy = MissingParamTypePolicy::Warning) {
  return CatalogSpec{std::move(path), std::move(package), std::move(layer), precedence,
                     std::move(locale), std::move(source), policy};
}

CompileRequest request(std::vector<PackageSpec> packages, std::vector<CatalogSpec> catalogs) {
  CompileRequest r;
  r.schema_version = 1;
  r.active_locales = {"en", "de"};
  r.packages = std::move(packages);
  r.catalogs = std::move(catalogs);
  r.formats.number["plain"] = NumberProfile{};
  return r;
}

std::string unit_of(const CompileRequest& package) {
  CatalogCache cache;
  auto unit = compile_link_unit(cache, package);
  EXPECT_TRUE(unit.ok()) << (unit ? "" : i18n_error_diagnostic_json(unit.error()));
  return unit ? std::move(unit).value() : std::string();
}

// A unit of the package's catalogs as analysis leaves them, without the rest of a compile.
std::string unit_of_analysed_catalogs(const CompileRequest& package) {
  CatalogCache cache;
  CompileStats stats;
  std::vector<CatalogSpec> specs = package.catalogs;
  EXPECT_TRUE(run_catalog_cache_step(cache, specs, stats).ok());
  LinkUnit unit;
  unit.packages = package.packages;
  unit.catalogs = build_link_catalogs(cache, package.catalogs).value();
  unit.revision = link_unit_revision(unit.packages, unit.catalogs).value();
  return write_link_unit_json(unit).value();
}

// The compile's outcome without its counters (linked catalogs are not counted): the result
// JSON, or the error's diagnostic JSON.
std::string outcome(CompileRequest r, bool outputs_only = false) {
  CatalogCache cache;
  auto result = compile_catalogs(cache, std::move(r));
  if (!result) return i18n_error_diagnostic_json(result.error());
  result->stats = {};
  if (outputs_only) {
    // A linked call's source range ends at its last argument (the layout has no
    // parentheses), so source maps and with them the revision differ by design.
    result->source_maps.clear();
    result->revision.clear();
  }
  auto json = write_compile_result_json(*result);
  return json ? "result " + *json : "writer failure";
}

const std::vector<PackageSpec> LIB_PACKAGES = {{"lib", "en", {}}};
// Terms only, so the package has no public outputs of its own.
const std::vector<CatalogSpec> LIB_CATALOGS = {
    spec("lib/en.ftl", "lib", "en",
         "-brand = Nuvra\n"
         "# \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\n"
         "-tagline = Built with { -brand }\r\n"
         "    .short = Nuvra \xE2\x82\xAC\n"),
    spec("lib/de.ftl", "lib", "de", "-brand = Nuvra DE\n"),
};
// With messages: the package has public outputs of its own.
const std::vector<CatalogSpec> MESSAGE_LIB_CATALOGS = {
    spec("lib/en.ftl", "lib", "en", "-brand = Nuvra\nlib-greet = Hi { $name } from { -brand }\n"),
    spec("lib/de.ftl", "lib", "de", "lib-greet = Hallo { $name }\n"),
};
// Messages whose compiled text calls NUMBER: its range on the unit's layout must match.
const std::vector<CatalogSpec> NUMBER_LIB_CATALOGS = {
    spec("lib/en.ftl", "lib", "en",
         "# @param {int} $n\nlib-count = { $n ->\n    [one] one file\n   *[other] { NUMBER($n, profile: \"plain\") } files\n}\n"),
    spec("lib/de.ftl", "lib", "de",
         "lib-count = { NUMBER($n, profile: \"plain\") } Dateien\n"),
};

TEST(LinkUnits, LinkedPackageChecksAsItsSources) {
  struct Row {
    std::string name;
    const std::vector<CatalogSpec>* lib;
    std::vector<PackageSpec> packages;  // the app's own
    std::vector<CatalogSpec> catalogs;  // the app's own
    bool succeeds_today = false;
    bool outputs_only = false;  // compare artifacts, manifest and diagnostics, not source maps
  };
  const Row rows[] = {
      {"no public outputs: the whole result", &LIB_CATALOGS, {{"app", "en", {}}},
       {spec("app/en.ftl", "app", "en", "-app = App\n")}, true},
      {"an app output using a linked term",
       &LIB_CATALOGS,
       {{"app", "en", {"app-title"}}},
       {spec("app/en.ftl", "app", "en", "app-title = { -brand } and { -tagline }\n")}},
      {"an app output whose translation adds a variable",
       &LIB_CATALOGS,
       {{"app", "en", {"app-title"}}},
       {spec("app/en.ftl", "app", "en", "app-title = Title\n"),
        spec("app/de.ftl", "app", "de", "app-title = { $extra }\n")}},
      {"a linked package with outputs", &MESSAGE_LIB_CATALOGS, {{"app", "en", {}}}, {}},
      {"a linked package whose outputs use NUMBER", &NUMBER_LIB_CATALOGS, {{"app", "en", {}}}, {}, true, true},
      {"a message defined twice at one layer, related to the linked catalog",
       &MESSAGE_LIB_CATALOGS,
       {{"app", "en", {}}},
       {spec("zapp/en.ftl", "lib", "en", "\nlib-greet = Again\n")}},
      {"a translation of a linked message with a variable its source lacks",
       &MESSAGE_LIB_CATALOGS,
       {{"app", "en", {}}},
       {spec("zapp/de.ftl", "lib", "de", "lib-greet = Hallo { $other }\n", "app", 9)}},
  };
  for (const Row& row : rows) {
    CompileRequest from_sources = request(row.packages, row.catalogs);
    for (const PackageSpec& p : LIB_PACKAGES) from_sources.packages.push_back(p);
    for (const CatalogSpec& c : *row.lib) from_sources.catalogs.push_back(c);
    const std::string expected = outcome(from_sources, row.outputs_only);
    if (row.succeeds_today) {
      EXPECT_EQ(expected.rfind("result ", 0), 0u) << row.name << ": " << expected;
    }

    const CompileRequest package = request(LIB_PACKAGES, *row.lib);
    CatalogCache cache;
    auto unit = compile_link_unit(cache, package);
    if (!unit) {
      // A package that does not compile yields no unit, only its compile's error; its
      // analysed catalogs still show how a unit of them links.
      EXPECT_EQ(i18n_error_diagnostic_json(unit.error()), outcome(package)) << row.name;
      unit = unit_of_analysed_catalogs(package);
    }
    CompileRequest linked = request(row.packages, row.catalogs);
    linked.link_units = {{*unit, "vendor", 5}};
    EXPECT_EQ(outcome(std::move(linked), row.outputs_only), expected) << row.name;
  }
}

TEST(LinkUnits, UnitShape) {
  std::vector<CatalogSpec> reversed(LIB_CATALOGS.rbegin(), LIB_CATALOGS.rend());
  const std::string unit = unit_of(request(LIB_PACKAGES, LIB_CATALOGS));
  EXPECT_EQ(unit_of(request(LIB_PACKAGES, reversed)), unit);

  auto read = load_link_unit(unit);
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read->catalogs.size(), 2u);
  EXPECT_EQ(read->catalogs[0].path, "lib/de.ftl");  // cache-key order: the locale before the path
  const LinkCatalog& en = read->catalogs[1];
  EXPECT_EQ(en.diagnostic_layout, build_diagnostic_layout(LIB_CATALOGS[0].source));
  EXPECT_EQ(en.diagnostic_layout.size(), LIB_CATALOGS[0].source.size());
  EXPECT_NE(en.diagnostic_layout.find("\r\n"), std::string::npos);
  EXPECT_EQ(en.diagnostic_layout.find("brand"), std::string::npos);
  EXPECT_EQ(read->packages, LIB_PACKAGES);

  auto linked = load_link_unit_input({unit, "layer", -3});
  ASSERT_TRUE(linked.ok());
  const CheckedCatalog& checked = linked->catalogs[1];
  EXPECT_TRUE(checked.linked);
  EXPECT_EQ(checked.layer, "layer");
  EXPECT_EQ(checked.precedence, -3);
  EXPECT_EQ(checked.text, en.diagnostic_layout);
  // Ranges in the layout come from the linked tree.
  for (const auto& [id, start, end] : {std::tuple{"-brand", 1u, 6u}, std::tuple{"-tagline", 33u, 40u}}) {
    I18nError e = catalog_error_at("I18N_OUTPUT_MISSING", "m", checked, id);
    EXPECT_EQ(e.start, start) << id;
    EXPECT_EQ(e.end, end) << id;
  }
}

TEST(LinkUnits, Refusals) {
  const std::string unit = unit_of(request(LIB_PACKAGES, LIB_CATALOGS));
  struct Row {
    std::string name;
    I18nResult<std::string> outcome;
    std::string code;
    std::string message;
  };
  CatalogCache cache;
  CompileRequest nested = request(LIB_PACKAGES, LIB_CATALOGS);
  nested.schema_version = 7;  // the nesting refusal comes first
  nested.link_units = {{unit, "x", 0}};
  CompileRequest same_key = request(LIB_PACKAGES, {LIB_CATALOGS[1], LIB_CATALOGS[1]});
  CompileRequest same_place = request(LIB_PACKAGES, {LIB_CATALOGS[1], LIB_CATALOGS[1]});
  same_place.catalogs[1].layer = "other";
  CompileRequest twice = request({{"app", "en", {}}}, {});
  twice.link_units = {{unit, "a", 0}, {unit, "b", 1}};
  CompileRequest broken = request({{"app", "en", {}}}, {});
  broken.link_units = {{unit, "a", 0}, {"[]", "b", 0}};

  auto compiled = [](CompileRequest r) -> I18nResult<std::string> {
    CatalogCache c;
    NUVRA_TRY_VOID(compile_catalogs(c, std::move(r)));
    return std::string();
  };
  const std::string duplicate = "link unit holds catalog lib/de.ftl of package lib for locale de twice";
  const Row rows[] = {
      {"nested", compile_link_unit(cache, nested), "I18N_LINK_UNIT_NESTED",
       "a package link unit must be compiled directly from authored catalogs"},
      {"same cache key twice", compile_link_unit(cache, same_key), "I18N_LINK_UNIT_DUPLICATE_CATALOG", duplicate},
      {"same path, package and locale", compile_link_unit(cache, same_place), "I18N_LINK_UNIT_DUPLICATE_CATALOG",
       duplicate},
      {"one unit imported twice", compiled(std::move(twice)), "I18N_DUPLICATE_PACKAGE", ""},
      {"a later unit unreadable", compiled(std::move(broken)), "I18N_LINK_UNIT_JSON", ""},
  };
  for (const Row& row : rows) {
    ASSERT_FALSE(row.outcome.ok()) << row.name;
    EXPECT_EQ(row.outcome.error().code, row.code) << row.name << ": " << row.outcome.error().message;
    if (!row.message.empty()) {
      EXPECT_EQ(row.outcome.error().message, row.message) << row.name;
    }
  }
  // A failing package compile is the error, and no unit is built.
  CompileRequest bad = request(LIB_PACKAGES, {spec("lib/en.ftl", "lib", "en", "a = {")});
  EXPECT_EQ(compile_link_unit(cache, bad).error().code, "I18N_FTL_SYNTAX");
}

TEST(LinkUnits, LinkedLocalesAreDeclared) {
  CompileRequest r = request({{"app", "en", {}}}, {});
  r.link_units = {{unit_of(request(LIB_PACKAGES, LIB_CATALOGS)), "vendor", 0}};
  r.active_locales = {"en"};
  r.fallbacks = {{"de", {"en"}}};  // de is declared only by a linked catalog
  EXPECT_EQ(outcome(r).rfind("result ", 0), 0u) << outcome(r);
}

// A linked package's locales pass the compile's locale check as authored ones do: a
// locale whose canonical form names no numbering system, or that ICU cannot hold, is
// refused as invalid, whether it is the package's source locale or a catalog's.
TEST(LinkUnits, LinkedLocalesAreChecked) {
  std::string too_long = "de";  // 26 variants: 158 bytes, 159 in ICU's form
  for (char c = 'a'; c <= 'z'; ++c) too_long += std::string("-va") + c + "aa";
  const std::string beyond_icu = "contains invalid locale \"" + too_long +
                                 "\": longer than ICU can hold (more than 156 bytes in ICU's form)";
  struct Row {
    std::vector<PackageSpec> packages;
    std::vector<CatalogSpec> catalogs;
    std::string message;
  };
  const Row rows[] = {
      {{{"lib", "en-u-nu-true", {}}},
       LIB_CATALOGS,
       "package lib source_locale contains invalid locale \"en-u-nu-true\": canonical form \"en-u-nu\" names no "
       "numbering system"},
      {LIB_PACKAGES,
       {LIB_CATALOGS[0], spec("lib/x.ftl", "lib", "EN-U-NU-TRUE", "-brand = Nuvra X\n")},
       "catalog lib/x.ftl locale contains invalid locale \"EN-U-NU-TRUE\": canonical form \"en-u-nu\" names no "
       "numbering system"},
      {{{"lib", too_long, {}}}, LIB_CATALOGS, "package lib source_locale " + beyond_icu},
      {LIB_PACKAGES,
       {LIB_CATALOGS[0], spec("lib/x.ftl", "lib", too_long, "-brand = Nuvra X\n")},
       "catalog lib/x.ftl locale " + beyond_icu},
  };
  for (const Row& row : rows) {
    const CompileRequest package = request(row.packages, row.catalogs);
    CatalogCache cache;
    auto built = compile_link_unit(cache, package);
    ASSERT_FALSE(built.ok()) << row.message;
    EXPECT_EQ(built.error(), make_i18n_error("I18N_LOCALE_INVALID", row.message));
    CompileRequest linked = request({{"app", "en", {}}}, {});
    linked.link_units = {{unit_of_analysed_catalogs(package), "vendor", 0}};
    EXPECT_EQ(outcome(std::move(linked)),
              i18n_error_diagnostic_json(make_i18n_error("I18N_LOCALE_INVALID", row.message)));
  }
}

TEST(LinkUnits, CallRangesOnLayout) {
  const std::string source = "m = { NUMBER($n, style: \"x\") } { NUMBER() } { -t(\"a\", 1) } { F($v) }\n";
  const std::string layout = build_diagnostic_layout(source);
  fluent::Resource parsed = fluent::parse(source);
  ASSERT_TRUE(parsed.errors.empty());
  const auto& elements = parsed.entries[0].value.elements;
  const struct {
    size_t element;
    std::string authored;  // the range's text in the source
    std::string linked;
  } rows[] = {
      {0, "NUMBER($n, style: \"x\")", "NUMBER($n, style: \"x\""},
      {2, "NUMBER()", "NUMBER"},
      {4, "-t(\"a\", 1)", "-t(\"a\", 1"},
      {6, "F($v)", "F($v"},
  };
  for (const auto& row : rows) {
    const fluent::Expression& e = *elements[row.element].expression;
    auto authored = inline_source_range(e, source);
    auto linked = inline_source_range(e, layout, CallEnd::LastArgument);
    ASSERT_TRUE(authored.ok() && linked.ok()) << row.authored;
    EXPECT_EQ(source.substr(authored->start, authored->end - authored->start), row.authored);
    EXPECT_EQ(source.substr(linked->start, linked->end - linked->start), row.linked);
    EXPECT_FALSE(inline_source_range(e, layout).ok()) << "no parenthesis in a layout";
    CheckedCatalog catalog;
    catalog.text = layout;
    catalog.linked = true;
    EXPECT_EQ(catalog_expression_range(e, catalog).value(), *linked);
    catalog.text = source;
    catalog.linked = false;
    EXPECT_EQ(catalog_expression_range(e, catalog).value(), *authored);
  }
}

}  // namespace
}  // namespace nuvra::i18n
