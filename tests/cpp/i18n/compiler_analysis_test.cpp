// Catalog analysis: the errors of one source with their exact positions (columns in
// characters, CR LF, astral characters), related locations, the definition lookup of
// message-level errors, the pattern walks and the source items.
#include <gtest/gtest.h>

#include "i18n/compiler/catalog_analysis.h"
#include "i18n_error_printer.h"
#include "util/sha256.h"

namespace nuvra::i18n {
namespace {

// Parses a catalog that the test expects to be valid and packs its path, text and tree into a
// CheckedCatalog, for tests that need a tree to query.
CheckedCatalog checked(std::string path, std::string source) {
  auto parsed = analyze_catalog(path, source);
  EXPECT_TRUE(parsed.ok()) << source;
  CheckedCatalog c;
  c.path = std::move(path);
  c.text = std::move(source);
  // ASSERT_* cannot be used in a function that returns a value, so a failed parse is recorded by
  // the EXPECT above and then stops the run here instead of reading value() from an error.
  if (!parsed) std::abort();
  c.parsed = parsed.value();
  return c;
}

TEST(CatalogLineColumn, CountsLinesAtLfAndColumnsInCharacters) {
  struct Row {
    std::string text;
    uint32_t offset;
    LineColumn expected;
  };
  // Columns count code points, not bytes. In "é=x" the '=' is at byte 2 but column 2. The
  // four-byte emoji moves 'x' at byte 4 only to column 2. An offset past the end (99 in a text of
  // four bytes and three characters) gives the end, column 4. Only LF starts a new line.
  const Row rows[] = {
      {"a\r\nb", 3, {2, 1}},
      {"a\r\nb", 2, {1, 3}},  // the LF itself ends line 1, after the CR
      {"a\rb", 2, {1, 3}},    // CR alone is no break
      {"\xC3\xA9=x", 2, {1, 2}},
      {"\xC3\xA9=x", 99, {1, 4}},  // past the end: the end
      {"\xF0\x9F\x98\x80x", 4, {1, 2}},
      {"", 0, {1, 1}},
      {"a\n\nb", 3, {3, 1}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(catalog_line_column(row.text, row.offset), row.expected) << row.text;
    // The catalog's position table gives the same positions.
    CheckedCatalog catalog;
    // The text is set as well as the table, since catalog_position is given the whole catalog.
    catalog.text = row.text;
    catalog.positions = catalog_text_positions(row.text);
    EXPECT_EQ(catalog_position(catalog, row.offset), row.expected) << row.text;
  }
}

struct ErrorRow {
  std::string source;
  I18nError expected;
};

// Builds the full expected error under the path the rows below are analysed with. A row then fails
// on any field that differs: code, message, byte range, line, column, message id or related
// locations.
I18nError positioned(std::string code, std::string message, uint32_t start, uint32_t end, uint32_t line,
                     uint32_t column, std::optional<std::string> id = std::nullopt,
                     std::vector<RelatedLocation> related = {}) {
  I18nError e = make_i18n_error(std::move(code), std::move(message));
  e.path = "app/en.ftl";
  e.start = start;
  e.end = end;
  e.line = line;
  e.column = column;
  e.message_id = std::move(id);
  e.related = std::move(related);
  return e;
}

RelatedLocation previous(uint32_t start, uint32_t end, uint32_t line, uint32_t column) {
  return {"previous definition is here", "app/en.ftl", start, end, line, column};
}

TEST(AnalyzeCatalog, ErrorsAndPositions) {
  const std::string bidi_raw = "authored catalog contains a prohibited bidi-control character";
  const std::string bidi_decoded = "decoded Fluent string contains a prohibited bidi-control character";
  const ErrorRow rows[] = {
      // A control in a comment is found before the syntax error above it.
      {"a = {\n# note \xE2\x80\xAE\n", positioned("I18N_BIDI_CONTROL_CATALOG", bidi_raw, 13, 16, 2, 8)},
      {"a = x\xD8\x9C\n", positioned("I18N_BIDI_CONTROL_CATALOG", bidi_raw, 5, 7, 1, 6)},
      // The third definition is never reached; the related location is the first.
      {"a = 1\nb = 2\na = 3\na = 4\n",
       positioned("I18N_DUPLICATE_MESSAGE", "message a is defined twice", 12, 13, 3, 1, "a", {previous(0, 1, 1, 1)})},
      {"-brand = X\n-brand = Y\n",
       positioned("I18N_DUPLICATE_TERM", "term -brand is defined twice", 12, 17, 2, 2, "-brand",
                  {previous(1, 6, 1, 2)})},
      // Decoded strings: the literal with its quotes, columns in characters.
      {"a = \xF0\x9F\x98\x80 { \"\\u202E\" }\n", positioned("I18N_BIDI_CONTROL_CATALOG", bidi_decoded, 11, 19, 1, 9, "a")},
      {"x = 1\r\na = { \"\\\\u2066\" }\n", positioned("I18N_BIDI_CONTROL_CATALOG", bidi_decoded, 13, 22, 2, 7, "a")},
      {"-t = T\n    .attr = { NUMBER(1, style: \"\\U00200F\") }\n",
       positioned("I18N_BIDI_CONTROL_CATALOG", bidi_decoded, 38, 48, 2, 32, "-t")},
      {"m = { $n ->\n   [one] x\n  *[other] { -t(\"\\u2068\") }\n}\n",
       positioned("I18N_BIDI_CONTROL_CATALOG", bidi_decoded, 39, 47, 3, 17, "m")},
  };
  for (const ErrorRow& row : rows) {
    auto parsed = analyze_catalog("app/en.ftl", row.source);
    // ASSERT, so that error() is never read from a successful result.
    ASSERT_FALSE(parsed.ok()) << row.source;
    EXPECT_EQ(parsed.error(), row.expected) << row.source;
  }
}

TEST(AnalyzeCatalog, SyntaxErrorIsTheParsersFirst) {
  const std::string source = "a = {\nb\nok = fine\nc = }\n";
  fluent::Resource resource = fluent::parse(source);
  // With at least two errors, "the first" is a real choice: the check fails if the analysis
  // reports a later one.
  ASSERT_GE(resource.errors.size(), 2u);
  const fluent::ParseError& first = resource.errors.front();
  auto parsed = analyze_catalog("p.ftl", source);
  ASSERT_FALSE(parsed.ok());
  const I18nError& e = parsed.error();
  EXPECT_EQ(e.code, "I18N_FTL_SYNTAX");
  EXPECT_EQ(e.message, fluent::describe(first));
  EXPECT_EQ(e.start, first.range.start);
  EXPECT_EQ(e.end, first.range.end);
  EXPECT_EQ(e.path, "p.ftl");
  // A syntax error belongs to no message, so it carries no message id.
  EXPECT_EQ(e.message_id, std::nullopt);
  LineColumn at = catalog_line_column(source, first.range.start);
  EXPECT_EQ(e.line, at.line);
  EXPECT_EQ(e.column, at.column);
}

TEST(AnalyzeCatalog, AcceptedSources) {
  auto empty = analyze_catalog("e.ftl", "");
  ASSERT_TRUE(empty.ok());
  // An empty source is accepted, and its digest is the hash of the empty text.
  EXPECT_EQ((*empty)->digest, sha256_hex(""));
  EXPECT_TRUE((*empty)->messages.empty());
  EXPECT_TRUE((*empty)->terms.empty());

  const std::string source =
      "## group\n# attached\nzeta = { \"\\u0041\" }\n-brand = B\nalpha =\n    .title = T\n";
  auto parsed = analyze_catalog("a.ftl", source);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_EQ((*parsed)->digest, sha256_hex(source));
  // An error at an entry covers its identifier in the tree; a term's hyphen is outside it.
  const CheckedCatalog catalog = checked("a.ftl", source);
  // The offsets follow from the lines. "## group\n" and "# attached\n" take 20 bytes, so zeta
  // spans 20 to 24. Its 20-byte line puts "-brand" at 40 and the name at 41 to 46. The 11-byte
  // term line then puts alpha at 51.
  const std::pair<const char*, ByteRange> expected[] = {{"-brand", {41, 46}}, {"alpha", {51, 56}}, {"zeta", {20, 24}}};
  for (const auto& [id, range] : expected) {
    I18nError e = catalog_error_at("I18N_OUTPUT_MISSING", "m", catalog, id);
    EXPECT_EQ(e.start, range.start) << id;
    EXPECT_EQ(e.end, range.end) << id;
  }
}

TEST(CatalogErrorAt, FindsTheDefinition) {
  CheckedCatalog catalog = checked("c.ftl", "x = 1\ny = 2\ngreeting  = Hi\n");
  catalog.parsed = nullptr;  // as for a catalog without a tree: the definition is found in the text
  I18nError e = catalog_error_at("I18N_OUTPUT_MISSING", "m", catalog, "greeting");
  EXPECT_EQ(e.start, 12u);
  EXPECT_EQ(e.end, 20u);
  EXPECT_EQ(e.line, 3u);
  EXPECT_EQ(e.column, 1u);
  EXPECT_EQ(e.message_id, "greeting");
  EXPECT_EQ(e.path, "c.ftl");

  CheckedCatalog other = checked("c.ftl", "greetings = Hi\n");
  // This catalog keeps its tree, which defines only "greetings"; the range reported for "greeting"
  // covers the first eight bytes of that line.
  e = catalog_error_at("I18N_OUTPUT_MISSING", "m", other, "greeting");
  EXPECT_EQ(e.start, 0u);
  EXPECT_EQ(e.end, 8u);

  CheckedCatalog indexed = checked("c.ftl", "a = 1\n-t = T\n");
  // "-t" begins at byte 6, and the range starts after the hyphen, at column 2.
  e = catalog_error_at("I18N_OUTPUT_MISSING", "m", indexed, "-t");
  EXPECT_EQ(e.start, 7u);
  EXPECT_EQ(e.end, 8u);
  EXPECT_EQ(e.line, 2u);
  EXPECT_EQ(e.column, 2u);
}

TEST(PatternWalks, VariablesInEveryPosition) {
  CheckedCatalog c = checked("v.ftl",
                             "m = { $a } { NUMBER($b, profile: \"p\") } { -t($c) } { $d ->\n"
                             "    [one] { $e }\n   *[other] { $a } { other }\n}\n");
  const fluent::Entry* m = c.parsed->messages.at("m");
  // Each name appears once, in order of first use. The names come from a plain placeable, a
  // function's positional argument, a term's argument, a selector and a variant. The second $a,
  // the named string argument and the message reference { other } add nothing.
  EXPECT_EQ(pattern_variables(m->value), (std::vector<std::string_view>{"a", "b", "c", "d", "e"}));
}

TEST(SourceItems, ReferencesSortedAndWritten) {
  CheckedCatalog c = checked("s.ftl", "m = { -t } { other.attr } { $x ->\n *[k] { -u(\"x\") }\n} { other }\n");
  std::vector<SourceItem> items;
  collect_source_references(c.parsed->messages.at("m")->value, items);
  sort_source_items(items);
  json::Writer w;
  json::begin_object(w);
  bool first = true;
  // With first still true, the field is written without a leading comma.
  write_source_items_json(w, first, "references", items);
  json::end_object(w);
  EXPECT_EQ(w.out,
            R"({"references":[{"kind":"term","token":"-t","start":7,"end":8},)"
            R"({"kind":"message","token":"other.attr","start":13,"end":18},)"
            R"({"kind":"term","token":"-u","start":43,"end":44},)"
            R"({"kind":"message","token":"other","start":56,"end":61}]})");
  std::vector<SourceItem> none;
  json::Writer empty;
  bool f = true;
  write_source_items_json(empty, f, "definitions", none);
  // An empty list still writes its key with an empty array. This writer was never opened as an
  // object, so only the field appears.
  EXPECT_EQ(empty.out, R"("definitions":[])");
}

TEST(LiteralBidi, EscapesAndRawControls) {
  struct Row {
    std::string raw;
    bool refused;
  };
  // Only some code points are refused: U+2069 is refused but U+206A is not. Hex digits may be
  // lower case. A short or non-hex escape is left alone. A raw control in the bytes is refused
  // like an escaped one, and so is the row with the doubled backslash.
  const Row rows[] = {
      {"\\u202E", true},     {"\\\\u202E", true},  {"\\u0041", false},   {"\\U01F600", false},
      {"\\U00202e", true},   {"\\u202", false},    {"\\u20Z2E", false},  {"x\xE2\x80\x8F", true},
      {"\\u061C", true},     {"\\u2069", true},    {"\\u206A", false},   {"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(literal_has_bidi_control(row.raw), row.refused) << row.raw;
}

}  // namespace
}  // namespace nuvra::i18n
