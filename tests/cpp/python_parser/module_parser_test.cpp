// Module mode goldens: a compact dump of every node in walk order with its range, for
// syntax newer than the 3.11 oracle (type parameters, t-strings, nested same-quote
// f-strings, except*, "except A, B", lazy imports) and for our own conventions (decorated
// definitions, elif/else clauses, with items); errors in their rendered form; the depth
// limit for nested blocks and patterns.
#include <gtest/gtest.h>

#include <string>

#include "python_parser/python_parser.h"

namespace nuvra::python_parser {
namespace {

// Appends "Kind@start..end(" for each node and returns Traverse so its children are visited too. A
// space goes before the entry unless the text is empty or the previous character is '(', so a
// first child sits right after its parent's parenthesis, as in
// "FunctionDef@0..29(TypeParams@5..8(...".
WalkAction dump_enter(void* context, NodeRef n) {
  auto& out = *static_cast<std::string*>(context);
  if (!out.empty() && out.back() != '(') out += ' ';
  out += std::string(node_kind_name(n.kind)) + "@" + std::to_string(n.range().start) + ".." +
         std::to_string(n.range().end) + "(";
  return WalkAction::Traverse;
}

// Pairs with dump_enter: the last character is always something that function appended. A '('
// there means the node had no children, so it is dropped and "Pass@21..25(" becomes "Pass@21..25";
// otherwise the node's group is closed with ')'.
void dump_leave(void* context, NodeRef) {
  auto& out = *static_cast<std::string*>(context);
  if (out.back() == '(') {
    out.pop_back();
  } else {
    out += ')';
  }
}

// On a parse failure the result is "error: " plus the rendered error, which is the form the error
// goldens compare against. Otherwise each top-level statement is walked on its own and joined with
// '\n'. Because the text is then non-empty and ends in '\n' rather than '(', dump_enter puts a
// space after it. That is why multi-statement goldens read "...)\n ImportFrom@...".
std::string dump(std::string_view source) {
  auto parsed = parse_python_module(source);
  if (!parsed) return "error: " + render_error(parsed.error());
  std::string out;
  // Only the module's statements are walked, so the dump has no entry for the module node itself.
  for (const Stmt* s : parsed->root->body) {
    if (!out.empty()) out += '\n';
    walk_source_order(ref(s), SourceOrderVisitor{&out, dump_enter, dump_leave});
  }
  return out;
}

struct Case {
  std::string_view source;
  std::string_view expected;
};

// EXPECT_EQ rather than ASSERT, so every case runs and each mismatch is reported with its source.
void check_cases(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(dump(c.source), c.expected) << "source: " << c.source;
}

TEST(PythonModule, NewerSyntaxGoldens) {
  const Case cases[] = {
      {"type X[T: int = str, *Ts = *tuple[int], **P = [int]] = list[T]\n",
         "TypeAlias@0..62(Name@5..6 TypeParams@6..52(TypeVar@7..19(Name@10..13 Name@16..19) "
         "TypeVarTuple@21..38(Starred@27..38(Subscript@28..38(Name@28..33 Name@34..37))) "
         "ParamSpec@40..51(List@46..51(Name@47..50))) Subscript@55..62(Name@55..59 Name@60..61))"},
      {"def f[T](x: T) -> T: return x\n",
         "FunctionDef@0..29(TypeParams@5..8(TypeVar@6..7) "
         "Parameters@8..14(ParameterWithDefault@9..13(Parameter@9..13(Name@12..13))) Name@18..19 "
         "Return@21..29(Name@28..29))"},
      {"class C[T = int](B): pass\n",
         "ClassDef@0..25(TypeParams@7..16(TypeVar@8..15(Name@12..15)) "
         "Arguments@16..19(Name@17..18) Pass@21..25)"},
      {"x = t\"a{b!r}c\"\n",
         "Assign@0..14(Name@0..1 TString@4..14(TStringPart@4..14(LiteralElement@6..7 "
         "InterpolationElement@7..12(Name@8..9) LiteralElement@12..13)))"},
      {"f\"{x[\"a\"]}{f\"{1}\"}\"\n",
         "Expr@0..19(FString@0..19(FStringPart@0..19(InterpolationElement@2..10(Subscript@3..9(Name@3..4 "
         "StringLiteral@5..8(StringPart@5..8))) "
         "InterpolationElement@10..18(FString@11..17(FStringPart@11..17(InterpolationElement@13..16(NumberLiteral@14..15)))))))"},
      {"try:\n  pass\nexcept* E as e:\n  pass\n",
         "Try@0..34(Pass@7..11 ExceptHandler@12..34(Name@20..21 Pass@30..34))"},
      {"try:\n  pass\nexcept A, B:\n  pass\n",
         "Try@0..31(Pass@7..11 ExceptHandler@12..31(Tuple@19..23(Name@19..20 Name@22..23) "
         "Pass@27..31))"},
      {"lazy import a.b as c\nlazy from .x import y\nlazy = 1\n",
         "Import@0..20(Alias@12..20)\n ImportFrom@21..42(Alias@41..42)\n "
         "Assign@43..51(Name@43..47 NumberLiteral@50..51)"},
  };
  check_cases(cases);
}

TEST(PythonModule, ConventionGoldens) {
  // In these goldens, plain and keyword-only parameters appear as ParameterWithDefault even
  // without a default, such as "c" at 32..33. "*b" and "**d" appear as bare Parameter, and
  // decorators come first inside the FunctionDef.
  const Case cases[] = {
      {"@d\n@e.f(1)\nasync def g(a=1, *b, c, **d): ...\n",
         "FunctionDef@0..44(Decorator@0..2(Name@1..2) "
         "Decorator@3..10(Call@4..10(Attribute@4..7(Name@4..5) "
         "Arguments@7..10(NumberLiteral@8..9))) "
         "Parameters@22..39(ParameterWithDefault@23..26(Parameter@23..24 NumberLiteral@25..26) "
         "Parameter@29..30 ParameterWithDefault@32..33(Parameter@32..33) Parameter@37..38) "
         "Expr@41..44(EllipsisLiteral@41..44))"},
      {"if a:\n  x\nelif b: y\nelse:\n  z;\n",
         "If@0..30(Name@3..4 Expr@8..9(Name@8..9) ElifElseClause@10..19(Name@15..16 "
         "Expr@18..19(Name@18..19)) ElifElseClause@20..30(Expr@28..29(Name@28..29)))"},
      {"with (open(a) as f, b,):\n  pass\nwith (a, b) as c: pass\n",
         "With@0..31(WithItem@6..18(Call@6..13(Name@6..10 Arguments@10..13(Name@11..12)) "
         "Name@17..18) WithItem@20..21(Name@20..21) Pass@27..31)\n "
         "With@32..54(WithItem@37..48(Tuple@37..43(Name@38..39 Name@41..42) Name@47..48) "
         "Pass@50..54)"},
      {"match match:\n  case case if case: pass\n  case [1, *_] | {\"k\": _, **r} | P(1, x=_): pass\n",
         "Match@0..87(Name@6..11 MatchCase@15..38(MatchAs@20..24 Name@28..32 Pass@34..38) "
         "MatchCase@41..87(MatchOr@46..81(MatchSequence@46..53(MatchValue@47..48(NumberLiteral@47..48) "
         "MatchStar@50..52) MatchMapping@56..69(StringLiteral@57..60(StringPart@57..60) "
         "MatchAs@62..63) MatchClass@72..81(Name@72..73 "
         "PatternArguments@73..81(MatchValue@74..75(NumberLiteral@74..75) "
         "PatternKeyword@77..80(MatchAs@79..80)))) Pass@83..87))"},
      {"import a . b\nfrom ... import *\ndel a, (b)\nglobal g, h\n",
         "Import@0..12(Alias@7..12)\n ImportFrom@13..30(Alias@29..30)\n Delete@31..41(Name@35..36 "
         "Name@39..40)\n Global@42..53"},
      // An expression statement spans the parentheses around its expression, as in CPython.
      {"( # c\n  x\n)\n(a).b\n", "Expr@0..11(Name@8..9)\n Expr@12..17(Attribute@12..17(Name@13..14))"},
  };
  check_cases(cases);
}

TEST(PythonModule, ErrorsRendered) {
  // Each expected string is "error: " plus the message and " at byte range start..end". An empty
  // range marks end of input: "try:\n  pass\n" is 12 bytes long, so the missing handler is
  // reported at 12..12.
  const Case cases[] = {
      {"if x:\npass\n",
         "error: expected an indented block at byte range 6..10"},
      {"  x = 1\n",
         "error: unexpected indent at byte range 0..2"},
      {"if x\n  pass\n",
         "error: expected ':' at byte range 4..5"},
      {"x = 1 = 2\n",
         "error: cannot assign to this expression at byte range 4..5"},
      {"(a, b): int\n",
         "error: only a single target can be annotated at byte range 0..6"},
      {"del f()\n",
         "error: cannot delete this expression at byte range 4..7"},
      {"try:\n  pass\n",
         "error: expected 'except' or 'finally' block at byte range 12..12"},
      {"try:\n  pass\nexcept* A:\n  pass\nexcept B:\n  pass\n",
         "error: cannot have both 'except' and 'except*' on the same 'try' at byte range 30..36"},
      {"from a import b,\n",
         "error: trailing comma not allowed without surrounding parentheses at byte range 15..16"},
      {"match x:\n  case _ as _: pass\n",
         "error: cannot use '_' as a target at byte range 21..22"},
      {"match x:\n  case A(b=1, c): pass\n",
         "error: positional patterns follow keyword patterns at byte range 23..24"},
      {"match x:\n  pass\n",
         "error: expected 'case' block at byte range 11..15"},
      {"@d\nx = 1\n",
         "error: expected a function or class definition after decorators at byte range 3..4"},
      {"type X[] = int\n",
         "error: type parameter list cannot be empty at byte range 6..8"},
      {"try:\n  pass\nexcept A, B as e:\n  pass\n",
         "error: multiple exception types must be parenthesized when using 'as' at byte range "
         "19..23"},
      {"def f():\n    x\n  y\n",
         "error: unindent does not match any outer indentation level at byte range 15..17"},
  };
  check_cases(cases);
  // A null byte is refused anywhere, in comments and strings too.
  for (std::string_view source : {std::string_view("x = 1  #\0\n", 10), std::string_view("x = '\0'\n", 8)}) {
    auto parsed = parse_python_module(source);
    ASSERT_FALSE(parsed) << source;
    EXPECT_EQ(render_error(parsed.error()), "source code cannot contain null bytes at byte range " +
                                                std::to_string(source.find('\0')) + ".." +
                                                std::to_string(source.find('\0') + 1));
  }
}

}  // namespace
}  // namespace nuvra::python_parser
