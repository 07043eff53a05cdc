// The grammar frame: start rules, tree navigation, line and column counting, the brace
// depth guard, and the Unicode 17 identifier tables.
#include <string>

#include "grammar_test_util.h"
#include "util/internal_error.h"
#include "util/utf8.h"

namespace nuvra::grammar::testing {
namespace {

// Names are the snake-case forms of the rules except EOI and WHITESPACE. Pinning the numbers of
// HtmlTag, PythonOtherChar and FillDataPattern makes any reordering of the enum fail here.
TEST(GrammarRuntime, RuleNamesAndNumbers) {
  EXPECT_EQ(rule_name(GrammarRule::Eoi), "EOI");
  EXPECT_EQ(rule_name(GrammarRule::HtmlTextareaTagName), "html_textarea_tag_name");
  EXPECT_EQ(static_cast<int>(GrammarRule::HtmlTag), 39);
  EXPECT_EQ(static_cast<int>(GrammarRule::PythonOtherChar), 63);
  EXPECT_EQ(static_cast<int>(GrammarRule::FillDataPattern), 64);
  EXPECT_EQ(rule_name(GrammarRule::SpacingWithWhitespace), "spacing_with_whitespace");
  EXPECT_EQ(rule_name(GrammarRule::Whitespace), "WHITESPACE");
}

// Any rule numbered 1 to 64 is an entry; the match starts at byte 0 and need not reach
// the end unless the rule ends with EOI.
TEST(GrammarRuntime, OtherStartRules) {
  struct Case {
    GrammarRule rule;
    std::string_view input, expected;
  };
  // Text on "a<b" stops at 1 because "<b" can begin a tag, yet takes all of "a<". The attribute
  // stops at 7, before " rest", and python_expr stops before the stray "}" without failing.
  const std::vector<Case> cases = {
      {GrammarRule::Text, "a<b", "text@0..1"},
      {GrammarRule::Text, "x{{y}}", "text@0..1"},
      {GrammarRule::Text, "x{# z #}", "text@0..1"},
      {GrammarRule::Text, "a<", "text@0..2"},
      {GrammarRule::HtmlAttribute, "b = \"v\" rest",
       "html_attribute@0..7[html_attribute_name@0..1 html_attribute_value@1..7[double_quoted_value@4..7]]"},
      {GrammarRule::HtmlScriptTagName, "ScRiPt", "html_script_tag_name@0..6"},
      {GrammarRule::TemplateElement, "{# c #}x", "template_element@0..7[template_comment@0..7]"},
      {GrammarRule::PythonExpr, "a}", "python_expr@0..1[python_other_char@0..1]"},
      {GrammarRule::HtmlTag, "<a{# c #}>", "html_tag@0..10[html_start_tag@0..10[html_tag_name@1..2 spacing@2..9[template_comment@2..9]]]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dump_result(grammar_parse(c.rule, c.input)), c.expected) << c.input;
  }
  // Rules 0 and 65 to 74 have no entry: asking for one is a broken invariant.
  EXPECT_THROW((void)grammar_parse(GrammarRule::Spacing, " "), InternalError);
  EXPECT_THROW((void)grammar_parse(GrammarRule::Eoi, ""), InternalError);
}

// The root's children are the two elements and the EOI match, which the loop skips.
TEST(GrammarRuntime, TreeNavigation) {
  const std::string_view text = "<a b>{{ x }}";
  auto result = grammar_parse(GrammarRule::Template, text);
  ASSERT_TRUE(result.ok());
  const MatchTree& tree = result.value();
  EXPECT_EQ(std::distance(tree.top_level().begin(), tree.top_level().end()), 1);
  MatchView root = tree.root();
  EXPECT_EQ(root.rule(), GrammarRule::Template);
  EXPECT_EQ(root.child_count(), 3u);  // two elements and EOI
  std::vector<std::string> elements;
  for (MatchView element : root.children()) {
    if (element.rule() != GrammarRule::TemplateElement) continue;
    ASSERT_EQ(element.child_count(), 1u);
    // Each element's single child names its kind, and text() takes the element's slice from the
    // source passed in.
    elements.emplace_back(rule_name((*element.children().begin()).rule()));
    elements.back() += ":" + std::string(element.text(text));
  }
  EXPECT_EQ(elements, (std::vector<std::string>{"html_tag:<a b>", "template_expression:{{ x }}"}));
  EXPECT_EQ(tree_invariant_violation(tree, text), "");
}

// Lines and columns start at 1. A position equal to the text length is accepted, giving 1:1 for
// empty text.
TEST(GrammarRuntime, LineAndColumn) {
  struct Case {
    std::string_view text;
    uint32_t position, line, column;
  };
  const std::vector<Case> cases = {
      {"ab\r\ncd", 4, 2, 1},   // after CR LF: next line
      {"ab\r\ncd", 3, 1, 4},   // the LF itself
      {"ab\r\ncd", 2, 1, 3},   // between... the CR is an ordinary character
      {"\xC3\xA9x", 2, 1, 2},  // columns count characters
      {"", 0, 1, 1},
      {"a\n", 2, 2, 1},
  };
  for (const Case& c : cases) {
    LineColumn lc = line_column(c.text, c.position);
    EXPECT_EQ(lc.line, c.line) << c.text << " @" << c.position;
    EXPECT_EQ(lc.column, c.column) << c.text << " @" << c.position;
  }
}

// LineTable must agree with line_column at every character boundary. Each repetition is 15 bytes
// (2 + 2 + 2 + 4 + 3 + 2), so the 128-byte prefix stops 8 bytes into the ninth, two bytes into the
// four-byte character.
TEST(GrammarRuntime, LineTableAgreesWithLineColumn) {
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "ab\xC3\xA9\r\n\xF0\x9F\x98\x80xyz\n\n";
  for (std::string_view text : {std::string_view(""), std::string_view("\n"),
                                std::string_view(long_text), std::string_view(long_text).substr(0, 128)}) {
    LineTable table(text);
    for (uint32_t p = 0; p <= text.size(); ++p) {
      if (!utf8::is_boundary(text, p)) continue;
      LineColumn a = line_column(text, p), b = table.at(p);
      ASSERT_EQ(a.line, b.line) << p;
      ASSERT_EQ(a.column, b.column) << p;
    }
  }
}

// Builds depth opening braces followed by as many closing ones: depth 2 gives "{{ {{}} }}".
std::string nested_braces(uint32_t depth) {
  return "{{ " + std::string(depth, '{') + std::string(depth, '}') + " }}";
}

// Exactly MAX_BRACE_DEPTH levels still parse. The braces start at byte 3, so with 128 the first
// brace past the limit is the 129th, at 3 + 128 = 131.
TEST(GrammarRuntime, BraceDepthLimit) {
  auto deepest = grammar_parse(GrammarRule::Template, nested_braces(MAX_BRACE_DEPTH));
  ASSERT_TRUE(deepest.ok());
  EXPECT_EQ(tree_invariant_violation(deepest.value(), nested_braces(MAX_BRACE_DEPTH)), "");

  const std::string too_deep = nested_braces(MAX_BRACE_DEPTH + 1);
  auto result = grammar_parse(GrammarRule::Template, too_deep);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().start, 3u + MAX_BRACE_DEPTH);  // the brace that crossed the limit
  EXPECT_EQ(grammar_error_message(result.error()),
            "braces nested more than 128 levels deep in an expression");

  // Far deeper texts, closed or not, inside raw text too, end the same way, no crash.
  for (const std::string& text :
       {std::string("{{ ") + std::string(200000, '{'), nested_braces(100000),
        "<script>" + nested_braces(5000) + "</script>"}) {
    auto deep = grammar_parse(GrammarRule::Template, text);
    ASSERT_FALSE(deep.ok());
    // These failures carry a message kind, not an expected-rule list, whether or not the braces
    // close.
    EXPECT_EQ(deep.error().kind.tag, GrammarErrorKind::Tag::Message);
  }
}

// Start and continue sets differ: a digit and 0x200C may only continue an identifier.
TEST(GrammarRuntime, Unicode17IdentifierTables) {
  EXPECT_TRUE(is_fill_identifier_start('_'));
  EXPECT_TRUE(is_fill_identifier_start(U'\u00E9'));
  EXPECT_FALSE(is_fill_identifier_start('1'));
  EXPECT_TRUE(is_fill_identifier_continue('1'));
  EXPECT_FALSE(is_fill_identifier_start(0x200C));  // ZERO WIDTH NON-JOINER
  EXPECT_TRUE(is_fill_identifier_continue(0x200C));
  EXPECT_TRUE(is_fill_identifier_start(0x10940));  // Sidetic, new in Unicode 17.0
  EXPECT_FALSE(is_fill_identifier_start(0x10FFFF));
  // The code point is written as UTF-8 into a destructure pattern, so the full pattern parser is
  // checked, not just the table.
  std::string sidetic = "{ x, ";
  utf8::append(sidetic, 0x10940);
  sidetic += " }";
  EXPECT_TRUE(parse_fill_data_pattern(sidetic).ok());
}

}  // namespace
}  // namespace nuvra::grammar::testing
