// Pattern compilation: the compiled text of each construct, its operations, the refusals
// with their positions, and compiled text that parses back to the authored pattern.
#include <gtest/gtest.h>

#include "compiler_test_catalogs.h"
#include "fluent/bundle.h"
#include "i18n/compiler/pattern_compiler.h"
#include "i18n_error_printer.h"
#include "util/sha256.h"

namespace nuvra::i18n {
namespace {

// Every output of the one catalog, selected from it.
LocaleGraph whole_catalog_graph(const fluent::Resource& resource) {
  // Every message value and attribute is listed as an output taken from catalog index 0, so any
  // public reference in the source resolves. Terms are skipped.
  LocaleGraph graph{"en", {}, {}};
  for (const fluent::Entry& entry : resource.entries) {
    if (entry.kind != fluent::EntryKind::Message) continue;
    const std::string id(entry.id.name.text);
    // A message with only attributes gets no value output.
    if (entry.has_value) graph.outputs.emplace(PublicOutput{id, std::nullopt}, 0);
    for (const fluent::Attribute& attribute : entry.attributes)
      graph.outputs.emplace(PublicOutput{id, std::string(attribute.id.name.text)}, 0);
  }
  return graph;
}

// A catalog straight from the parser: the compiler's own refusals are reached even where
// the analysis would have refused the source first.
CheckedCatalog parsed_catalog(const std::string& source) {
  // Skips analyze_catalog, so sources the analysis would reject, such as undeclared variables or
  // bidi characters, still reach compile_message_outputs.
  auto parsed = std::make_shared<ParsedCatalog>();
  parsed->source = std::make_shared<const std::string>(source);
  parsed->resource = fluent::parse(*parsed->source);
  CheckedCatalog catalog;
  catalog.path = "app/en.ftl";
  catalog.package = "app";
  catalog.layer = "base";
  catalog.locale = "en";
  catalog.text = source;
  catalog.parsed = std::move(parsed);
  return catalog;
}

// The catalogs are returned with the fragment so tests can compute internal IDs from the same
// catalog the compile used.
struct Compiled {
  std::vector<CheckedCatalog> catalogs;
  I18nResult<CompiledFragment> fragment;
};

// Compiles the value of the first message of `source` with `contract`.
Compiled compile_first(const std::string& source, const TextMap<std::string>& contract) {
  std::vector<CheckedCatalog> catalogs{parsed_catalog(source)};
  // The first entry of each source is the message under test. Only its value is compiled, with
  // catalog index 0 and the contract given as the declared types.
  const fluent::Entry& entry = catalogs[0].parsed->resource.entries[0];
  const PublicOutput output{std::string(entry.id.name.text), std::nullopt};
  const LocaleGraph graph = whole_catalog_graph(catalogs[0].parsed->resource);
  auto fragment = compile_message_outputs(entry.value, PatternContext{output, 0, graph, catalogs, contract});
  return {std::move(catalogs), std::move(fragment)};
}

std::string hash_of(std::string_view text) { return sha256_hex(text); }

TEST(PatternCompiler, EmailsExample) {
  const std::string source =
      "emails = { $count ->\n"
      "    [0] No mail\n"
      "    [one] One mail\n"
      "   *[other] { NUMBER($count, profile: \"plain\") } mails\n"
      "}\n";
  // The contract is passed directly, so no @param comment is needed, unlike EMAILS in the outputs
  // test.
  auto compiled = compile_first(source, {{"count", "int"}});
  ASSERT_TRUE(compiled.fragment.ok()) << compiled.fragment.error().message;
  const std::string h = hash_of("0");
  const std::string call = "NUVRA_PLURAL($count, exact: \"0:exact-" + h + "\")";
  const std::string number = "NUMBER($count, profile: \"plain\")";
  // The fragment has no ID prefix and no trailing newline. The outputs test adds both to make the
  // bundle line.
  const std::string expected = "{ " + call + " ->\n    [exact-" + h + "] No mail\n    [one] One mail\n    *[other] { " +
                               number + " } mails\n }";
  EXPECT_EQ(compiled.fragment->text, expected);
  const uint32_t number_at = static_cast<uint32_t>(expected.find(number));
  const uint32_t authored_number = static_cast<uint32_t>(source.find("NUMBER"));
  // The plural selector maps authored bytes 11 to 17 ("$count" after "emails = { ") to the call
  // right after the generated "{ ". NUMBER keeps its text, so both of its ranges have the same
  // length.
  EXPECT_EQ(compiled.fragment->operations,
            (std::vector<SourceMapOperation>{
                {"0", "plural-selector", 11, 17, 2, static_cast<uint32_t>(2 + call.size())},
                {"plain", "number", authored_number, static_cast<uint32_t>(authored_number + number.size()), number_at,
                 static_cast<uint32_t>(number_at + number.size())}}));
}

TEST(PatternCompiler, CompiledTexts) {
  struct Row {
    std::string source;
    TextMap<std::string> contract;
    // An empty text skips the text check, for rows whose references compile to hashed IDs.
    std::string text;                       // "@" stands for the exact key of the row's `exact`
    std::vector<std::string> kinds_details;  // "kind detail" per operation, "-" for none
    std::string exact = "";
  };
  // Both str and scalar compile to NUVRA_TEXT, and Slot to SLOT. A string selector stays as
  // authored with no operation. An ordinal NUMBER selector becomes NUVRA_PLURAL in ordinal mode.
  // [1.50] on a Decimal is canonicalised to 1.5.
  const Row rows[] = {
      {"m = Hello, { $name }!\n", {{"name", "str"}}, "Hello, { NUVRA_TEXT($name) }!", {"scalar name"}},
      {"m = { $name }\n", {{"name", "scalar"}}, "{ NUVRA_TEXT($name) }", {"scalar name"}},
      {"m = { $link }\n", {{"link", "Slot"}}, "{ SLOT($link) }", {"slot link"}},
      // Literals keep their escapes and digits as written.
      {"m = { \"a\\\"b\" } { 007 }\n", {}, "{ \"a\\\"b\" } { 007 }", {}},
      {"m = { { $v } }\n", {{"v", "str"}}, "{ { NUVRA_TEXT($v) } }", {"scalar v"}},
      {"m = { menu.title } { menu }\nmenu = M\n  .title = T\n", {}, "", {"public-reference menu.title",
                                                                         "public-reference menu"}},
      {"m = { -brand }\n-brand = B\n", {}, "", {"private-term -brand"}},
      {"m = { $v ->\n  [male] he\n *[other] they\n}\n", {{"v", "str"}},
       "{ $v ->\n    [male] he\n    *[other] they\n }", {}},
      {"m = { NUMBER($n, type: \"ordinal\") ->\n [one] st\n *[other] th\n}\n", {{"n", "int"}},
       "{ NUVRA_PLURAL($n, mode: \"ordinal\") ->\n    [one] st\n    *[other] th\n }", {"ordinal-selector -"}},
      {"m = { $n ->\n [1.50] a\n *[other] b\n}\n", {{"n", "Decimal"}},
       "{ NUVRA_PLURAL($n, exact: \"1.5:@\") ->\n    [@] a\n    *[other] b\n }", {"plural-selector 1.5"}, "1.5"},
      // Multi-line text starts on a new line, every line indented; inside a variant by 8.
      {"m =\n    one\n      two\n", {}, "\n    one\n      two", {}},
      {"m = one\n  two\n", {}, "\n    one\n    two", {}},
      {"m = { $v ->\n   *[a] x\n      y\n}\n", {{"v", "str"}}, "{ $v ->\n    *[a] \n        x\n        y\n }", {}},
      // A first line that would read as a variant key stays inline.
      {"m = [x] one\n  two\n", {}, "[x] one\n    two", {}},
  };
  for (const Row& row : rows) {
    auto compiled = compile_first(row.source, row.contract);
    ASSERT_TRUE(compiled.fragment.ok()) << row.source << compiled.fragment.error().message;
    if (!row.text.empty()) {
      std::string text = row.text;
      const std::string key = "exact-" + hash_of(row.exact);
      // Each "@" is replaced by the hashed key, and the search resumes after the inserted key.
      for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + key.size()))
        text.replace(at, 1, key);
      EXPECT_EQ(compiled.fragment->text, text) << row.source;
    }
    std::vector<std::string> got;
    for (const SourceMapOperation& op : compiled.fragment->operations) {
      got.push_back(std::string(op.kind) + " " + op.detail.value_or("-"));
      // The generated range covers exactly the rewritten call or reference.
      const std::string_view generated =
          std::string_view(compiled.fragment->text).substr(op.generated_start, op.generated_end - op.generated_start);
      // A scalar operation's detail is the variable name, and its range is exactly the NUVRA_TEXT
      // call.
      if (op.kind == "scalar") {
        EXPECT_EQ(generated, "NUVRA_TEXT($" + *op.detail + ")");
      }
      if (op.kind == "public-reference" || op.kind == "private-term") {
        // References are checked only by prefix, since the rest of the ID is a hash.
        EXPECT_TRUE(generated.starts_with("nuvra-"));
      }
    }
    EXPECT_EQ(got, row.kinds_details) << row.source;
  }
}

TEST(PatternCompiler, ReferencesUseInternalIds) {
  auto compiled = compile_first("m = { menu.title }{ -brand }\nmenu = M\n  .title = T\n-brand = B\n", {});
  ASSERT_TRUE(compiled.fragment.ok());
  const CheckedCatalog& catalog = compiled.catalogs[0];
  const std::string title = internal_message_id("en", {"menu", "title"}, catalog);
  const std::string brand = internal_term_id("en", "brand", catalog);
  EXPECT_EQ(compiled.fragment->text, "{ " + title + " }{ " + brand + " }");
  // "nuvra-" plus 20 hex characters makes 26. "nuvra-term-" plus 20 makes 31.
  EXPECT_EQ(title.size(), 26u);
  EXPECT_EQ(brand.size(), 31u);
  // The hashed input is NUL-separated fields: version tag, locale, output with its attribute
  // joined by ".", package, layer and path. The explicit length 36 keeps the embedded NULs, which
  // the plain C-string constructor would stop at.
  EXPECT_EQ(title, "nuvra-" + sha256_hex(std::string("v1\0en\0menu.title\0app\0base\0app/en.ftl", 36)).substr(0, 20));
  EXPECT_EQ(brand, "nuvra-term-" + sha256_hex(std::string("v1-term\0en\0brand\0app\0base\0app/en.ftl", 36)).substr(0, 20));
  // Every identifying input changes the ID.
  CheckedCatalog other = catalog;
  // Each pass appends "x" to one of path, layer or package on a fresh copy, so only that field
  // differs.
  for (std::string CheckedCatalog::*field : {&CheckedCatalog::path, &CheckedCatalog::layer, &CheckedCatalog::package}) {
    other = catalog;
    other.*field += "x";
    EXPECT_NE(internal_message_id("en", {"menu", "title"}, other), title);
  }
  // The locale argument also feeds the ID.
  EXPECT_NE(internal_message_id("de", {"menu", "title"}, catalog), title);
}

TEST(PatternCompiler, Refusals) {
  struct Row {
    std::string source;
    TextMap<std::string> contract;
    std::string code;
    std::string message;
    std::string at;  // the authored text the error points at; empty: a plain error
  };
  // The two bidi rows put the control character raw in the text, then escaped in a string literal.
  // Type is checked before profile: NUMBER on a str fails on type, not on the missing profile.
  // With an empty contract, the two-variable ordinal selector fails on arity.
  const Row rows[] = {
      {"m = a\xE2\x80\x8F" "b\n", {}, "I18N_BIDI_CONTROL_CATALOG",
       "decoded catalog text contains a prohibited bidi-control character", "a\xE2\x80\x8F" "b"},
      {"m = { \"\\u200F\" }\n", {}, "I18N_BIDI_CONTROL_CATALOG",
       "decoded Fluent string contains a prohibited bidi-control character", "\"\\u200F\""},
      {"m = { $x }\n", {}, "I18N_INTERNAL_CONTRACT", "no source type for $x", ""},
      {"m = { $n }\n", {{"n", "int"}}, "I18N_FORMAT_REQUIRED", "$n has type int and must use NUMBER or DATETIME", "$n"},
      {"m = { FOO($n) }\n", {{"n", "int"}}, "I18N_FUNCTION_UNSUPPORTED", "authored function FOO is not supported",
       "FOO($n)"},
      {"m = { NUMBER($n, $n) }\n", {{"n", "str"}}, "I18N_FORMAT_OPERAND", "NUMBER requires exactly one variable operand",
       "NUMBER($n, $n)"},
      {"m = { NUMBER(1) }\n", {}, "I18N_FORMAT_OPERAND", "NUMBER requires exactly one variable operand", "NUMBER(1)"},
      {"m = { NUMBER($n) }\n", {{"n", "str"}}, "I18N_FORMAT_TYPE", "NUMBER cannot format $n with type Some(\"str\")",
       "NUMBER($n)"},
      {"m = { NUMBER($n) }\n", {}, "I18N_FORMAT_TYPE", "NUMBER cannot format $n with type None", "NUMBER($n)"},
      {"m = { DATETIME($n, profile: \"a\") }\n", {{"n", "int"}}, "I18N_FORMAT_TYPE",
       "DATETIME cannot format $n with type Some(\"int\")", "DATETIME($n, profile: \"a\")"},
      {"m = { NUMBER($n) }\n", {{"n", "int"}}, "I18N_FORMAT_PROFILE",
       "NUMBER requires one literal profile and no other options", "NUMBER($n)"},
      {"m = { NUMBER($n, style: \"a\") }\n", {{"n", "int"}}, "I18N_FORMAT_PROFILE", "NUMBER requires a literal profile",
       "NUMBER($n, style: \"a\")"},
      {"m = { NUMBER($n, profile: 1) }\n", {{"n", "int"}}, "I18N_FORMAT_PROFILE", "NUMBER profile must be a string literal",
       "NUMBER($n, profile: 1)"},
      {"m = { NUMBER($n, profile: \"a b\") }\n", {{"n", "int"}}, "I18N_FORMAT_PROFILE", "invalid formatter profile a b",
       "NUMBER($n, profile: \"a b\")"},
      {"m = { NUMBER($n, profile: \"\") }\n", {{"n", "int"}}, "I18N_FORMAT_PROFILE", "invalid formatter profile ",
       "NUMBER($n, profile: \"\")"},
      {"m = { -t(x: 1) }\n-t = T\n", {}, "I18N_PHASE0_SUBSET_EXPRESSION",
       "term attributes and term arguments are outside this compiler slice", "-t(x: 1)"},
      {"m = { nothing }\n", {}, "I18N_INTERNAL_GRAPH", "linked graph omitted public reference nothing", ""},
      // Duplicate identifier keys are refused before the selector's type is looked at.
      {"m = { $v ->\n [one] a\n [one] b\n *[other] c\n}\n", {}, "I18N_SELECTOR_VARIANT_DUPLICATE",
       "selector variant one is declared more than once", "one] b"},
      {"m = { NUMBER($a, $b) ->\n *[other] c\n}\n", {}, "I18N_ORDINAL_SELECTOR",
       "ordinal selector requires exactly one variable", "NUMBER($a, $b)"},
      {"m = { NUMBER($n) ->\n *[other] c\n}\n", {{"n", "int"}}, "I18N_SELECTOR_UNSUPPORTED",
       "NUMBER selector must use the literal option type: \"ordinal\"", "NUMBER($n)"},
      {"m = { \"x\" ->\n *[other] c\n}\n", {}, "I18N_SELECTOR_UNSUPPORTED",
       "selector must be a numeric variable or NUMBER($value, type: \"ordinal\")", "\"x\""},
      {"m = { NUMBER($v, type: \"ordinal\") ->\n *[other] c\n}\n", {{"v", "str"}}, "I18N_SELECTOR_TYPE",
       "selector $v must have type int or Decimal", "NUMBER($v, type: \"ordinal\")"},
      {"m = { $v ->\n *[other] c\n}\n", {{"v", "scalar"}}, "I18N_SELECTOR_TYPE", "selector $v must have type int or Decimal",
       "$v"},
      {"m = { $v ->\n [1] a\n *[other] c\n}\n", {{"v", "str"}}, "I18N_STRING_SELECTOR_NUMBER_VARIANT",
       "string selector $v cannot use numeric variants", "$v"},
      {"m = { $n ->\n [01] a\n *[other] c\n}\n", {{"n", "int"}}, "I18N_EXACT_SELECTOR_VALUE",
       "exact selector value 01 is not canonical numeric input", "01"},
      {"m = { $n ->\n [1] a\n [1.0] b\n *[other] c\n}\n", {{"n", "int"}}, "I18N_EXACT_SELECTOR_DUPLICATE",
       "exact selector value 1 is declared more than once", "1.0"},
      {"m = { $n ->\n [lots] a\n *[other] c\n}\n", {{"n", "int"}}, "I18N_SELECTOR_VARIANT",
       "unsupported plural category lots", "lots"},
  };
  for (const Row& row : rows) {
    auto compiled = compile_first(row.source, row.contract);
    ASSERT_FALSE(compiled.fragment.ok()) << row.source;
    const I18nError& error = compiled.fragment.error();
    EXPECT_EQ(error.code, row.code) << row.source;
    EXPECT_EQ(error.message, row.message) << row.source;
    // Rows with no authored target expect an error carrying no path or position at all.
    if (row.at.empty()) {
      EXPECT_EQ(error, make_i18n_error(row.code, row.message)) << row.source;
      continue;
    }
    // Each target's first occurrence in the source is where the error must point.
    const auto start = static_cast<uint32_t>(row.source.find(row.at));
    // A key's range is the key alone (the row names what follows it to find the right one).
    const uint32_t length = row.at == "one] b" ? 3 : static_cast<uint32_t>(row.at.size());
    // The duplicate key row looks for the second "one] b", the later declaration, and covers only
    // the three bytes of the key.
    const uint32_t at = row.at == "one] b" ? static_cast<uint32_t>(row.source.rfind("one] b")) : start;
    // Converts the byte offset to line and column, so the expected error carries path, range,
    // position and message ID "m".
    const LineColumn position = catalog_line_column(row.source, at);
    EXPECT_EQ(error, error_at(row.code, row.message, "app/en.ftl", at, at + length, position.line, position.column, "m"))
        << row.source;
  }
}

}  // namespace
}  // namespace nuvra::i18n
