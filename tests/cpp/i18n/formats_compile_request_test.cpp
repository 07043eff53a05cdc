// Compile request reader: defaults, array forms, ranges, enumeration forms, empty names and
// refusals with their exact texts; meaning (locales, duplicates, versions) is left to the
// compiler.
#include <gtest/gtest.h>

#include <string>

#include "i18n/formats/compile_request.h"

namespace nuvra::i18n {
namespace {

// PREFIX leaves the catalogs array open, so each row appends one catalog and then `]}` to close
// the array and the request. The columns in refusal texts count from the first byte of this
// prefix.
const std::string PREFIX = R"({"schema_version":1,"active_locales":[],"packages":[],"catalogs":[)";
// CATALOG_HEAD opens a catalog object with path, package and layer already set and ends on a
// comma, so a test appends only the fields it is probing.
const std::string CATALOG_HEAD = R"({"path":"a.ftl","package":"app","layer":"base",)";

// Reducing each parse to "ok" or the full display text lets a table compare whole messages,
// including the line and column where reading stopped.
std::string outcome(std::string_view text) {
  auto request = parse_compile_request(text);
  return request ? std::string("ok") : request.error().display();
}

// A failed parse records the input and the error text, then returns a default CompileRequest so
// the caller's later expectations still run instead of touching an absent value.
CompileRequest parse_ok(std::string_view text) {
  auto request = parse_compile_request(text);
  EXPECT_TRUE(request.ok()) << text << ": " << (request ? "" : request.error().display());
  return request ? std::move(request).value() : CompileRequest{};
}

// Object and array forms are mixed here: the second package and second catalog are arrays. The
// catalog package "nowhere" matches no listed package, and the link unit's artifact text is not
// JSON, yet both are accepted because only shape is checked.
TEST(CompileRequest, ReadsAFullRequest) {
  CompileRequest request = parse_ok(R"({
    "schema_version": 1,
    "active_locales": ["en", "de", "en"],
    "fallbacks": {"de": ["en"], "at": ["x"], "de": ["fr", "en"]},
    "packages": [{"name": "app", "source_locale": "en", "exports": ["hello"]}, ["lib", "de"]],
    "catalogs": [
      {"path": "app/en.ftl", "package": "app", "layer": "base", "precedence": -2147483648,
       "locale": "en", "source": "hello = Hi\n", "missing_param_type": {"error": null}},
      ["lib/de.ftl", "nowhere", "base", 2147483647, "de", "x = y"]
    ],
    "link_units": [{"artifact_json": "not json {", "layer": "vendor", "precedence": -1}],
    "formats": {"list": {"l": {"kind": "or", "length": "wide"}}}
  })");
  EXPECT_EQ(request.schema_version, 1u);
  // Locales keep their written order and repeats, so "en" appears twice among three entries.
  EXPECT_EQ(request.active_locales, (std::vector<std::string>{"en", "de", "en"}));
  // Keys ordered by bytes; a repeated key keeps its later list.
  ASSERT_EQ(request.fallbacks.size(), 2u);
  // "at" comes before "de" in byte order, so it is first even though "de" was written first.
  EXPECT_EQ(request.fallbacks.begin()->first, "at");
  EXPECT_EQ(request.fallbacks.at("de"), (std::vector<std::string>{"fr", "en"}));
  ASSERT_EQ(request.packages.size(), 2u);
  EXPECT_EQ(request.packages[0].exports, std::vector<std::string>{"hello"});
  EXPECT_EQ(request.packages[1], (PackageSpec{"lib", "de", {}}));
  ASSERT_EQ(request.catalogs.size(), 2u);
  // The extremes INT32_MIN and INT32_MAX read exactly, so precedence spans the whole i32 range;
  // 2147483648 is refused in the table below.
  EXPECT_EQ(request.catalogs[0].precedence, INT32_MIN);
  EXPECT_EQ(request.catalogs[0].source, "hello = Hi\n");
  // The object form {"error": null} selects Error, while the six-element array catalog leaves the
  // policy out and gets Warning.
  EXPECT_EQ(request.catalogs[0].missing_param_type, MissingParamTypePolicy::Error);
  EXPECT_EQ(request.catalogs[1].precedence, INT32_MAX);
  EXPECT_EQ(request.catalogs[1].missing_param_type, MissingParamTypePolicy::Warning);
  ASSERT_EQ(request.link_units.size(), 1u);
  // A link unit keeps its artifact text byte for byte and may have a negative precedence.
  EXPECT_EQ(request.link_units[0], (LinkUnitInput{"not json {", "vendor", -1}));
  EXPECT_EQ(request.formats.list.size(), 1u);
}

TEST(CompileRequest, DefaultsAndArrayForms) {
  // Only schema_version, active_locales, packages and catalogs are required, and fallbacks,
  // link_units and formats default to empty.
  CompileRequest minimal = parse_ok(R"({"schema_version":2,"active_locales":[],"packages":[],"catalogs":[]})");
  EXPECT_EQ(minimal.schema_version, 2u);
  EXPECT_TRUE(minimal.fallbacks.empty());
  EXPECT_TRUE(minimal.link_units.empty());
  EXPECT_EQ(minimal.formats, FormatRegistrySpec{});
  // In the array form, fields go by position in declared order: schema_version, active_locales,
  // fallbacks, packages, catalogs. Here the two trailing defaulted fields are left off, while four
  // elements are refused in the table below.
  EXPECT_EQ(parse_ok("[2,[],{},[],[]]"), minimal);
  // 4294967295 is the top of u32, and 4294967296 is refused below.
  EXPECT_EQ(parse_ok(R"({"schema_version":4294967295,"active_locales":[],"packages":[],"catalogs":[]})").schema_version,
            UINT32_MAX);
  // Six elements omit only the seventh field, missing_param_type, which then defaults to Warning;
  // five elements are refused.
  CatalogSpec catalog = parse_ok(PREFIX + R"(["a.ftl","app","base",0,"en",""]]})").catalogs.at(0);
  EXPECT_EQ(catalog.missing_param_type, MissingParamTypePolicy::Warning);
  // Variant names are lowercase strings; the capitalised "Warning" is refused in the table below.
  EXPECT_EQ(parse_ok(PREFIX + CATALOG_HEAD + R"("precedence":-1,"locale":"en","source":"","missing_param_type":"ignore"}]})")
                .catalogs.at(0)
                .precedence,
            -1);
}

// Each row pairs an input with the exact display text. Positions are 1-based, for example `{}`
// stops at column 2, its closing brace, and `null` at column 4, its last letter.
TEST(CompileRequest, Refusals) {
  struct Row {
    std::string text;
    std::string expected;
  } rows[] = {
      {"{}", "missing field `schema_version` at line 1 column 2"},
      {"null", "invalid type: null, expected struct CompileRequest at line 1 column 4"},
      {R"({"schema_version":1,"active_locales":[],"packages":[],"catalogs":[]} x)", "trailing characters at line 1 column 70"},
      {PREFIX + CATALOG_HEAD + R"("precedence":0,"locale":"en","source":"","missing_param_type":"Warning"}]})",
       "unknown variant `Warning`, expected one of `ignore`, `warning`, `error` at line 1 column 184"},
      {PREFIX + CATALOG_HEAD + R"("precedence":0,"locale":"en","source":"","missing_param_type":{"error":null,"warning":null}}]})",
       "expected value at line 1 column 188"},
      {PREFIX + CATALOG_HEAD + R"("precedence":0,"locale":"en","source":"","missing_param_type":null}]})",
       "expected value at line 1 column 176"},
      {PREFIX + CATALOG_HEAD + R"("precedence":2147483648}]})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 136"},
      {PREFIX + CATALOG_HEAD + R"("precedence":1.5}]})", "invalid type: floating point `1.5`, expected i32 at line 1 column 129"},
      {PREFIX + R"(["a.ftl","app","base",0,"en"]]})",
       "invalid length 5, expected struct CatalogSpec with 7 elements at line 1 column 95"},
      {R"({"schema_version":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 20"},
      {R"({"schema_version":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {R"({"schema_version":1,"active_locales":[],"packages":[{"name":"app","source_locale":"en","exports":null}]})",
       "invalid type: null, expected a sequence at line 1 column 101"},
      {R"({"schema_version":1,"active_locales":[],"packages":[],"catalogs":[],"formats":null})",
       "invalid type: null, expected struct FormatRegistrySpec at line 1 column 82"},
      {R"({"schema_version":1,"active_locales":[],"packages":[],"catalogs":[],"catalogs":[]})",
       "duplicate field `catalogs` at line 1 column 78"},
      {R"({"schema_version":1,"catalog":[]})",
       "unknown field `catalog`, expected one of `schema_version`, `active_locales`, `fallbacks`, `packages`, "
       "`catalogs`, `link_units`, `formats` at line 1 column 29"},
      {"[1,[],{},[]]", "invalid length 4, expected struct CompileRequest with 7 elements at line 1 column 12"},
      {R"({"schema_version":1,"active_locales":[],"packages":[],"catalogs":[],"link_units":[{"artifact_json":"{","x":1}]})",
       "unknown field `x`, expected one of `artifact_json`, `layer`, `precedence` at line 1 column 106"},
      {R"({"schema_version":1,"active_locales":[],"packages":[],"catalogs":[],"link_units":[["{","base"]]})",
       "invalid length 2, expected struct LinkUnitInput with 3 elements at line 1 column 94"},
      {R"({"schema_version":1,"active_locales":[],"packages":[["app"]],"catalogs":[]})",
       "invalid length 1, expected struct PackageSpec with 3 elements at line 1 column 59"},
      // Names a compiled output records as its owner and source may not be empty.
      {PREFIX + R"({"path":"","package":"app","layer":"base","precedence":0,"locale":"en","source":""}]})",
       "invalid value: string \"\", expected a non-empty string for field `path` at line 1 column 76"},
      {PREFIX + R"({"path":"a.ftl","package":"app","layer":"","precedence":0,"locale":"en","source":""}]})",
       "invalid value: string \"\", expected a non-empty string for field `layer` at line 1 column 108"},
      {PREFIX + R"(["a.ftl","","",0,"en",""]]})",
       "invalid value: string \"\", expected a non-empty string for field `layer` at line 1 column 80"},
      {R"({"schema_version":1,"active_locales":[],"packages":[{"name":"","source_locale":"en"}],"catalogs":[]})",
       "invalid value: string \"\", expected a non-empty string for field `name` at line 1 column 62"},
      {R"({"schema_version":1,"active_locales":[],"packages":[],"catalogs":[],"link_units":[["{","",0]]})",
       "invalid value: string \"\", expected a non-empty string for field `layer` at line 1 column 89"},
      {R"({"schema_version":1,"active_locales":[null],"packages":[],"catalogs":[]})",
       "invalid type: null, expected a string at line 1 column 42"},
      {R"({"schema_version":1,"active_locales":[],"fallbacks":{"de":"en"},"packages":[],"catalogs":[]})",
       "invalid type: string \"en\", expected a sequence at line 1 column 62"},
  };
  // The row text is streamed with a failure so a mismatching row can be located.
  for (const Row& row : rows) EXPECT_EQ(outcome(row.text), row.expected) << row.text;
}

// The cache key is built from package, layer, precedence, locale and path, not from source or
// missing_param_type, so this source text and the Error policy leave no trace in it.
TEST(CompileRequest, CatalogCacheKey) {
  CatalogSpec catalog{"app/en.ftl", "app", "base", -3, "en", "source is not part of it",
                      MissingParamTypePolicy::Error};
  // The expected key is "v1", package, layer, decimal precedence, locale and path, joined by NUL
  // bytes. Its length is 2+1+3+1+4+1+2+1+2+1+10 = 28, and it is passed explicitly because the
  // literal contains NULs.
  EXPECT_EQ(catalog_cache_key(catalog), std::string("v1\0app\0base\0-3\0en\0app/en.ftl", 28));
  CatalogSpec example{"a.ftl", "app", "base", -2, "en-US", "", MissingParamTypePolicy::Warning};
  // Here the length is 2+1+3+1+4+1+2+1+5+1+5 = 26, with a negative precedence written as "-2" and
  // a longer locale.
  EXPECT_EQ(catalog_cache_key(example), std::string("v1\0app\0base\0-2\0en-US\0a.ftl", 26));
  // The NUL separators keep package "a" + layer "bc" apart from "ab" + "c".
  CatalogSpec a{"p", "a", "bc", 0, "en", "", MissingParamTypePolicy::Warning};
  CatalogSpec b{"p", "ab", "c", 0, "en", "", MissingParamTypePolicy::Warning};
  // Keys compare bytewise: "v1\0a\0bc…" and "v1\0ab\0c…" first differ where a NUL (0) meets 'b',
  // so a sorts first.
  EXPECT_LT(catalog_cache_key(a), catalog_cache_key(b));
  EXPECT_NE(catalog_cache_key(a), catalog_cache_key(b));
}

}  // namespace
}  // namespace nuvra::i18n
