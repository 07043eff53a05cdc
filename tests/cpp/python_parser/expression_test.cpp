// Expression mode: golden tree dumps (kinds, fields, ranges), f-/t-string parts, string
// flags and decoded values, numbers, the invalid-input table and the depth limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "python_parser/python_parser.h"
#include "util/utf8.h"

namespace nuvra::python_parser {
namespace {

// Entry layout for the NAME_ALIASES table pulled in by the include below. Each entry pairs an
// alias usable inside a \N{...} escape with the code point it stands for. NameAliasesMatchCPython
// iterates the whole table.
struct NameAlias {
  std::string_view name;
  char32_t code_point;
};
#include "python_parser/name_aliases.inc"

// Parses in expression mode and returns either the debug rendering of the root or "ERROR " plus
// the rendered error. A row that unexpectedly fails therefore shows the parser's message inside
// the EXPECT_EQ diff rather than crashing on a missing tree.
std::string dump(std::string_view source) {
  auto r = parse_python_expression(source);
  if (!r) return "ERROR " + render_error(r.error());
  return debug_render(ref(r->expr()));
}

// One table row: source text and the exact debug_render output expected for it. Both views point
// at string literals, so the rows need no storage of their own.
struct Golden {
  std::string_view source;
  std::string_view tree;
};

// Ranges in the dumps are half-open byte offsets start..end into the source. For example, in "
// (a)\n" the name sits after two spaces and "(" at byte 3, hence 3..4; the parentheses and the
// newline belong to no node.
TEST(PythonExpression, GoldenTrees) {
  // Rows also pin associativity. In "a - b - c * d ** -e ** f", subtraction folds left (the inner
  // BinOp covers 0..5), "**" groups right, and the unary minus wraps the whole "e ** f" (17..24)
  // rather than just "e".
  const Golden cases[] = {
      {"a", R"(Name(id="a", ctx=Load, 0..1))"},
      // A parenthesized non-tuple keeps its inner range; surrounding blank space is fine.
      {"  (a)\n", R"(Name(id="a", ctx=Load, 3..4))"},
      {"(\n1) + (2\n)",
       R"(BinOp(op=+, 0..11, NumberLiteral(value="1", 2..3), NumberLiteral(value="2", 8..9)))"},
      {"(\n\n)", R"(Tuple(ctx=Load, parenthesized=true, 0..4))"},
      {"(\n# only a comment\n)", R"(Tuple(ctx=Load, parenthesized=true, 0..20))"},
      {"a, b,", R"(Tuple(ctx=Load, 0..5, Name(id="a", ctx=Load, 0..1), Name(id="b", ctx=Load, 3..4)))"},
      {"(a,)", R"(Tuple(ctx=Load, parenthesized=true, 0..4, Name(id="a", ctx=Load, 1..2)))"},
      {"a or b or c and d",
       R"(BoolOp(op=or, 0..17, Name(id="a", ctx=Load, 0..1), Name(id="b", ctx=Load, 5..6), BoolOp(op=and, 10..17, Name(id="c", ctx=Load, 10..11), Name(id="d", ctx=Load, 16..17))))"},
      {"not a < b is not c not in d",
       R"(UnaryOp(op=not, 0..27, Compare(ops=[<] [is not] [not in], 4..27, Name(id="a", ctx=Load, 4..5), Name(id="b", ctx=Load, 8..9), Name(id="c", ctx=Load, 17..18), Name(id="d", ctx=Load, 26..27))))"},
      {"a - b - c * d ** -e ** f",
       R"(BinOp(op=-, 0..24, BinOp(op=-, 0..5, Name(id="a", ctx=Load, 0..1), Name(id="b", ctx=Load, 4..5)), BinOp(op=*, 8..24, Name(id="c", ctx=Load, 8..9), BinOp(op=**, 12..24, Name(id="d", ctx=Load, 12..13), UnaryOp(op=-, 17..24, BinOp(op=**, 18..24, Name(id="e", ctx=Load, 18..19), Name(id="f", ctx=Load, 23..24)))))))"},
      {"a | b ^ c & d << e + f @ g // h",
       R"(BinOp(op=|, 0..31, Name(id="a", ctx=Load, 0..1), BinOp(op=^, 4..31, Name(id="b", ctx=Load, 4..5), BinOp(op=&, 8..31, Name(id="c", ctx=Load, 8..9), BinOp(op=<<, 12..31, Name(id="d", ctx=Load, 12..13), BinOp(op=+, 17..31, Name(id="e", ctx=Load, 17..18), BinOp(op=//, 21..31, BinOp(op=@, 21..26, Name(id="f", ctx=Load, 21..22), Name(id="g", ctx=Load, 25..26)), Name(id="h", ctx=Load, 30..31))))))))"},
      {"b if t else o",
       R"(IfExp(0..13, Name(id="b", ctx=Load, 0..1), Name(id="t", ctx=Load, 5..6), Name(id="o", ctx=Load, 12..13)))"},
      // Any ":=" target parses; the sandbox refuses the non-names.
      {"(a.b := 1)",
       R"(NamedExpr(1..9, Attribute(attr="b", ctx=Store, 1..4, Name(id="a", ctx=Load, 1..2)), NumberLiteral(value="1", 8..9)))"},
      {"f(x := 1)",
       R"(Call(0..9, Name(id="f", ctx=Load, 0..1), Arguments(1..9, NamedExpr(2..8, Name(id="x", ctx=Store, 2..3), NumberLiteral(value="1", 7..8)))))"},
      // Call: callee to ")"; keywords start at the name or "**"; source order in the walk.
      {"f(k=1, *a, **b)",
       R"(Call(0..15, Name(id="f", ctx=Load, 0..1), Arguments(1..15, Keyword(arg="k", 2..5, NumberLiteral(value="1", 4..5)), Starred(ctx=Load, 7..9, Name(id="a", ctx=Load, 8..9)), Keyword(11..14, Name(id="b", ctx=Load, 13..14)))))"},
      {"f(x for x in y)",
       R"(Call(0..15, Name(id="f", ctx=Load, 0..1), Arguments(1..15, Generator(1..15, Name(id="x", ctx=Load, 2..3), Comprehension(4..14, Name(id="x", ctx=Store, 8..9), Name(id="y", ctx=Load, 13..14))))))"},
      // A slice excludes the brackets; a tuple of slices runs to its trailing comma.
      {"x[1:2]",
       R"(Subscript(ctx=Load, 0..6, Name(id="x", ctx=Load, 0..1), Slice(2..5, NumberLiteral(value="1", 2..3), NumberLiteral(value="2", 4..5))))"},
      {"x[::, a,]",
       R"(Subscript(ctx=Load, 0..9, Name(id="x", ctx=Load, 0..1), Tuple(ctx=Load, 2..8, Slice(2..4), Name(id="a", ctx=Load, 6..7))))"},
      {"x[*a]", R"(Subscript(ctx=Load, 0..5, Name(id="x", ctx=Load, 0..1), Starred(ctx=Load, 2..4, Name(id="a", ctx=Load, 3..4))))"},
      {"(1).real.imag",
       R"(Attribute(attr="imag", ctx=Load, 0..13, Attribute(attr="real", ctx=Load, 0..8, NumberLiteral(value="1", 1..2))))"},
      {"1..real", R"(Attribute(attr="real", ctx=Load, 0..7, NumberLiteral(value="1.", 0..2)))"},
      {"lambda: 0", R"(Lambda(0..9, NumberLiteral(value="0", 8..9)))"},
      {"lambda a, /, b=1, *c, d, **e: 0",
       R"(Lambda(0..31, Parameters(7..28, ParameterWithDefault(7..8, Parameter(name="a", 7..8)), ParameterWithDefault(13..16, Parameter(name="b", 13..14), NumberLiteral(value="1", 15..16)), Parameter(name="c", 19..20), ParameterWithDefault(22..23, Parameter(name="d", 22..23)), Parameter(name="e", 27..28)), NumberLiteral(value="0", 30..31)))"},
      {"lambda *, k: k",
       R"(Lambda(0..14, Parameters(7..11, ParameterWithDefault(10..11, Parameter(name="k", 10..11))), Name(id="k", ctx=Load, 13..14)))"},
      {"lambda x, x: 0",  // duplicates are the sandbox's business
       R"(Lambda(0..14, Parameters(7..11, ParameterWithDefault(7..8, Parameter(name="x", 7..8)), ParameterWithDefault(10..11, Parameter(name="x", 10..11))), NumberLiteral(value="0", 13..14)))"},
      {"{}", R"(Dict(0..2))"},
      {"{**a, 'k': v}",
       R"(Dict(0..13, Name(id="a", ctx=Load, 3..4), StringLiteral(value="k", 6..9, StringPart(flags=', value="k", 6..9)), Name(id="v", ctx=Load, 11..12)))"},
      {"{**d for d in ds}",
       R"(DictComp(0..17, Name(id="d", ctx=Load, 3..4), Comprehension(5..16, Name(id="d", ctx=Store, 9..10), Name(id="ds", ctx=Load, 14..16))))"},
      {"{a for a, in b if c if d}",
       R"(SetComp(0..25, Name(id="a", ctx=Load, 1..2), Comprehension(3..24, Tuple(ctx=Store, 7..9, Name(id="a", ctx=Store, 7..8)), Name(id="b", ctx=Load, 13..14), Name(id="c", ctx=Load, 18..19), Name(id="d", ctx=Load, 23..24))))"},
      {"[x async for [x, *y] in z]",
       R"(ListComp(0..26, Name(id="x", ctx=Load, 1..2), Comprehension(is_async=true, 3..25, List(ctx=Store, 13..20, Name(id="x", ctx=Store, 14..15), Starred(ctx=Store, 17..19, Name(id="y", ctx=Store, 18..19))), Name(id="z", ctx=Load, 24..25))))"},
      {"await x + (yield)",
       R"(BinOp(op=+, 0..17, Await(0..7, Name(id="x", ctx=Load, 6..7)), Yield(11..16)))"},
      {"(yield from a)", R"(YieldFrom(1..13, Name(id="a", ctx=Load, 12..13)))"},
      {"1if 1else 0x1for 2",  // keywords right after numbers, as CPython allows
       R"(IfExp(0..18, NumberLiteral(value="1", 0..1), NumberLiteral(value="1", 4..5), BoolOp(op=or, 10..18, NumberLiteral(value="0x1f", 10..14), NumberLiteral(value="2", 17..18))))"},
      {"(yield a, b)",
       R"(Yield(1..11, Tuple(ctx=Load, 7..11, Name(id="a", ctx=Load, 7..8), Name(id="b", ctx=Load, 10..11))))"},
      {"(*a, b)", R"(Tuple(ctx=Load, parenthesized=true, 0..7, Starred(ctx=Load, 1..3, Name(id="a", ctx=Load, 2..3)), Name(id="b", ctx=Load, 5..6)))"},
      {"... is None is not True", R"(Compare(ops=[is] [is not], 0..23, EllipsisLiteral(0..3), NoneLiteral(7..11), BooleanLiteral(value=True, 19..23)))"},
      // Identifiers are NFKC-normalised like CPython's; the range is the text as written.
      {"\xef\xac\x81", R"(Name(id="fi", ctx=Load, 0..3))"},
      // Values keep their characters; bytes that are not UTF-8 are escaped, so the form
      // (which refusal messages carry) is always UTF-8.
      {"b'\\xff\\xc3\\xa9'",
       "BytesLiteral(value=\"\\xff\xc3\xa9\", 0..15, BytesPart(flags=b', value=\"\\xff\xc3\xa9\", 0..15))"},
      {"'\\ud800\\u00e9'",
       "StringLiteral(value=\"\\xed\\xa0\\x80\xc3\xa9\", 0..14, StringPart(flags=', value=\"\\xed\\xa0\\x80\xc3\xa9\", 0..14))"},
  };
  // Each row is checked independently; the streamed source names the failing row, since the table
  // itself has no row labels.
  for (const Golden& c : cases) {
    EXPECT_EQ(dump(c.source), c.tree) << "source: " << c.source;
  }
}

// f-/t-strings: parts, literal elements, replacement fields with braces, debug text,
// conversions and format specs with nested fields.
TEST(PythonExpression, InterpolatedStrings) {
  // Format specs exclude the ":" and the closing brace of their field. In "f'{x:>{w}}'" the spec
  // runs 5..9, from ">" through the nested field's "}", while the outer field covers 2..10.
  const Golden cases[] = {
      {"f'Hello {price!r:.2f}'",
       R"(FString(0..22, FStringPart(flags=f', 0..22, LiteralElement(value="Hello ", 2..8), InterpolationElement(conversion=r, 8..21, Name(id="price", ctx=Load, 9..14), FormatSpec(17..20, LiteralElement(value=".2f", 17..20))))))"},
      {"t'Hello {name!r:>10}'",
       R"(TString(0..21, TStringPart(flags=t', 0..21, LiteralElement(value="Hello ", 2..8), InterpolationElement(conversion=r, 8..20, Name(id="name", ctx=Load, 9..13), FormatSpec(16..19, LiteralElement(value=">10", 16..19))))))"},
      {"f'{x:>{w}}'",
       R"(FString(0..11, FStringPart(flags=f', 0..11, InterpolationElement(2..10, Name(id="x", ctx=Load, 3..4), FormatSpec(5..9, LiteralElement(value=">", 5..6), InterpolationElement(6..9, Name(id="w", ctx=Load, 7..8)))))))"},
      {"f'{ x = }'",
       R"(FString(0..10, FStringPart(flags=f', 0..10, InterpolationElement(debug_leading=" ", debug_trailing=" = ", 2..9, Name(id="x", ctx=Load, 4..5)))))"},
      {"'a' f'{x}'",
       R"(FString(0..10, StringPart(flags=', value="a", 0..3), FStringPart(flags=f', 4..10, InterpolationElement(6..9, Name(id="x", ctx=Load, 7..8)))))"},
      {"f'{{x}}'", R"(FString(0..8, FStringPart(flags=f', 0..8, LiteralElement(value="{x}", 2..7))))"},
      // Nested same-quote strings (PEP 701), and a field spanning lines with a comment.
      {"f'{d['k']}'",
       R"(FString(0..11, FStringPart(flags=f', 0..11, InterpolationElement(2..10, Subscript(ctx=Load, 3..9, Name(id="d", ctx=Load, 3..4), StringLiteral(value="k", 5..8, StringPart(flags=', value="k", 5..8)))))))"},
      {"f'{f'{x}'}'",
       R"(FString(0..11, FStringPart(flags=f', 0..11, InterpolationElement(2..10, FString(3..9, FStringPart(flags=f', 3..9, InterpolationElement(5..8, Name(id="x", ctx=Load, 6..7))))))))"},
      {"f'{a # c\n}'",
       R"(FString(0..11, FStringPart(flags=f', 0..11, InterpolationElement(2..10, Name(id="a", ctx=Load, 3..4)))))"},
      {"f'{x:=5}'",  // ":" starts the spec, not a walrus
       R"(FString(0..9, FStringPart(flags=f', 0..9, InterpolationElement(2..8, Name(id="x", ctx=Load, 3..4), FormatSpec(5..7, LiteralElement(value="=5", 5..7))))))"},
      {"f'{(x:=5)}'",
       R"(FString(0..11, FStringPart(flags=f', 0..11, InterpolationElement(2..10, NamedExpr(4..8, Name(id="x", ctx=Store, 4..5), NumberLiteral(value="5", 7..8))))))"},
      {"f'{a!=b}'",
       R"(FString(0..9, FStringPart(flags=f', 0..9, InterpolationElement(2..8, Compare(ops=[!=], 3..7, Name(id="a", ctx=Load, 3..4), Name(id="b", ctx=Load, 6..7))))))"},
      {"rf'\\d{x}' Rf\"\"\"{y}\"\"\"",
       R"(FString(0..21, FStringPart(flags=rf', 0..9, LiteralElement(value="\\d", 3..5), InterpolationElement(5..8, Name(id="x", ctx=Load, 6..7))), FStringPart(flags=Rf""", 10..21, InterpolationElement(15..18, Name(id="y", ctx=Load, 16..17)))))"},
      {"f'\\n{x}\\x41'",
       R"(FString(0..12, FStringPart(flags=f', 0..12, LiteralElement(value="\x0a", 2..4), InterpolationElement(4..7, Name(id="x", ctx=Load, 5..6)), LiteralElement(value="A", 7..11))))"},
      {"t'a' t'{b}'",
       R"(TString(0..11, TStringPart(flags=t', 0..4, LiteralElement(value="a", 2..3)), TStringPart(flags=t', 5..11, InterpolationElement(7..10, Name(id="b", ctx=Load, 8..9)))))"},
      {"f'{x!a}{y!s}'",
       R"(FString(0..13, FStringPart(flags=f', 0..13, InterpolationElement(conversion=a, 2..7, Name(id="x", ctx=Load, 3..4)), InterpolationElement(conversion=s, 7..12, Name(id="y", ctx=Load, 8..9)))))"},
  };
  // Same per-row check as the golden trees, with the source attached to any mismatch.
  for (const Golden& c : cases) {
    EXPECT_EQ(dump(c.source), c.tree) << "source: " << c.source;
  }
}

// String flags and decoded values, one part per row.
TEST(PythonExpression, StringFlagsAndValues) {
  // flags is compared as the raw bit pattern of the first part's StringFlags, so a row with
  // several set bits must list all of them, as "Rb'...'" does. value is the fully decoded content,
  // not the source text.
  struct Case {
    std::string_view source;
    uint16_t flags;
    std::string_view value;
  };
  using F = StringFlags;
  // Rows with embedded NUL bytes build their expectation as std::string_view(ptr, len). Built from
  // a plain literal, the view would stop at the first NUL and compare an empty or shortened value.
  const Case cases[] = {
      {"'a'", 0, "a"},
      {"\"a\"", F::DOUBLE_QUOTE, "a"},
      {"'''a\nb'''", F::TRIPLE, "a\nb"},
      {"u'x'", F::PREFIX_U, "x"},
      {"r'\\d'", F::RAW_LOWER, "\\d"},
      {"R'\\d'", F::RAW_UPPER, "\\d"},
      {"'\\t\\x41\\101\\u00e9\\N{BULLET}\\q'", 0, "\tAA\xc3\xa9\xe2\x80\xa2\\q"},
      {"'\\ud800'", 0, "\xed\xa0\x80"},  // lone surrogate kept (WTF-8)
      {"'a\\\nb'", 0, "ab"},
      {"b'\\x00A\\xff'", F::PREFIX_B, std::string_view("\0A\xff", 3)},
      {"Rb'\\x'", F::PREFIX_B | F::RAW_UPPER, "\\x"},
      {"b'\\u1234'", F::PREFIX_B, "\\u1234"},
      {"'\\N{LATIN SMALL LETTER E WITH ACUTE}'", 0, "\xc3\xa9"},
      {"'\\N{latin small letter e with acute}'", 0, "\xc3\xa9"},
      // Name aliases of every kind, in any case.
      {"'\\N{BYTE ORDER MARK}\\N{bom}\\N{ZWNBSP}'", 0, "\xef\xbb\xbf\xef\xbb\xbf\xef\xbb\xbf"},
      {"'\\N{LINE FEED}\\N{LF}\\N{Nl}\\N{end of line}'", 0, "\n\n\n\n"},
      {"'\\N{NULL}\\N{NUL}'", 0, std::string_view("\0\0", 2)},
      {"'\\N{NBSP}\\N{ZWSP}\\N{VS1}\\N{VS256}'", 0, "\xc2\xa0\xe2\x80\x8b\xef\xb8\x80\xf3\xa0\x87\xaf"},
      {"'\\N{PADDING CHARACTER}\\N{LATIN CAPITAL LETTER GHA}'", 0, "\xc2\x80\xc6\xa2"},
  };
  // Every row is a single literal, so only parts[0] is inspected, while value comes from the whole
  // expression. For one part the two agree.
  for (const Case& c : cases) {
    auto r = parse_python_expression(c.source);
    ASSERT_TRUE(r) << c.source << ": " << render_error(r.error());
    const Expr* e = r->expr();
    const StringPart* part = nullptr;
    std::string_view value;
    // A row that parses to something other than a str or bytes literal leaves part null. The
    // ASSERT_NE below then ends the test before any dereference.
    if (auto* s = as<StringExpr>(e)) {
      part = s->parts[0];
      value = s->value;
    } else if (auto* b = as<BytesExpr>(e)) {
      part = b->parts[0];
      value = b->value;
    }
    ASSERT_NE(part, nullptr) << c.source;
    EXPECT_EQ(part->flags.bits, c.flags) << c.source;
    EXPECT_EQ(value, c.value) << c.source;
  }
  // Implicit concatenation keeps the parts and joins the value.
  auto r = parse_python_expression("'a' \"b\"\n");
  // Two literals separated by a space: the joined expression's range runs from the first quote to
  // the last, 0..7, and leaves out the trailing newline.
  ASSERT_TRUE(r);
  auto* s = as<StringExpr>(r->expr());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->parts.size(), 2u);
  EXPECT_EQ(s->value, "ab");
  EXPECT_EQ(s->range, (ByteRange{0, 7}));
}

// Every alias of the table, in lower case too, decodes to the code point the machine's
// CPython gives it; aliases newer than that CPython's Unicode are ours alone.
TEST(PythonExpression, NameAliasesMatchCPython) {
  // Shell command running a Python script given with -c inside single quotes. For each argument it
  // builds the source '\N{name}', writing the quote as \x27 because a raw single quote would end
  // the shell quoting. It then prints the ord of literal_eval's result, or -1 when that
  // interpreter raises SyntaxError for an unknown name.
  std::string command =
      "/usr/bin/python3 -c 'import ast, sys\n"
      "for n in sys.argv[1:]:\n"
      "    try: print(ord(ast.literal_eval(\"\\x27\\\\N{\" + n + \"}\\x27\")))\n"
      "    except SyntaxError: print(-1)\n'";
  // Each alias is appended twice, as written and lowercased, each wrapped in single quotes so that
  // names with spaces stay one argv entry. This order, alias by alias with the written form first,
  // is the order the reading loop below consumes answers in.
  for (const NameAlias& a : NAME_ALIASES) {
    std::string lower(a.name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    command += " '" + std::string(a.name) + "' '" + lower + "'";
  }
  // popen runs the command through the shell and exposes the script's standard output; answers are
  // read one integer per line as they arrive.
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // known counts answers where CPython recognised the name; compared counts those that also
  // matched our code point.
  int known = 0, compared = 0;
  for (const NameAlias& a : NAME_ALIASES) {
    // One expected UTF-8 encoding serves both variants, since case must not change the decoded
    // character.
    std::string expected(utf8::encode(a.code_point));
    for (int variant = 0; variant < 2; ++variant) {
      long theirs = -2;
      // A short or garbled output stream fails here with the alias name, instead of silently
      // pairing answers with the wrong aliases.
      ASSERT_EQ(std::fscanf(pipe, "%ld", &theirs), 1) << a.name;
      std::string name(a.name);
      if (variant == 1) {
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      // Our decoder is checked for every variant, including names that this interpreter does not
      // know: -1 only skips the comparison with CPython below.
      auto r = parse_python_expression("'\\N{" + name + "}'");
      ASSERT_TRUE(r) << name << ": " << render_error(r.error());
      EXPECT_EQ(as<StringExpr>(r->expr())->value, expected) << name;
      if (theirs < 0) continue;
      ++known;
      // Adds 1 exactly when CPython's answer equals the table's code point. With the final
      // EXPECT_EQ(compared, known), this gives one summary check on top of the per-name
      // expectations.
      compared += theirs == static_cast<long>(a.code_point);
      EXPECT_EQ(theirs, static_cast<long>(a.code_point)) << name;
    }
  }
  // A missing interpreter or a script error shows up as a nonzero exit status here, even if some
  // numbers were read.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(compared, known);
  // Guards against a run where the interpreter answered -1 for nearly everything, which would make
  // the comparison vacuous. Both variants of each alias count toward this total.
  EXPECT_GT(known, 800);  // CPython 3.11 knows all but the newest few
}

// Checks the kind the number is classified as, its verbatim text, and the decoded value that
// applies to that kind.
TEST(PythonExpression, Numbers) {
  // fits and int_value are only checked for Int rows; value is only checked for Float and Complex
  // rows. Unused fields are zero.
  struct Case {
    std::string_view source;
    NumberKind kind;
    bool fits;
    uint64_t int_value;
    double value;  // float value or imaginary part
  };
  // A decimal exponent beyond the double range is expected to decode to infinity, as "1e999" and
  // "1e999J" show, not to be rejected.
  const double inf = INFINITY;
  // 18446744073709551615 is 2^64 - 1, the largest value a uint64_t holds, so it fits. One more
  // sets fits_u64 to false with int_value 0, and the literal still parses.
  const Case cases[] = {
      {"0", NumberKind::Int, true, 0, 0},
      {"1_000", NumberKind::Int, true, 1000, 0},
      {"0xff", NumberKind::Int, true, 255, 0},
      {"0o17", NumberKind::Int, true, 15, 0},
      {"0b_101", NumberKind::Int, true, 5, 0},
      {"18446744073709551615", NumberKind::Int, true, 18446744073709551615ull, 0},
      {"18446744073709551616", NumberKind::Int, false, 0, 0},
      {"1.5", NumberKind::Float, false, 0, 1.5},
      {".5e-3", NumberKind::Float, false, 0, 0.0005},
      {"1e999", NumberKind::Float, false, 0, inf},
      {"1e-999", NumberKind::Float, false, 0, 0.0},
      {"2j", NumberKind::Complex, false, 0, 2.0},
      {"1e999J", NumberKind::Complex, false, 0, inf},
      {"01.5", NumberKind::Float, false, 0, 1.5},
      {"00", NumberKind::Int, true, 0, 0},
  };
  for (const Case& c : cases) {
    auto r = parse_python_expression(c.source);
    ASSERT_TRUE(r) << c.source << ": " << render_error(r.error());
    auto* n = as<NumberExpr>(r->expr());
    ASSERT_NE(n, nullptr) << c.source;
    EXPECT_EQ(n->number_kind, c.kind) << c.source;
    // The text is the literal as written, so "1_000" keeps its underscore and "0b_101" its prefix.
    EXPECT_EQ(n->text, c.source);
    if (c.kind == NumberKind::Int) {
      EXPECT_EQ(n->fits_u64, c.fits) << c.source;
      EXPECT_EQ(n->int_value, c.int_value) << c.source;
    } else {
      // Exact equality is intended: each expectation is the double that the same decimal text
      // rounds to. Underflow such as "1e-999" must come out as exactly 0.0.
      EXPECT_EQ(c.kind == NumberKind::Float ? n->float_value : n->imag, c.value) << c.source;
    }
  }
}

// Invalid input: rejected with the rendered "<description> at byte range a..b".
TEST(PythonExpression, InvalidInputs) {
  // error is the full rendered message, description plus " at byte range start..end".
  struct Case {
    std::string_view source;
    std::string_view error;
  };
  // Ranges point at the offending text. In "a\n+ b" the newline is byte 1..2; in "f(x for x in y,
  // 1)" the unparenthesized generator spans 2..14, from "x" to the end of "y".
  const Case cases[] = {
      {"", "expected an expression at byte range 0..0"},
      {"a +", "expected an expression at byte range 3..3"},
      {"a\n+ b", "unexpected line break outside brackets at byte range 1..2"},
      {"a b", "unexpected text after the expression at byte range 2..3"},
      {"(a", "bracket was never closed at byte range 0..1"},
      {"(a]", "closing bracket does not match an opening bracket at byte range 2..3"},
      {"a)", "unexpected text after the expression at byte range 1..2"},
      {"f(**a, b)", "positional argument follows keyword argument unpacking at byte range 7..8"},
      {"f(**a, *b)", "positional argument follows keyword argument unpacking at byte range 7..8"},
      {"f(k=1, b)", "positional argument follows keyword argument at byte range 7..8"},
      {"f(x for x in y, 1)", "generator expression must be parenthesized at byte range 2..14"},
      {"[x for 1 in y]", "cannot assign to this expression at byte range 7..8"},
      {"lambda a=1, b: 0", "parameter without a default follows parameter with a default at byte range 12..13"},
      {"lambda *: 0", "named parameters must follow bare * at byte range 8..9"},
      {"(*a)", "cannot use starred expression here at byte range 1..3"},
      {"*a, b", "cannot use starred expression here at byte range 0..2"},
      {"a if b", "expected 'else' after 'if' expression at byte range 6..6"},
      {"'abc", "unterminated string literal at byte range 0..4"},
      {"'''abc", "unterminated triple-quoted string literal at byte range 0..6"},
      {"f'{x'", "unterminated string literal at byte range 4..5"},
      {"f'{x:{y}", "unterminated f-string literal at byte range 0..8"},
      {"f'{}'", "f-string: valid expression required before '}' at byte range 3..4"},
      {"f'{x!z}'", "f-string: invalid conversion character: expected 's', 'r', or 'a' at byte range 5..6"},
      {"f'}'", "f-string: single '}' is not allowed at byte range 2..3"},
      // A non-ASCII character is named whole; an escape cut short by one ends before it.
      {"b'\xc3\xa9'", "bytes can only contain ASCII literal characters at byte range 2..4"},
      {"b'\\\xe2\x82\xac'", "bytes can only contain ASCII literal characters at byte range 3..6"},
      {"'\\u00e\xf0\x9f\x98\x80'", "truncated \\uXXXX escape at byte range 1..6"},
      {"'\\U0001F60\xf0\x9f\x98\x80'", "invalid \\UXXXXXXXX escape at byte range 1..10"},
      {"'\\x4\xc3\xa9'", "truncated \\xXX escape at byte range 1..4"},
      {"'\\N\xc3\xa9'", "malformed or unknown \\N character name at byte range 1..3"},
      {"'a' b'b'", "cannot mix bytes and nonbytes literals at byte range 0..8"},
      {"t'a' 'b'", "cannot mix t-string literals with string or bytes literals at byte range 0..8"},
      {"'\\x4'", "truncated \\xXX escape at byte range 1..4"},
      {"'\\N{NO SUCH NAME}'", "malformed or unknown \\N character name at byte range 1..17"},
      {"012", "leading zeros in decimal integer literals are not permitted at byte range 0..3"},
      {"1__0", "invalid number literal at byte range 0..4"},
      {"0x", "invalid number literal at byte range 0..2"},
      {"0b1async", "invalid number literal at byte range 0..8"},
      {"1abc", "invalid number literal at byte range 0..4"},
      {"*a", "cannot use starred expression here at byte range 0..2"},
      {"a $ b", "invalid character at byte range 2..3"},
      {std::string_view("a\0", 2), "source code cannot contain null bytes at byte range 1..2"},
      {"\xff", "invalid UTF-8 at byte range 0..1"},
      {"x = 1", "unexpected text after the expression at byte range 2..3"},
      {"y := 1", "unexpected text after the expression at byte range 2..4"},
      {"yield x", "yield expression must be parenthesized here at byte range 0..5"},
      {"a \\ b", "unexpected character after line continuation character at byte range 2..3"},
  };
  // ASSERT_FALSE stops the test on an accepted row, before r.error() would be read from a
  // successful result.
  for (const Case& c : cases) {
    auto r = parse_python_expression(c.source);
    ASSERT_FALSE(r) << "accepted: " << c.source;
    EXPECT_EQ(render_error(r.error()), c.error) << "source: " << c.source;
    // The error range must lie within the source, including for empty input, where 0..0 is
    // expected.
    EXPECT_LE(r.error().range.end, c.source.size()) << c.source;
    // Both ends must fall on UTF-8 character boundaries, so a message slicing the source never
    // splits a character. In "b'\xc3\xa9'" the range 2..4 covers both bytes of the two-byte
    // character.
    EXPECT_TRUE(utf8::is_boundary(c.source, r.error().range.start) && utf8::is_boundary(c.source, r.error().range.end))
        << c.source;
  }
}

// Deep nesting ends in an error, never a stack overflow; moderate nesting parses.
TEST(PythonExpression, NestingDepthLimit) {
  // unit is repeated to build the input; error is the expected description alone, because the
  // reported range depends on the unit.
  struct Deep {
    std::string_view unit;
    std::string_view error;
  };
  // The first six units open a bracket each time and hit the bracket limit. The rest recurse
  // through prefix operators, lambdas, f-string fields or right-associative forms without brackets
  // and hit the general depth limit.
  const Deep deep_cases[] = {
      {"(", "too many nested parentheses"}, {"[", "too many nested parentheses"},
      {"{", "too many nested parentheses"}, {"f(", "too many nested parentheses"},
      {"a[", "too many nested parentheses"}, {"-(", "too many nested parentheses"},
      {"-", "too deeply nested"},           {"not ", "too deeply nested"},
      {"lambda: ", "too deeply nested"},    {"f'{", "too deeply nested"},
      {"a ** ", "too deeply nested"},       {"a if b else ", "too deeply nested"},
      {"lambda a=", "too deeply nested"},
  };
  // Every input is left unclosed, so the depth error must be what surfaces, not an
  // unclosed-bracket error. A crash from stack exhaustion would abort the whole binary instead.
  for (const Deep& c : deep_cases) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += c.unit;
    auto r = parse_python_expression(deep);
    ASSERT_FALSE(r) << c.unit;
    EXPECT_EQ(r.error().description, c.error) << c.unit << ": " << render_error(r.error());
  }
  // CPython's bracket limit: 200 open brackets of any kinds parse, the 201st is refused.
  for (std::string_view unit : {"(", "[", "{", "f(", "a[", "-(", "not (", "[(", "lambda: ("}) {
    // Builds depth copies of unit, then closes them by scanning the opening text backwards and
    // emitting the matching closer for each bracket character only. For example, unit "a[" at
    // depth 2 gives "a[a[1]]", and "[(" at depth 1 gives "[(1)]".
    auto nested = [&](int depth) {
      std::string open, close;
      for (int i = 0; i < depth; ++i) open += unit;
      for (size_t i = open.size(); i-- > 0;) {
        char c = open[i];
        if (c == '(' || c == '[' || c == '{') close += c == '(' ? ')' : c == '[' ? ']' : '}';
      }
      return open + "1" + close;
    };
    // Units such as "[(" open two brackets per repetition, so the number of levels is scaled to
    // keep the bracket count at 200.
    size_t per_level = std::count_if(unit.begin(), unit.end(), [](char c) { return c == '(' || c == '[' || c == '{'; });
    // For "[(" this gives 100 levels, exactly 200 brackets, while levels + 1 gives 202; for
    // single-bracket units it gives 200 and 201.
    int levels = static_cast<int>(200 / per_level);
    EXPECT_TRUE(parse_python_expression(nested(levels))) << unit;
    auto r = parse_python_expression(nested(levels + 1));
    ASSERT_FALSE(r) << unit;
    // Finds the byte offset of the 201st opening bracket, which the error must point at. For unit
    // "f(", the i-th "(" sits at 2i - 1, so the expected range is 401..402.
    std::string text = nested(levels + 1);
    size_t bracket = 0, seen = 0;
    for (; bracket < text.size(); ++bracket) {
      char c = text[bracket];
      if ((c == '(' || c == '[' || c == '{') && ++seen == 201) break;
    }
    EXPECT_EQ(render_error(r.error()),
              "too many nested parentheses at byte range " + std::to_string(bracket) + ".." + std::to_string(bracket + 1))
        << unit;
  }
  // The deepest recursion the limits let through: every bracket level at its costliest in
  // frames, and an operator chain inside the innermost one.
  std::string deepest;
  // 200 "a[" units use the full bracket allowance with the costliest bracket form.
  for (int i = 0; i < 200; ++i) deepest += "a[";
  // A chain of 700 unary minus signs then recurses further inside the innermost subscript; the
  // whole text must still parse.
  for (int i = 0; i < 700; ++i) deepest += "-";
  deepest += "1" + std::string(200, ']');
  EXPECT_TRUE(parse_python_expression(deepest));
  // Left-assoc chains fold without recursion but make deep trees: bounded too, so that
  // recursive consumers are safe. Flat nodes (and/or, comparisons, lists) are not deep.
  for (std::string_view unit : {" + a", ".b", "()", "[0]"}) {
    // Each unit extends a left-associative chain, so "a + a + a" is BinOp(BinOp(a, a), a) and
    // depth grows by one per unit. 100000 units must be refused, 500 must parse.
    std::string chain = "a";
    for (int i = 0; i < 100000; ++i) chain += unit;
    auto r = parse_python_expression(chain);
    ASSERT_FALSE(r) << unit;
    EXPECT_EQ(r.error().description, "too deeply nested") << unit;
    chain = "a";
    for (int i = 0; i < 500; ++i) chain += unit;
    auto ok = parse_python_expression(chain);
    ASSERT_TRUE(ok) << unit;
    // Accepted trees stay within MAX_TREE_DEPTH, so code that recurses over a parsed tree has a
    // known bound.
    EXPECT_LE(tree_depth(ref(ok->expr())), MAX_TREE_DEPTH);
  }
  // "and" chains, comparison chains and list elements become one node with many siblings, so
  // 100000 units stay shallow and must parse.
  for (std::string_view unit : {" and a", " < a", ", a"}) {
    std::string flat = "[a";
    for (int i = 0; i < 100000; ++i) flat += unit;
    EXPECT_TRUE(parse_python_expression(flat + "]")) << unit;
  }
  // The walk is iterative: a tree deeper than any parse (as a rewriter might build) is fine.
  auto r = parse_python_expression("-a");
  ASSERT_TRUE(r);
  Expr* e = r->expr();
  for (int i = 0; i < 200000; ++i) {
    // Nodes are allocated in the parse's arena and reuse the inner range, so the extra layers need
    // no ranges of their own.
    UnaryOp* u = new_node<UnaryOp>(*r->arena, e->range);
    u->operand = e;
    e = u;
  }
  EXPECT_EQ(tree_depth(ref(e)), 200002u);
  // Rendering such a tree must also finish; the test only asserts it produced some text.
  EXPECT_FALSE(debug_render(ref(e)).empty());
}

// Lines and columns are 1-based, and columns count characters rather than bytes.
TEST(PythonExpression, LineTable) {
  // The text mixes line ends: "\r\n" at 2..4 is one break, a lone "\r" at 6 is a break, then "\n"
  // at 9. The last line holds a two-byte character at 10..11 followed by "x" at 12.
  std::string_view text = "ab\r\ncd\ref\n\xc3\xa9x";
  LineIndex index = build_line_index(text);
  EXPECT_EQ(line_column_at(index, text, 0), (LineColumn{1, 1}));
  EXPECT_EQ(line_column_at(index, text, 4), (LineColumn{2, 1}));
  EXPECT_EQ(line_column_at(index, text, 7), (LineColumn{3, 1}));
  EXPECT_EQ(line_column_at(index, text, 12), (LineColumn{4, 2}));  // after "é"
  // Offsets past the end clamp to the end, byte 13, which is column 3 on the last line.
  EXPECT_EQ(line_column_at(index, text, 99), (LineColumn{4, 3}));  // clamped
  // The cursor answers alike, forward, inside a character, past the end and backward.
  LineColumnCursor cursor(index, text);
  for (uint32_t offset : {0u, 1u, 2u, 4u, 5u, 10u, 11u, 12u, 99u, 3u, 12u, 7u, 1u})
    EXPECT_EQ(cursor.at(offset), line_column_at(index, text, offset)) << offset;
}

// The walk visits in source order, may skip children, and always leaves.
TEST(PythonExpression, SourceOrderWalk) {
  // The walk visits the callee and arguments before the subscript's index, which follows source
  // order rather than any field order.
  auto r = parse_python_expression("f(k=a, *b)[c if d else e]");
  ASSERT_TRUE(r);
  // The visitor passes its context as void*; both callbacks cast it back to Log.
  struct Log {
    std::string text;
  } log;
  // Enter appends "<Kind" and leave appends ">". IfExp returns SkipChildren, so its three operands
  // are never logged, but its leave still fires, which gives "<IfExp>".
  SourceOrderVisitor v{&log,
                       [](void* c, NodeRef n) {
                         auto& l = static_cast<Log*>(c)->text;
                         l += "<" + std::string(node_kind_name(n.kind));
                         return n.kind == NodeKind::IfExp ? WalkAction::SkipChildren : WalkAction::Traverse;
                       },
                       [](void* c, NodeRef n) {
                         static_cast<Log*>(c)->text += ">";
                         (void)n;
                       }};
  walk_source_order(ref(r->expr()), v);
  EXPECT_EQ(log.text, "<Subscript<Call<Name><Arguments<Keyword<Name>><Starred<Name>>>><IfExp>>");
}

}  // namespace
}  // namespace nuvra::python_parser

namespace nuvra::python_parser {
namespace {

// The fixed numbering other components print or key on.
TEST(PythonExpression, KindNumbering) {
  // Yields -1 when parsing fails, so a bad source fails the comparison instead of dereferencing an
  // error result.
  auto number = [](std::string_view source) {
    auto r = parse_python_expression(source);
    return r ? static_cast<int>(expr_kind_number(r->expr()->kind)) : -1;
  };
  EXPECT_EQ(number("[a, b]"), 29);
  EXPECT_EQ(number("obj.attr"), 25);
  EXPECT_EQ(number("items[0]"), 26);
  EXPECT_EQ(number("(x for x in y)"), 11);
  EXPECT_EQ(number("t'x'"), 18);
  // node_kind maps each family's kind into one shared NodeKind numbering. The same name lands on
  // different numbers per family, as the two IpyEscapeCommand rows show (59 and 26).
  EXPECT_EQ(static_cast<uint32_t>(node_kind(ExprKind::BoolOp)), 27u);
  EXPECT_EQ(static_cast<uint32_t>(node_kind(ExprKind::IpyEscapeCommand)), 59u);
  EXPECT_EQ(static_cast<uint32_t>(node_kind(StmtKind::IpyEscapeCommand)), 26u);
  EXPECT_EQ(static_cast<uint32_t>(node_kind(PatternKind::MatchOr)), 70u);
  EXPECT_EQ(static_cast<uint32_t>(node_kind(TypeParamKind::ParamSpec)), 73u);
  EXPECT_EQ(static_cast<uint32_t>(node_kind(StringPartKind::TString)), 90u);
  EXPECT_EQ(node_kind_name(NodeKind::Identifier), "Identifier");
  EXPECT_EQ(node_kind_name(NodeKind::None), "None");
}

// Rewriters build new nodes in the parse's arena; the tree keeps working after a move.
TEST(PythonExpression, RewriteInArena) {
  // Builds variable(a) + b by splicing a new Call in place of the left operand.
  auto r = parse_python_expression("a + b");
  ASSERT_TRUE(r);
  // The result is moved out before any rewriting, so every node below is reached through the
  // moved-to object.
  ParsedExpression parsed = std::move(*r);
  auto* bin = as<BinOp>(parsed.expr());
  ASSERT_NE(bin, nullptr);
  // The new nodes take the left operand's range 0..1. The Arguments node is given none, which is
  // why it renders as 0..0.
  Call* call = new_node<Call>(*parsed.arena, bin->left->range);
  Name* callee = new_node<Name>(*parsed.arena, bin->left->range);
  callee->id = "variable";
  call->func = callee;
  // The original Name "a" becomes the call's only positional argument.
  std::vector<Expr*> args{bin->left};
  call->arguments.args = parsed.arena->copy(args);
  // After this assignment, "a" is reachable only through the Call, and the render checks that the
  // whole spliced tree prints in order.
  bin->left = call;
  EXPECT_EQ(debug_render(ref(parsed.expr())),
            R"(BinOp(op=+, 0..5, Call(0..1, Name(id="variable", ctx=Load, 0..1), Arguments(0..0, Name(id="a", ctx=Load, 0..1))), Name(id="b", ctx=Load, 4..5)))");
}

}  // namespace
}  // namespace nuvra::python_parser
