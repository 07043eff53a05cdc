// Comment placement: where the comment "# c" of each source ends up, as
// "<list> <NodeKind> `<node text>`".
#include <gtest/gtest.h>

#include "driver.h"
#include "fexo_python_formatter/comments/placement.h"

namespace nuvra::fexo_python::testing {
namespace {

// For one target comment range, records every node whose leading, dangling or trailing list holds
// a comment with exactly that range, as "<list> <NodeKind> `<text>`". Matches are appended to
// found with no separator, so a comment placed on two nodes gives a joined string that equals no
// expected placement.
struct Finder {
  // Not owned: the DriverRun must outlive the Finder, since look reads both the comment map and
  // the source through it.
  const DriverRun* run;
  // Compared with == against each comment's range, so only a comment spanning exactly these bytes
  // counts, not one that merely contains them.
  ByteRange target;
  std::string found;

  void look(NodeRef node) {
    LeadingDanglingTrailing l = run->comments->leading_dangling_trailing(node);
    // Pairs each list with the label written into the result, so the loop below handles all three
    // lists the same way.
    const std::pair<const char*, CommentSpan> lists[] = {{"leading", l.leading}, {"dangling", l.dangling}, {"trailing", l.trailing}};
    for (const auto& [name, span] : lists) {
      for (const SourceComment& c : span) {
        if (c.range != target) continue;
        // The node's own range, not the comment's, gives the text between the backticks; for "a\n#
        // c\n" the trailing Expr covers bytes 0..1, giving `a`.
        ByteRange r = node.range();
        found += std::string(name) + " " + std::string(python_parser::node_kind_name(node.kind)) + " `" +
                 run->source.substr(r.start, r.end - r.start) + "`";
      }
    }
  }
};

// Parses the source and returns where its first "# c" comment was placed, or the driver's error
// text when the run fails; an empty result means no node holds that comment.
std::string where(std::string_view source) {
  auto run = prepare(source);
  if (!run->ok()) return run->error;
  // Only the first "# c" is the target, so the other comments in a case, such as "# a" and "# b",
  // are never matched.
  size_t at = run->source.find("# c");
  // A three-byte range starting at the "#": in "a\n# c\n" the comment starts at byte 2, giving {2,
  // 5}.
  Finder finder{run.get(), ByteRange{static_cast<uint32_t>(at), static_cast<uint32_t>(at + 3)}, {}};
  // Visits the nodes in source order; the finder is passed as the opaque context pointer and cast
  // back inside the first callback, and the second callback does nothing.
  python_parser::walk_source_order(run->root, python_parser::SourceOrderVisitor{
                                           &finder,
                                           [](void* c, NodeRef n) {
                                             auto& f = *static_cast<Finder*>(c);
                                             f.look(n);
                                             // The callback looks up each identifier of an Alias
                                             // through a NodeRef it builds itself, so comments
                                             // placed on the `a` or `b` of "a as b" are found.
                                             if (n.kind == NodeKind::Alias) {
                                               const auto* alias = static_cast<const python_parser::Alias*>(n.node);
                                               f.look(NodeRef{NodeKind::Identifier, &alias->name});
                                               // asname is null when the alias has no "as" part, so
                                               // only the name is looked up then.
                                               if (alias->asname) f.look(NodeRef{NodeKind::Identifier, alias->asname});
                                             }
                                             // Traverse lets the walk continue into the node's
                                             // children, so comments placed on nested nodes are
                                             // found too.
                                             return python_parser::WalkAction::Traverse;
                                           },
                                           [](void*, NodeRef) {}});
  return finder.found;
}

// Statement bodies and their clauses: where an own-line comment between a body and the next clause
// or statement goes depends on its indentation, the blank lines after it, and whether the body
// ends on its header's line.
TEST(PythonCommentPlacement, Bodies) {
  struct Case {
    std::string_view source, place;
  };
  // From the cases: a "# c" at column 0 before "else:" leads the else clause, while one indented
  // to the body's depth trails `a`; a blank line after a comment between two top-level statements
  // keeps it trailing the statement above.
  const Case cases[] = {
      {"if x:\n    a\n# c\nelse:\n    b\n", "leading ElifElseClause `else:\n    b`"},
      {"if x:\n    a\n    # c\nelse:\n    b\n", "trailing Expr `a`"},
      {"for x in y:\n    a\n# c\nelse:\n    b\n", "dangling For `for x in y:\n    a\n# c\nelse:\n    b`"},
      {"try:\n    a\n# c\nexcept E:\n    b\n", "leading ExceptHandler `except E:\n    b`"},
      {"if x:\n    if y:\n        a\n    # c\nb\n", "trailing If `if y:\n        a`"},
      {"if x:\n    if y:\n        a\n        # c\nb\n", "trailing Expr `a`"},
      {"if x:  # c\n    a\n", "dangling If `if x:  # c\n    a`"},
      {"if x:\n    a  # c\nb\n", "trailing Expr `a`"},
      {"def f():\n    a\n    # c\n    b\n", "leading Expr `b`"},
      {"def f():\n    a\n    # c\n\n    b\n", "trailing Expr `a`"},
      {"a\n# c\ndef f(): pass\n", "leading FunctionDef `def f(): pass`"},
      {"a\n# c\n\ndef f(): pass\n", "trailing Expr `a`"},
      {"# c\n", "leading Module `# c\n`"},
      {"a\n# c\n", "trailing Expr `a`"},
      // The last comment of a run decides by the lines between it and the next statement.
      {"x = 1  # a\n# b\n\n  # c\ndef f(): pass\n", "leading FunctionDef `def f(): pass`"},
      {"x = 1  # a\n# b\n# c\n\ndef f(): pass\n", "trailing Assign `x = 1`"},
      {"if x:\n    a\n    # b\n  # c\n# d\nelse:\n    b\n", "leading ElifElseClause `else:\n    b`"},
      {"if x:\n    a\n# b\n    # c\nelse:\n    b\n", "leading ElifElseClause `else:\n    b`"},
      {"if x:\n    a\n    # b\n    # c\nelse:\n    b\n", "trailing Expr `a`"},
      // Deeper than the body's last line before the next clause: it stays in that body.
      {"for x in y:\n    a  # a\n           # c\nelse:\n    b\n", "trailing Expr `a`"},
      {"while x:\n    a\n        # c\nelse:\n    b\n", "trailing Expr `a`"},
      {"if x:\n    a\n        # c\nelif y:\n    b\n", "trailing Expr `a`"},
      {"if x:\n    a\nelif y:\n    b\n        # c\nelse:\n    d\n", "trailing Expr `b`"},
      {"try:\n    a\n        # c\nexcept E:\n    b\n", "trailing Expr `a`"},
      {"try:\n    a\nexcept* E:\n    b\n        # c\nexcept* F:\n    d\n", "trailing Expr `b`"},
      {"try:\n    a\nexcept E:\n    b\n        # c\nelse:\n    d\n", "trailing Expr `b`"},
      {"try:\n    a\n        # c\nfinally:\n    b\n", "trailing Expr `a`"},
      {"for x in y:\n    if z:\n          a\n       # c\nelse:\n    b\n", "trailing If `if z:\n          a`"},
      // A body on the header's line, or after a ";", ends on that line.
      {"if x: a\n    # c\nelse: b\n", "trailing Expr `a`"},
      {"if x: a\n# c\nelse: b\n", "leading ElifElseClause `else: b`"},
      {"for x in y:\n    a; b\n    # c\nelse:\n    d\n", "trailing Expr `b`"},
      // Deeper than a handler's keyword but less than its body: before the next clause.
      {"try:\n    a\nexcept E:\n        b\n    # c\nfinally:\n    d\n",
       "dangling Try `try:\n    a\nexcept E:\n        b\n    # c\nfinally:\n    d`"},
  };
  // Streaming the source into each expectation names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(where(c.source), c.place) << c.source;
}

// A comment after a body of 1000 statements trails the last one, and the map holds an entry for
// that single node only.
TEST(PythonCommentPlacement, CommentAfterManyStatements) {
  std::string source;
  for (int i = 0; i < 1000; ++i) source += "a" + std::to_string(i) + "\n";
  source += "# c\n";
  auto run = prepare(source);
  ASSERT_TRUE(run->ok());
  const auto& body = run->module->root->body;
  // ref wraps the last statement as a NodeRef so its trailing list can be looked up.
  ASSERT_EQ(run->comments->trailing(python_parser::ref(body.back())).size(), 1u);
  // A node count of 1 shows the comment was attached to no other node.
  EXPECT_EQ(run->comments->node_count(), 1u);
}

// Comments inside brackets, operators, lambdas, slices, parameters and comprehensions: an
// end-of-line comment right after an opening bracket is dangling on the bracketed node, one after
// a comma trails the element before it, and an own-line one leads the next element.
TEST(PythonCommentPlacement, Expressions) {
  struct Case {
    std::string_view source, place;
  };
  // In "f((a  # a ... ), b)" the comments stay trailing `a` because they sit inside its own
  // parentheses; without those parentheses the last comment of the run leads `b`.
  const Case cases[] = {
      {"f(  # c\n    a)\n", "dangling Arguments `(  # c\n    a)`"},
      {"[  # c\n  1]\n", "dangling List `[  # c\n  1]`"},
      {"(  # c\n  1, 2)\n", "dangling Tuple `(  # c\n  1, 2)`"},
      {"f(a,  # c\n  b)\n", "trailing Name `a`"},
      {"f(a,  # a\n  # b\n  # c\n  b)\n", "leading Name `b`"},
      {"f(a  # a\n  # b\n  # c\n  , b)\n", "leading Name `b`"},
      {"f((a  # a\n  # b\n  # c\n  ), b)\n", "trailing Name `a`"},
      // Own-line comments lean to the following node, end-of-line ones to the preceding.
      {"f(a\n  # c\n  , b)\n", "leading Name `b`"},
      {"(a  # c\n + b)\n", "trailing Name `a`"},
      {"(a\n +  # c\n b)\n", "dangling BinOp `a\n +  # c\n b`"},
      {"(a and  # c\n b)\n", "trailing Name `a`"},
      {"(a  # c\n and b)\n", "trailing Name `a`"},
      {"(lambda  # c\n  x: x)\n", "dangling Lambda `lambda  # c\n  x: x`"},
      {"(lambda\n  # c\n  x: x)\n", "leading Parameters `x`"},
      {"x[  # c\n  1:2]\n", "dangling Subscript `x[  # c\n  1:2]`"},
      {"x[1:  # c\n  2]\n", "leading NumberLiteral `2`"},
      {"x[1:2:  # c\n]\n", "dangling Slice `1:2:`"},
      {"def f(a,\n  # c\n  /, b): pass\n", "dangling Parameters `(a,\n  # c\n  /, b)`"},
      // Right after a separator, with or without a space before the "#".
      {"def f(a, *# c\n  , b): pass\n", "dangling Parameters `(a, *# c\n  , b)`"},
      {"(lambda a, /# c\n  , b: 0)\n", "dangling Parameters `a, /# c\n  , b`"},
      // Between the star of *args or **kwargs and its name: before that parameter.
      {"def f(a, *  # c\n  args): pass\n", "leading Parameter `args`"},
      {"def f(a, /, **# c\n  kw): pass\n", "leading Parameter `kw`"},
      {"{1:  # c\n  2}\n", "dangling Dict `{1:  # c\n  2}`"},
      {"{**  # c\n  a}\n", "leading Name `a`"},
      {"(f\n  # c\n  (a))\n", "dangling Call `f\n  # c\n  (a)`"},
      {"(a.  # c\n  b)\n", "dangling Attribute `a.  # c\n  b`"},
      {"(a  # c\n  .b)\n", "trailing Name `a`"},
      {"(-  # c\n  a)\n", "dangling UnaryOp `-  # c\n  a`"},
      {"(a if  # c\n  b else c)\n", "leading Name `b`"},
      {"[x for  # c\n  x in y]\n", "dangling Comprehension `for  # c\n  x in y`"},
      {"f(a=  # c\n  1)\n", "leading Keyword `a=  # c\n  1`"},
      {"(x :=  # c\n  1)\n", "dangling NamedExpr `x :=  # c\n  1`"},
      {"x = (\n  'a'\n  'b'  # c\n)\n", "trailing StringPart `'b'`"},
  };
  for (const Case& c : cases) EXPECT_EQ(where(c.source), c.place) << c.source;
}

// Statements with brackets or names of their own: imports and their aliases, with items,
// decorators and match patterns.
TEST(PythonCommentPlacement, Statements) {
  struct Case {
    std::string_view source, place;
  };
  // After a decorator, an own-line comment is dangling on the class or function rather than
  // leading its "class" or "def" line.
  const Case cases[] = {
      {"from a import (  # c\n  b)\n", "dangling ImportFrom `from a import (  # c\n  b)`"},
      {"from a import (b  # c\n  , d)\n", "dangling Alias `b`"},
      {"from x import (a  # c\n  as b)\n", "trailing Identifier `a`"},
      {"from x import (a as  # c\n  b)\n", "leading Identifier `b`"},
      {"with (  # c\n  a as b): pass\n", "dangling With `with (  # c\n  a as b): pass`"},
      {"with (a  # c\n  as b): pass\n", "trailing Name `a`"},
      {"@d\n# c\nclass A: pass\n", "dangling ClassDef `@d\n# c\nclass A: pass`"},
      {"@d\n# c\ndef f(): pass\n", "dangling FunctionDef `@d\n# c\ndef f(): pass`"},
      {"match x:\n  case {**rest  # c\n  }: pass\n", "dangling MatchMapping `{**rest  # c\n  }`"},
      {"match x:\n  case (a  # c\n    as b): pass\n", "trailing MatchAs `a`"},
  };
  for (const Case& c : cases) EXPECT_EQ(where(c.source), c.place) << c.source;
}

// Byte offsets of parameter separators and slice colons in a four-line source whose lines start at
// bytes 0, 27, 45 and 58.
TEST(PythonCommentPlacement, TokenFinders) {
  auto run = prepare("def f(a, /, b, *, c): pass\ndef g(*, c): pass\nx[a : b : c]\nx[::]\n");
  ASSERT_TRUE(run->ok());
  const auto& body = run->module->root->body;
  auto separators = find_parameter_separators(run->source, *python_parser::as<python_parser::FunctionDef>(body[0])->parameters);
  // Both separators must be found before they are dereferenced below.
  ASSERT_TRUE(separators.slash && separators.star);
  // In "def f(a, /, b, *, c)", "(" is byte 5 and "a" byte 6, so "/" is byte 9 and "b", the
  // following parameter, starts at 12.
  EXPECT_EQ(separators.slash->token, (ByteRange{9, 10}));
  EXPECT_EQ(separators.slash->following_start, 12u);
  EXPECT_EQ(separators.star->token, (ByteRange{15, 16}));
  // preceding_end is where the parameter before "*" ends: "b" spans 12..13, and "c" after the star
  // starts at 18.
  EXPECT_EQ(separators.star->preceding_end, 13u);
  EXPECT_EQ(separators.star->following_start, 18u);
  auto bare_star = find_parameter_separators(run->source, *python_parser::as<python_parser::FunctionDef>(body[1])->parameters);
  // g has no "/", so only its bare "*" is found, at byte 33 right after "def g(" which starts at
  // 27.
  EXPECT_FALSE(bare_star.slash);
  ASSERT_TRUE(bare_star.star);
  EXPECT_EQ(bare_star.star->token, (ByteRange{33, 34}));

  // Unwraps statement i, an ExprStmt holding a Subscript, down to its Slice.
  auto slice_of = [&](size_t i) {
    return python_parser::as<python_parser::Slice>(
        python_parser::as<python_parser::Subscript>(python_parser::as<python_parser::ExprStmt>(body[i])->value)->slice);
  };
  auto colons = find_slice_colons(run->source, *slice_of(2));
  ASSERT_TRUE(colons.ok());
  // In "x[a : b : c]" starting at byte 45, the two colons are bytes 49 and 53.
  EXPECT_EQ(colons->first, (ByteRange{49, 50}));
  EXPECT_EQ(colons->second, (ByteRange{53, 54}));
  // With no bounds in "x[::]" both colons are still found, adjacent at bytes 60 and 61.
  auto empty = find_slice_colons(run->source, *slice_of(3));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->first, (ByteRange{60, 61}));
  EXPECT_EQ(empty->second, (ByteRange{61, 62}));
}

// Whether a sequence pattern is bracketed as a list or tuple, or bare: "(a), b" opens with a
// parenthesis belonging to its first element, so it counts as bare, while "((a), b)" is a tuple.
TEST(PythonCommentPlacement, SequencePatternBrackets) {
  struct Case {
    std::string_view pattern;
    SequencePatternKind kind;
  };
  const Case cases[] = {
      {"[a, b]", SequencePatternKind::List}, {"(a, b)", SequencePatternKind::Tuple}, {"()", SequencePatternKind::Tuple},
      {"a, b", SequencePatternKind::None},   {"(a), b", SequencePatternKind::None},   {"((a), b)", SequencePatternKind::Tuple},
  };
  for (const Case& c : cases) {
    // Each pattern is put into a one-case match statement so that it parses as a pattern.
    std::string source = "match x:\n  case " + std::string(c.pattern) + ": pass\n";
    auto run = prepare(source);
    ASSERT_TRUE(run->ok()) << run->error;
    const auto* match = python_parser::as<python_parser::Match>(run->module->root->body[0]);
    const auto* sequence = python_parser::as<python_parser::MatchSequence>(match->cases[0].pattern);
    // Ends the case before dereferencing when the pattern did not parse as a sequence.
    ASSERT_NE(sequence, nullptr) << c.pattern;
    EXPECT_EQ(sequence_pattern_brackets(*sequence, run->source), c.kind) << c.pattern;
  }
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
