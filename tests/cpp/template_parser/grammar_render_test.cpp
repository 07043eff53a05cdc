// Byte-exact rendering of grammar failures: messages, both layouts, gutter widths,
// markers (tabs kept, swapped multi-line columns) and the visible forms of CR and LF.
#include "grammar_test_util.h"

namespace nuvra::grammar::testing {
namespace {

// Wraps a fixed text as a message-kind error, so every layout below ends with "= m" rather than a
// rule list.
GrammarErrorKind msg(std::string text) { return GrammarErrorKind::with_message(std::move(text)); }

// Unexpected rules come first, then "; " and the expected ones. Two names are joined by "or",
// three or more by commas and a final ", or", and both lists empty give "unknown parsing error".
// The printed order need not follow the list order: {Text, Spacing, Eoi, HtmlTag} prints as EOI,
// html_tag, text, spacing.
TEST(GrammarRender, Messages) {
  using R = GrammarRule;
  struct Case {
    std::vector<GrammarRule> expected, unexpected;
    std::string_view message;
  };
  const std::vector<Case> cases = {
      {{R::Eoi}, {}, "expected EOI"},
      {{R::TemplateElement, R::Eoi}, {}, "expected EOI or template_element"},
      {{R::Text, R::Spacing, R::Eoi, R::HtmlTag},
       {},
       "expected EOI, html_tag, text, or spacing"},
      {{}, {R::Spacing}, "unexpected spacing"},
      {{R::Eoi}, {R::SpacingWithWhitespace, R::Spacing},
       "unexpected spacing or spacing_with_whitespace; expected EOI"},
      {{}, {}, "unknown parsing error"},
      // Duplicates collapse.
      {{R::Eoi, R::Eoi, R::Text}, {}, "expected EOI or text"},
  };
  for (const Case& c : cases) {
    // The text "x" and position 0 only give the kind a place; none of the expected messages
    // carries a position.
    GrammarError error = grammar_error_at_position(
        GrammarErrorKind::expected_rules(c.expected, c.unexpected), "x", 0);
    EXPECT_EQ(grammar_error_message(error), c.message);
  }
  // A message kind is returned word for word.
  EXPECT_EQ(grammar_error_message(grammar_error_at_position(msg("held text"), "", 0)),
            "held text");
}

// Start and end are byte offsets into text, end is read only for spans, and rendered is the whole
// expected output byte for byte.
struct RenderCase {
  std::string_view name;
  std::string_view text;
  uint32_t start, end;
  bool is_span;
  std::string_view rendered;
};

TEST(GrammarRender, Layouts) {
  const std::vector<RenderCase> cases = {
      {"position mid-line", "<a b='x>", 5, 5, false,
       " --> 1:6\n  |\n1 | <a b='x>\n  |      ^---\n  |\n  = m"},
      {"wide gutter on line 12", "\n\n\n\n\n\n\n\n\n\n\nabc", 12, 12, false,
       "  --> 12:2\n   |\n12 | abc\n   |  ^---\n   |\n   = m"},
      {"position at a line feed", "ab\ncd", 2, 2, false,
       " --> 1:3\n  |\n1 | ab\xE2\x90\x8A\n  |   ^---\n  |\n  = m"},
      {"position at CR of CR LF", "ab\r\ncd", 2, 2, false,
       " --> 1:3\n  |\n1 | ab\xE2\x90\x8D\xE2\x90\x8A\n  |   ^---\n  |\n  = m"},
      {"position inside a CR LF line", "ab\r\ncd", 1, 1, false,
       " --> 1:2\n  |\n1 | ab\n  |  ^---\n  |\n  = m"},
      {"end of a text ending with LF", "ab\n", 3, 3, false,
       " --> 2:1\n  |\n2 | \n  | ^---\n  |\n  = m"},
      {"tab kept in the marker", "\tab", 2, 2, false,
       " --> 1:3\n  |\n1 | \tab\n  | \t ^---\n  |\n  = m"},
      {"columns count characters", "\xC3\xA9x!", 3, 3, false,
       " --> 1:3\n  |\n1 | \xC3\xA9x!\n  |   ^---\n  |\n  = m"},
      {"span columns 4 to 9", "abcdefghijk", 3, 8, true,
       " --> 1:4\n  |\n1 | abcdefghijk\n  |    ^---^\n  |\n  = m"},
      {"span of two characters", "abcd", 1, 3, true,
       " --> 1:2\n  |\n1 | abcd\n  |  ^^\n  |\n  = m"},
      {"zero-length span", "abcd", 2, 2, true,
       " --> 1:3\n  |\n1 | abcd\n  |   ^\n  |\n  = m"},
      {"span ending at byte 0", "abcd", 0, 0, true,
       " --> 1:1\n  |\n1 | abcd\n  | ^\n  |\n  = m"},
      {"span over four lines, columns swapped", "l1\nabcd\nl3\nl4\nxyz\n", 5, 15, true,
       " --> 2:3\n  |\n2 | abcd\n  | ...\n5 | xyz\xE2\x90\x8A\n  | ^-^\n  |\n  = m"},
      {"span ending right after a LF, text continues", "ab\ncd", 0, 3, true,
       " --> 1:1\n  |\n1 | ab\xE2\x90\x8A\n1 | cd\n  | ^-^\n  |\n  = m"},
      {"span ending right after the final LF", "ab\n", 0, 3, true,
       " --> 1:1\n  |\n1 | ab\xE2\x90\x8A\n  | ^-^\n  |\n  = m"},
      {"continued line keeps its LF", "ab\ncd\n", 2, 6, true,
       " --> 1:3\n  |\n1 | ab\xE2\x90\x8A\n2 | cd\n\n  |   ^\n  |\n  = m"},
      {"two adjacent lines, no ellipsis", "abc\ndef", 1, 6, true,
       " --> 1:2\n  |\n1 | abc\n2 | def\n  |  ^\n  |\n  = m"},
      {"span from line 9 to 10 right-aligns", "\n\n\n\n\n\n\n\nabc\ndef", 9, 14, true,
       "  --> 9:2\n   |\n 9 | abc\n10 | def\n   |  ^\n   |\n   = m"},
      {"span starting at the end of the text", "ab", 2, 2, true,
       " --> 1:3\n  |\n1 | \n  | ^\n  |\n  = m"},
  };
  for (const RenderCase& c : cases) {
    // is_span picks the constructor; the position form reads start only.
    GrammarError error = c.is_span ? grammar_error_at_span(msg("m"), c.text, c.start, c.end)
                                   : grammar_error_at_position(msg("m"), c.text, c.start);
    EXPECT_EQ(render_grammar_error(error), c.rendered) << c.name;
  }
}

TEST(GrammarRender, SpanEndLineAndColumn) {
  // An end at a line start is reported one column past the character before it.
  GrammarError after_lf = grammar_error_at_span(msg("m"), "ab\ncd", 0, 3);
  EXPECT_EQ(after_lf.end_line, 1u);
  EXPECT_EQ(after_lf.end_column, 4u);
  GrammarError at_zero = grammar_error_at_span(msg("m"), "ab", 0, 0);
  EXPECT_EQ(at_zero.end_line, 1u);
  EXPECT_EQ(at_zero.end_column, 2u);
  // A position error has an empty range: its end line and column are those of the position, here
  // 2:1 just after the LF.
  GrammarError position = grammar_error_at_position(msg("m"), "a\nb", 2);
  EXPECT_EQ(position.end, position.start);
  EXPECT_EQ(position.end_line, 2u);
  EXPECT_EQ(position.end_column, 1u);
  EXPECT_FALSE(position.continued_line.has_value());
}

// A failed parse renders at the byte where parsing stopped, with the rules expected there. In "<a
// b='x>" that is the unclosed quote at byte 5, column 6. In "ok\r\n{{ x" CR LF is one break, so
// the end of the text, byte 8, is 2:5.
TEST(GrammarRender, FailedRunRendersAtItsPosition) {
  auto result = grammar_parse(GrammarRule::Template, "<a b='x>");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(render_grammar_error(result.error()),
            " --> 1:6\n  |\n1 | <a b='x>\n  |      ^---\n  |\n"
            "  = expected double_quoted_value, single_quoted_value, or unquoted_value");
  auto second_line = grammar_parse(GrammarRule::Template, "ok\r\n{{ x");
  ASSERT_FALSE(second_line.ok());
  EXPECT_EQ(render_grammar_error(second_line.error()),
            " --> 2:5\n  |\n2 | {{ x\n  |     ^---\n  |\n"
            "  = expected python_comment, python_str_triple_double, python_str_triple_single, "
            "python_str_double, python_str_single, or python_other_char");
}

}  // namespace
}  // namespace nuvra::grammar::testing
