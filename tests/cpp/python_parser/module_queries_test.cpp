// The token-level and body queries of module mode: parenthesized ranges, tokens and
// comments by range, last child in a body, first node of an alternate body, line breaks;
// flags the tree dump does not show; and the depth limit for nested blocks and patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python_parser/python_parser.h"

namespace nuvra::python_parser {
namespace {

// Formats ranges as space-separated "start..end"; an empty span yields "", which is how the cases
// say "no ranges".
std::string ranges_text(std::span<const ByteRange> ranges) {
  std::string out;
  for (const ByteRange& r : ranges) {
    if (!out.empty()) out += ' ';
    out += std::to_string(r.start) + ".." + std::to_string(r.end);
  }
  return out;
}

TEST(PythonModuleTokens, ParenthesizedRangesAndComments) {
  struct Case {
    std::string_view source;
    std::string_view parenthesized;
    std::string_view comments;
  };
  const Case cases[] = {
      // Call parentheses count; a parenthesized expression gives its inner range.
      {"f(a, (b + c))  # c\nx = (1)\n", "2..12 6..11 24..25", "15..18"},
      // Comments and line breaks inside are skipped; the trailing comma is the last token.
      {"def g(\n    a,  # one\n    b,\n):\n    pass\n", "11..27", "15..20"},
      // Empty pairs give nothing; brackets and braces pair but give no range.
      {"g()\n[(x)]\n{(y): (z)}\n", "6..7 12..13 17..18", ""},
      // Parentheses inside a replacement field.
      {"f\"{(x)}\"  # {(no)}\n", "4..5", "10..18"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_python_module(c.source);
    ASSERT_TRUE(parsed) << c.source << render_error(parsed.error());
    EXPECT_EQ(ranges_text(parsed->parenthesized_ranges), c.parenthesized) << c.source;
    EXPECT_EQ(ranges_text(parsed->tokens.comments), c.comments) << c.source;
  }
  // The value "(a)" has its range recorded as parenthesized, while the bare target "x" does not.
  auto parsed = parse_python_module("x = (a)\n");
  ASSERT_TRUE(parsed);
  auto* assign = as<Assign>(parsed->root->body[0]);
  EXPECT_TRUE(is_parenthesized_range(parsed->parenthesized_ranges, assign->value->range));
  EXPECT_FALSE(is_parenthesized_range(parsed->parenthesized_ranges, assign->targets[0]->range));
}

// The If statement spans 0..21, ending after "b(c)". So its tokens include the inner comment "#
// one" but stop before "# two" and the Newline that follows it. Only 7..12 of the three comments
// falls inside. A whole-source range yields all three, and an empty range like 3..3 covers no
// token. Offset 17 is the "b" on the second line.
TEST(PythonModuleTokens, TokensAndCommentsInRange) {
  std::string_view source = "if a:  # one\n    b(c)  # two\n# three\n";
  auto parsed = parse_python_module(source);
  ASSERT_TRUE(parsed);
  const Stmt* s = parsed->root->body[0];
  std::string kinds;
  for (const Token& t : tokens_in_range(parsed->tokens, s->range)) kinds += std::string(token_kind_name(t.kind)) + " ";
  EXPECT_EQ(kinds, "If Name Colon Comment Newline Indent Name LParen Name RParen ");
  EXPECT_EQ(ranges_text(comments_in_range(parsed->tokens, s->range)), "7..12");
  EXPECT_EQ(ranges_text(comments_in_range(parsed->tokens, {0, static_cast<uint32_t>(source.size())})),
            "7..12 23..28 29..36");
  EXPECT_TRUE(tokens_in_range(parsed->tokens, {3, 3}).empty());
  EXPECT_EQ(parsed->tokens.tokens[parsed->tokens.index_at(17)].kind, TokenKind::Name);
}

// Seven top-level statements: for/else, try with handler and finally, if/elif, while, match, an
// assignment, and a try without finally.
TEST(PythonModuleQueries, BodiesAndAlternateBodies) {
  std::string_view source =
      "for x in y:\n    a\nelse:\n    b\n"
      "try:\n    c\nexcept E:\n    d\nfinally:\n    e\n"
      "if p:\n    f\nelif q:\n    g\n"
      "while w:\n    h\n"
      "match m:\n    case 1:\n        i\n"
      "x = 1\n"
      "try:\n    j\nexcept E:\n    k\n";
  auto parsed = parse_python_module(source);
  ASSERT_TRUE(parsed) << render_error(parsed.error());
  auto body = parsed->root->body;
  ASSERT_EQ(body.size(), 7u);
  auto* f = as<For>(body[0]);
  auto* t = as<Try>(body[1]);
  auto* i = as<If>(body[2]);
  auto* w = as<While>(body[3]);
  auto* m = as<Match>(body[4]);
  auto* t2 = as<Try>(body[6]);
  ASSERT_TRUE(f && t && i && w && m && t2);

  // last_child_in_body follows the last body a statement has. For the for loop that is its else,
  // and for the first try its finally rather than its handlers. For the try without finally it is
  // the ExceptHandler itself, not a statement inside it. For the if it is the elif clause's body,
  // and for the match it is the MatchCase, which can be queried again for its body's last
  // statement. A simple statement or an empty NodeRef gives a false result.
  EXPECT_EQ(last_child_in_body(ref(f)), ref(f->orelse[0]));
  EXPECT_EQ(last_child_in_body(ref(t)), ref(t->finalbody[0]));
  EXPECT_EQ(last_child_in_body(ref(t2)), (NodeRef{NodeKind::ExceptHandler, t2->handlers[0]}));
  EXPECT_EQ(last_child_in_body(ref(i)), ref(i->elif_else_clauses[0].body[0]));
  EXPECT_EQ(last_child_in_body(ref(w)), ref(w->body[0]));
  NodeRef last_case = last_child_in_body(ref(m));
  EXPECT_EQ(last_case, (NodeRef{NodeKind::MatchCase, &m->cases[0]}));
  EXPECT_EQ(last_child_in_body(last_case), ref(m->cases[0].body[0]));
  EXPECT_FALSE(last_child_in_body(ref(body[5])));
  EXPECT_FALSE(last_child_in_body(NodeRef{}));

  // True only when the node opens a body other than the main one: the first else statement, the
  // first handler, the first finally statement, or the first elif/else clause. It is false for
  // main-body nodes and when the given parent is not the node's own.
  EXPECT_TRUE(is_first_in_alternate_body(ref(f->orelse[0]), ref(f)));
  EXPECT_FALSE(is_first_in_alternate_body(ref(f->body[0]), ref(f)));
  EXPECT_TRUE(is_first_in_alternate_body(NodeRef{NodeKind::ExceptHandler, t->handlers[0]}, ref(t)));
  EXPECT_TRUE(is_first_in_alternate_body(ref(t->finalbody[0]), ref(t)));
  EXPECT_FALSE(is_first_in_alternate_body(ref(t->body[0]), ref(t)));
  EXPECT_TRUE(is_first_in_alternate_body(NodeRef{NodeKind::ElifElseClause, &i->elif_else_clauses[0]}, ref(i)));
  EXPECT_FALSE(is_first_in_alternate_body(ref(w->body[0]), ref(w)));
  EXPECT_FALSE(is_first_in_alternate_body(ref(f->orelse[0]), ref(t)));

  EXPECT_TRUE(has_line_break(source, f->range));
  EXPECT_FALSE(has_line_break(source, f->target->range));
  // A lone '\r' counts as a line break. Ranges are end-exclusive, so 0..1 of "a\n" misses the
  // '\n', and an end past the text is cut back to its length.
  EXPECT_TRUE(has_line_break("a\rb", {0, 3}));
  EXPECT_FALSE(has_line_break("a\n", {0, 1}));
  EXPECT_TRUE(has_line_break("a\n", {1, 99}));  // clamped to the text
}

// Fields the walk-order dump does not show.
TEST(PythonModuleQueries, StatementFlags) {
  // These flags do not show in the tree dump. "..a . b" gives level 2 and module "a.b", and "x .
  // y" gives "x.y", so the spaces around dots are dropped. A parenthesized annotated target "(n)"
  // is not simple while a bare name is. A class without parentheses has no Arguments node.
  auto parsed = parse_python_module(
      "async def f(): pass\n"
      "try:\n  pass\nexcept* E:\n  pass\n"
      "lazy from ..a . b import c\n"
      "import x . y as z\n"
      "(n): int\n"
      "n: int\n"
      "class K: pass\n");
  ASSERT_TRUE(parsed) << render_error(parsed.error());
  auto body = parsed->root->body;
  EXPECT_TRUE(as<FunctionDef>(body[0])->is_async);
  EXPECT_TRUE(as<Try>(body[1])->is_star);
  auto* from = as<ImportFrom>(body[2]);
  EXPECT_TRUE(from->is_lazy);
  EXPECT_EQ(from->level, 2u);
  EXPECT_EQ(from->module->id, "a.b");
  auto* imp = as<Import>(body[3]);
  EXPECT_FALSE(imp->is_lazy);
  EXPECT_EQ(imp->names[0].name.id, "x.y");
  EXPECT_EQ(imp->names[0].asname->id, "z");
  EXPECT_FALSE(as<AnnAssign>(body[4])->simple);
  EXPECT_TRUE(as<AnnAssign>(body[5])->simple);
  EXPECT_EQ(as<ClassDef>(body[6])->arguments, nullptr);
}

TEST(PythonModuleQueries, DepthLimitAndLongModules) {
  // Builds depth nested "if x:" lines, each indented one space more than the last, with "pass" at
  // the innermost level; 50 levels parse and 400 are refused as too deeply nested.
  auto nested_blocks = [](int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += std::string(i, ' ') + "if x:\n";
    return s + std::string(depth, ' ') + "pass\n";
  };
  EXPECT_TRUE(parse_python_module(nested_blocks(50)));
  auto deep = parse_python_module(nested_blocks(400));
  ASSERT_FALSE(deep);
  EXPECT_NE(render_error(deep.error()).find("too deeply nested"), std::string::npos) << render_error(deep.error());

  // Patterns nest through brackets only: CPython's bracket limit holds for them too.
  auto pattern = [](int depth) {
    // The prefix "match x:\n  case " is 16 bytes, so the refusal at 216..217 falls on the 201st
    // '['. 200 nested brackets are accepted, as the call before it shows.
    return "match x:\n  case " + std::string(depth, '[') + std::string(depth, ']') + ": pass\n";
  };
  EXPECT_TRUE(parse_python_module(pattern(200)));
  auto deep_pattern = parse_python_module(pattern(2000));
  ASSERT_FALSE(deep_pattern);
  EXPECT_EQ(render_error(deep_pattern.error()), "too many nested parentheses at byte range 216..217");

  std::string flat;
  // 20000 sibling statements must all parse and be kept, since the depth limit applies to nesting,
  // not length.
  for (int i = 0; i < 20000; ++i) flat += "x = f(a, b)\n";
  auto many = parse_python_module(flat);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->root->body.size(), 20000u);
}

}  // namespace
}  // namespace nuvra::python_parser
