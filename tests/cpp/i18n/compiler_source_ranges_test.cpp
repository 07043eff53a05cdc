// Ranges of whole expressions: delimiters added around identifiers and raw texts, call
// ends found in the text, select ends, and the guards for trees that do not fit the text.
#include <gtest/gtest.h>

#include "i18n/compiler/catalog_analysis.h"
#include "i18n/compiler/source_ranges.h"
#include "i18n_error_printer.h"

namespace nuvra::i18n {
namespace {

// The text covered by the range of the first placeable of message m.
std::string range_text(const std::string& source) {
  // A failed analysis is reported and yields "", so the row's comparison fails as well.
  auto parsed = analyze_catalog("r.ftl", source);
  if (!parsed) {
    ADD_FAILURE() << source << ": " << parsed.error().message;
    return "";
  }
  const fluent::Entry& m = *(*parsed)->messages.at("m");
  for (const fluent::PatternElement& e : m.value.elements) {
    if (e.kind != fluent::PatternElementKind::Placeable) continue;
    // Only the first placeable of m is measured, and an error comes back as text so a row can
    // expect it.
    auto range = expression_source_range(*e.expression, source);
    if (!range) return "error: " + range.error().message;
    return source.substr(range->start, range->end - range->start);
  }
  return "";
}

TEST(SourceRanges, WholeExpressions) {
  struct Row {
    std::string source;
    std::string covered;
  };
  // The call rows show the range reaching the real closing parenthesis even when ')' or '(' sit
  // inside a quoted argument, including after an escaped quote. A nested placeable yields the
  // inner expression only.
  const Row rows[] = {
      {"m = { NUMBER( $n , profile: \"a)b\" ) }\n", "NUMBER( $n , profile: \"a)b\" )"},
      {"m = { NUMBER($n, s: \"a\\\"(\") }\n", "NUMBER($n, s: \"a\\\"(\")"},
      {"m = { -term ($x, n: 1) }\n", "-term ($x, n: 1)"},
      {"m = { -term }\n", "-term"},
      {"m = { other.attr }\n", "other.attr"},
      {"m = { $var }\n", "$var"},
      {"m = { \"lit\" }\n", "\"lit\""},
      {"m = { -12.50 }\n", "-12.50"},
      {"m = { { $nested } }\n", "$nested"},
      {"m = { $n ->\n    [one] x\n   *[other] { NUMBER($n) }\n}\n", "$n ->\n    [one] x\n   *[other] { NUMBER"},
      {"m = { $n ->\n   *[other] tail text\n}\n", "$n ->\n   *[other] tail text"},
      {"m = { $n ->\n   *[other] { \"q\" }\n}\n", "$n ->\n   *[other] { \"q"},
      {"m = { $n ->\n   *[other] { $k ->\n      *[a] { other.attr }\n   }\n}\n",
       "$n ->\n   *[other] { $k ->\n      *[a] { other.attr"},
      {"m = { $emoji } \xF0\x9F\x98\x80 { $x }\n", "$emoji"},
  };
  // For selects, the expected text ends where the tree's own span for the last variant's final
  // element ends: whole trailing text, a nested function's name, or a literal's inner text.
  for (const Row& row : rows) EXPECT_EQ(range_text(row.source), row.covered) << row.source;
}

TEST(SourceRanges, GuardsForTreesThatDoNotFitTheText) {
  fluent::Expression variable;
  variable.kind = fluent::ExpressionKind::VariableReference;
  // The span 0..1 covers "x" itself, so there is no byte before it to hold the dollar sign.
  variable.id.name = {"x", 0, 1};
  auto r = inline_source_range(variable, "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), make_i18n_error("I18N_INTERNAL_SOURCE_MAP", "variable has no dollar sign"));

  fluent::Expression literal;
  literal.kind = fluent::ExpressionKind::StringLiteral;
  literal.value = {"a", 0, 1};
  EXPECT_EQ(inline_source_range(literal, "a\"").error().message, "string literal has no opening quote");
  literal.value = {"a", 1, 2};
  // With the value at 1..2, the closing quote would sit at byte 2, past the end of the two-byte
  // text, giving the range 0..3.
  EXPECT_EQ(inline_source_range(literal, "\"a").error().message, "invalid operation range 0..3");
  // A range that ends inside a character.
  literal.value = {"", 1, 1};
  // The text is a quote, the two bytes of é, and a quote. The empty value at 1..1 puts the range
  // end at 2, between the two bytes of é.
  EXPECT_EQ(inline_source_range(literal, "\"\xC3\xA9\"").error().message, "invalid operation range 0..2");

  fluent::Expression term;
  term.kind = fluent::ExpressionKind::TermReference;
  term.id.name = {"t", 0, 1};
  EXPECT_EQ(inline_source_range(term, "t").error().message, "term has no leading hyphen");

  fluent::Expression call;
  call.kind = fluent::ExpressionKind::FunctionReference;
  call.id.name = {"F", 0, 1};
  // After the name ends at byte 1, the next non-space byte is 'x' and not '('.
  EXPECT_EQ(inline_source_range(call, "F x").error().message, "expected call parenthesis after byte 1");

  fluent::Expression select;
  select.kind = fluent::ExpressionKind::Select;
  // select.inner points at the same object, so the span change on the next line is visible through
  // it. With the span at 1..2, "$x" fits, and the only fault left is the empty variant list.
  select.inner = &variable;
  variable.id.name = {"x", 1, 2};
  EXPECT_EQ(expression_source_range(select, "$x").error().message, "select has no variants");
}

TEST(CallParenthesisEnd, Table) {
  struct Row {
    std::string text;
    uint32_t offset;
    // The offset is the byte just after the function name, and a success gives the offset just
    // past the matching ')'.
    std::string expected;  // the end offset, or the error message
  };
  const Row rows[] = {
      {"F(a)", 1, "4"},
      {"F \t\r\n\f(a)", 1, "9"},
      {"F\v(a)", 1, "expected call parenthesis after byte 1"},
      {"F((\")\\\")\"))x", 1, "11"},
      {"F(a", 1, "unterminated call after byte 1"},
      {"F(\")", 1, "unterminated call after byte 1"},
      {"F", 1, "expected call parenthesis after byte 1"},
  };
  for (const Row& row : rows) {
    auto end = call_parenthesis_end(row.text, row.offset);
    EXPECT_EQ(end ? std::to_string(*end) : end.error().message, row.expected) << row.text;
  }
}

}  // namespace
}  // namespace nuvra::i18n
