// Parser: canonical tree dumps with byte spans (parentheses kept as nodes), literal
// values, syntax and early errors with their positions, and the nesting limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "js_parser/js_parser.h"
#include "js_test_util.h"

namespace nuvra::js_parser {
namespace {

using testing::dump;

// Parses the source, writes one "error <message>" line per parse error, then appends the tree
// dump. The tree is dumped even when errors exist, so any case with an unexpected error fails with
// its message visible at the head of the mismatch.
std::string dump_source(std::string_view source) {
  ParsedProgram parsed = parse_javascript_program(source);
  std::string out;
  for (const SyntaxError& e : parsed.errors) out += "error " + std::string(error_message(e.code)) + "\n";
  return out + dump(parsed.program);
}

// Each case compares the whole canonical dump, so a wrong span, kind, operator or child order
// anywhere in the tree fails the row. Spans are byte offsets with an exclusive end: in "(a)" the
// ParenthesizedExpression covers 0:3 and the identifier inside covers 1:2.
TEST(JsParser, TreeDumpsCarrySpansAndKeepParentheses) {
  // One row per source: the text to parse and the exact dump expected for it, built from string
  // literals.
  struct Case {
    std::string_view source;
    std::string_view tree;
  } cases[] = {
      {"(a)", "(Program 0:3 (ExpressionStatement 0:3 (ParenthesizedExpression 0:3 (IdentifierReference 1:2 'a'))))"},
      {"((a + b)) * c",
       "(Program 0:13 (ExpressionStatement 0:13 (BinaryExpression 0:13 * (ParenthesizedExpression 0:9 "
       "(ParenthesizedExpression 1:8 (BinaryExpression 2:7 + (IdentifierReference 2:3 'a') (IdentifierReference 6:7 "
       "'b')))) (IdentifierReference 12:13 'c'))))"},
      // Call arguments, a parenthesised argument and a spread.
      {"f(a, (b), ...c)",
       "(Program 0:15 (ExpressionStatement 0:15 (CallExpression 0:15 (IdentifierReference 0:1 'f') "
       "(IdentifierReference 2:3 'a') (ParenthesizedExpression 5:8 (IdentifierReference 6:7 'b')) (SpreadElement 10:14 "
       "(IdentifierReference 13:14 'c')))))"},
      // Object keys of every form; methods' functions start at their parameters.
      {"x = { a, b: 1, [c]: d, \"e\": f, 1.5: g, m() {}, get h() {}, async *i() {} }",
       "(Program 0:74 (ExpressionStatement 0:74 (AssignmentExpression 0:74 = (IdentifierReference 0:1 'x') "
       "(ObjectExpression 4:74 (Property 6:7 (IdentifierName 6:7 'a') (IdentifierReference 6:7 'a')) (Property 9:13 "
       "(IdentifierName 9:10 'b') (NumericLiteral 12:13 '1')) (Property 15:21 (IdentifierReference 16:17 'c') "
       "(IdentifierReference 20:21 'd')) (Property 23:29 (StringLiteral 23:26 'e') (IdentifierReference 28:29 'f')) "
       "(Property 31:37 (NumericLiteral 31:34 '1.5') (IdentifierReference 36:37 'g')) (Property 39:45 (IdentifierName "
       "39:40 'm') (FunctionExpression 40:45 (FunctionBody 43:45))) (Property 47:57 (IdentifierName 51:52 'h') "
       "(FunctionExpression 52:57 (FunctionBody 55:57))) (Property 59:72 (IdentifierName 66:67 'i') (FunctionExpression "
       "67:72 (FunctionBody 70:72)))))))"},
      // Members and an optional chain wrapped once around the whole chain.
      {"a.b?.[c].d(e)",
       "(Program 0:13 (ExpressionStatement 0:13 (ChainExpression 0:13 (CallExpression 0:13 (MemberExpression 0:10 "
       "(MemberExpression 0:8 (MemberExpression 0:3 (IdentifierReference 0:1 'a') (IdentifierName 2:3 'b')) "
       "(IdentifierReference 6:7 'c')) (IdentifierName 9:10 'd')) (IdentifierReference 11:12 'e')))))"},
      {"(a?.b).c",
       "(Program 0:8 (ExpressionStatement 0:8 (MemberExpression 0:8 (ParenthesizedExpression 0:6 (ChainExpression 1:5 "
       "(MemberExpression 1:5 (IdentifierReference 1:2 'a') (IdentifierName 4:5 'b')))) (IdentifierName 7:8 'c'))))"},
      // Arrow and function spans; a destructured parameter with a default.
      {"const f = async (x, { y = 1 }) => x + y, g = function h(a) { return a; };",
       "(Program 0:73 (VariableDeclaration 0:73 (VariableDeclarator 6:39 (BindingIdentifier 6:7 'f') (ArrowFunction "
       "10:39 (BinaryExpression 34:39 + (IdentifierReference 34:35 'x') (IdentifierReference 38:39 'y')) "
       "(BindingIdentifier 17:18 'x') (ObjectPattern 20:29 (Property 22:27 (IdentifierName 22:23 'y') "
       "(AssignmentPattern 22:27 (BindingIdentifier 22:23 'y') (NumericLiteral 26:27 '1')))))) (VariableDeclarator "
       "41:72 (BindingIdentifier 41:42 'g') (FunctionExpression 45:72 (BindingIdentifier 54:55 'h') (FunctionBody "
       "59:72 (ReturnStatement 61:70 (IdentifierReference 68:69 'a'))) (BindingIdentifier 56:57 'a')))))"},
      {"x => y => x",
       "(Program 0:11 (ExpressionStatement 0:11 (ArrowFunction 0:11 (ArrowFunction 5:11 (IdentifierReference 10:11 "
       "'x') (BindingIdentifier 5:6 'y')) (BindingIdentifier 0:1 'x'))))"},
      // Classes: private names, `#x in o`, static blocks.
      {"class C extends B { static #p = 1; m() { return #p in this; } static { this.q = 2; } }",
       "(Program 0:86 (ClassDeclaration 0:86 (BindingIdentifier 6:7 'C') (IdentifierReference 16:17 'B') "
       "(PropertyDefinition 20:34 (PrivateName 27:29 'p') (NumericLiteral 32:33 '1')) (MethodDefinition 35:61 "
       "(IdentifierName 35:36 'm') (FunctionExpression 36:61 (FunctionBody 39:61 (ReturnStatement 41:59 "
       "(BinaryExpression 48:58 in (PrivateName 48:50 'p') (ThisExpression 54:58)))))) (StaticBlock 62:84 "
       "(ExpressionStatement 71:82 (AssignmentExpression 71:81 = (MemberExpression 71:77 (ThisExpression 71:75) "
       "(IdentifierName 76:77 'q')) (NumericLiteral 80:81 '2'))))))"},
      // Destructuring assignment: the literal becomes a pattern, its names stay references.
      {"[a, { b: c = 1 }] = d",
       "(Program 0:21 (ExpressionStatement 0:21 (AssignmentExpression 0:21 = (ArrayPattern 0:17 (IdentifierReference "
       "1:2 'a') (ObjectPattern 4:16 (Property 6:14 (IdentifierName 6:7 'b') (AssignmentPattern 9:14 "
       "(IdentifierReference 9:10 'c') (NumericLiteral 13:14 '1'))))) (IdentifierReference 20:21 'd'))))"},
      {"import d, { a as b, \"c\" as e } from \"m\"; export { b as \"f\" }; export * as ns from \"m\";",
       "(Program 0:86 (ImportDeclaration 0:40 (StringLiteral 36:39 'm') (ImportDefaultSpecifier 7:8 (BindingIdentifier "
       "7:8 'd')) (ImportSpecifier 12:18 (IdentifierName 12:13 'a') (BindingIdentifier 17:18 'b')) (ImportSpecifier "
       "20:28 (StringLiteral 20:23 'c') (BindingIdentifier 27:28 'e'))) (ExportNamedDeclaration 41:61 (ExportSpecifier "
       "50:58 (IdentifierReference 50:51 'b') (StringLiteral 55:58 'f'))) (ExportAllDeclaration 62:86 (IdentifierName "
       "74:76 'ns') (StringLiteral 82:85 'm')))"},
      {"for (const [k, v] of m) {} for (x in y); for (let i = 0; ; ) break;",
       "(Program 0:67 (ForOfStatement 0:26 (VariableDeclaration 5:17 (VariableDeclarator 11:17 (ArrayPattern 11:17 "
       "(BindingIdentifier 12:13 'k') (BindingIdentifier 15:16 'v')))) (IdentifierReference 21:22 'm') (BlockStatement "
       "24:26)) (ForInStatement 27:40 (IdentifierReference 32:33 'x') (IdentifierReference 37:38 'y') (EmptyStatement "
       "39:40)) (ForStatement 41:67 (VariableDeclaration 46:55 (VariableDeclarator 50:55 (BindingIdentifier 50:51 "
       "'i') (NumericLiteral 54:55 '0'))) (BreakStatement 61:67)))"},
      // Automatic semicolons: a line break before `++` ends the statement.
      {"a\n++b", "(Program 0:5 (ExpressionStatement 0:1 (IdentifierReference 0:1 'a')) (ExpressionStatement 2:5 "
                 "(UpdateExpression 2:5 ++ (IdentifierReference 4:5 'b'))))"},
      // ... and so does a comment holding a line break, or U+2028.
      {"a /*\n*/ ++b", "(Program 0:11 (ExpressionStatement 0:1 (IdentifierReference 0:1 'a')) (ExpressionStatement "
                       "8:11 (UpdateExpression 8:11 ++ (IdentifierReference 10:11 'b'))))"},
      {"a\xE2\x80\xA8++b", "(Program 0:7 (ExpressionStatement 0:1 (IdentifierReference 0:1 'a')) (ExpressionStatement "
                          "4:7 (UpdateExpression 4:7 ++ (IdentifierReference 6:7 'b'))))"},
      // Division after an operand, regular expression where an operand is due.
      {"a / b / c; /b/g.x",
       "(Program 0:17 (ExpressionStatement 0:10 (BinaryExpression 0:9 / (BinaryExpression 0:5 / (IdentifierReference "
       "0:1 'a') (IdentifierReference 4:5 'b')) (IdentifierReference 8:9 'c'))) (ExpressionStatement 11:17 "
       "(MemberExpression 11:17 (RegExpLiteral 11:15 'b') (IdentifierName 16:17 'x'))))"},
      // UTF-8 offsets count bytes.
      {"'\xC3\xA9' + x",
       "(Program 0:8 (ExpressionStatement 0:8 (BinaryExpression 0:8 + (StringLiteral 0:4 '\xC3\xA9') "
       "(IdentifierReference 7:8 'x'))))"},
  };
  // The source is streamed on failure so the failing row can be told apart from the others.
  for (const auto& c : cases) EXPECT_EQ(dump_source(c.source), c.tree) << c.source;
}

// Checks decoded values rather than raw spelling. String literals hold their decoded bytes in
// text, with lone surrogates becoming U+FFFD. Numeric literals keep their source spelling in text
// and the value in number. BigInt text drops separators but keeps any radix prefix. Template
// cooked text turns CR LF into LF.
TEST(JsParser, LiteralValuesAreDecoded) {
  struct Case {
    std::string_view source;
    NodeKind kind;
    std::string_view text;
    // Expected numeric value. It is also compared for string and BigInt rows, so those nodes must
    // carry 0 here.
    double number;
  } cases[] = {
      {"'a\\x41\\u0042\\u{1F600}\\n'", NodeKind::StringLiteral, "aAB\xF0\x9F\x98\x80\n", 0},
      {"'\\uD83D\\uDE00'", NodeKind::StringLiteral, "\xF0\x9F\x98\x80", 0},  // surrogate pair
      {"'\\uD800'", NodeKind::StringLiteral, "\xEF\xBF\xBD", 0},             // lone surrogate
      {"'line\\\ncontinued'", NodeKind::StringLiteral, "linecontinued", 0},
      {"1_000.5", NodeKind::NumericLiteral, "1_000.5", 1000.5},
      {"0x1F", NodeKind::NumericLiteral, "0x1F", 31},
      {"0b101", NodeKind::NumericLiteral, "0b101", 5},
      {".5e1", NodeKind::NumericLiteral, ".5e1", 5},
      {"1e400", NodeKind::NumericLiteral, "1e400", HUGE_VAL},
      {"12_345n", NodeKind::BigIntLiteral, "12345", 0},
      {"0xFFn", NodeKind::BigIntLiteral, "0xFF", 0},
      {"`a\\tb\r\nc`", NodeKind::TemplateLiteral, "a\tb\nc", 0},
  };
  // Each source is a single expression statement, so the value under test is always reachable at a
  // fixed place in the tree.
  for (const auto& c : cases) {
    ParsedProgram parsed = parse_javascript_program(c.source);
    // ASSERT stops the whole test at the first source that fails to parse, because the tree walk
    // below would otherwise dereference a tree that may be incomplete.
    ASSERT_TRUE(parsed.errors.empty()) << c.source;
    // list[0] is the ExpressionStatement and its a child is the expression itself.
    const Node* e = parsed.program->list[0]->a;
    ASSERT_EQ(e->kind, c.kind) << c.source;
    // A template is checked through its first TemplateElement. HasCooked must be set before the
    // cooked text is trusted, because an invalid escape would leave it unset.
    if (c.kind == NodeKind::TemplateLiteral) {
      ASSERT_TRUE(e->list[0]->has(node_flags::HasCooked));
      EXPECT_EQ(e->list[0]->text, c.text) << c.source;
      continue;
    }
    EXPECT_EQ(e->text, c.text) << c.source;
    // EXPECT_EQ on doubles compares exactly. This holds even for "1e400", which must overflow to
    // positive infinity (HUGE_VAL) rather than fail.
    EXPECT_EQ(e->number, c.number) << c.source;
  }

  // The slash inside the character class and the escaped slash both stay part of the pattern. The
  // literal ends at the third unescaped slash, and "gu" is left as the flags.
  ParsedProgram regexp = parse_javascript_program("x = /[/]\\//gu;");
  ASSERT_TRUE(regexp.errors.empty());
  // The statement's a child is the AssignmentExpression, and its b child is the right-hand side
  // holding the RegExpLiteral.
  const Node* r = regexp.program->list[0]->a->b;
  // The pattern text keeps its escapes exactly as written. Only the delimiting slashes are
  // stripped.
  EXPECT_EQ(r->text, "[/]\\/");
  EXPECT_EQ(regexp_flags(*r), "gu");

  // Identifiers written with escapes are recorded by their decoded names.
  ParsedProgram escaped = parse_javascript_program("\\u0061b\\u{63}");
  ASSERT_TRUE(escaped.errors.empty());
  EXPECT_EQ(escaped.program->list[0]->a->text, "abc");
}

// Only the first error of each source is checked, both its kind and its byte start. Top-level code
// is treated as strict here, as the rows for "x = 0777" and "delete x;" rely on. For an unexpected
// end the position is the source length: "x = " has length 4.
TEST(JsParser, ErrorsCarryCodeAndPosition) {
  struct Case {
    std::string_view source;
    ErrorCode code;
    // Byte offset where the first error's range starts. It may point inside a construct, as with
    // "x = '\\08'" reporting 5, the backslash after the opening quote.
    uint32_t start;
  } cases[] = {
      {"return 1", ErrorCode::IllegalReturn, 0},
      {"x = ", ErrorCode::UnexpectedEnd, 4},
      {"$component(() => {", ErrorCode::UnexpectedEnd, 18},
      {"a = 1 +* 2", ErrorCode::UnexpectedToken, 7},
      {"{ a", ErrorCode::UnexpectedEnd, 3},
      {"'abc", ErrorCode::UnterminatedString, 0},
      {"`abc${x}", ErrorCode::UnterminatedTemplate, 7},
      {"x = /abc", ErrorCode::UnterminatedRegExp, 4},
      {"/* x", ErrorCode::UnterminatedComment, 0},
      {"x = 0777", ErrorCode::OctalInStrictMode, 4},
      {"x = '\\08'", ErrorCode::OctalInStrictMode, 5},
      {"x = 3in y", ErrorCode::InvalidNumber, 4},
      {"x = 1__0", ErrorCode::InvalidNumber, 4},
      {"x = /a/gg", ErrorCode::InvalidRegExpFlags, 7},
      {"x = /(a/", ErrorCode::InvalidRegExp, 4},
      {"x = /a{2,1}/", ErrorCode::InvalidRegExp, 4},
      {"x = /\\a/u", ErrorCode::InvalidRegExp, 4},
      {"x = /(?<n>a)\\k<m>/", ErrorCode::InvalidRegExp, 4},
      {"x = `\\01`", ErrorCode::InvalidEscape, 5},
      {"let yield = 1", ErrorCode::ReservedWord, 4},
      {"var \\u0069f = 1", ErrorCode::EscapedKeyword, 4},
      {"1 = 2", ErrorCode::InvalidAssignmentTarget, 0},
      {"a + 1 = 2", ErrorCode::InvalidAssignmentTarget, 0},
      {"([a]) = 1", ErrorCode::InvalidAssignmentTarget, 0},
      {"({ a = 1 })", ErrorCode::ShorthandInitializer, 3},
      {"({ a: 1 } = b)", ErrorCode::InvalidDestructuringTarget, 6},
      {"eval = 1", ErrorCode::InvalidBindingName, 0},
      {"x = ((a)) => 1", ErrorCode::InvalidArrowParameters, 5},
      {"const a;", ErrorCode::MissingInitializer, 6},
      {"if (a) let b = 1;", ErrorCode::LexicalDeclarationInStatement, 7},
      {"for (let x = 1 of y);", ErrorCode::ForInOfInitializer, 9},
      {"break;", ErrorCode::IllegalBreak, 0},
      {"while (1) { continue x; }", ErrorCode::UndefinedLabel, 21},
      {"a: a: ;", ErrorCode::DuplicateLabel, 3},
      {"function f() { await x; }", ErrorCode::IllegalAwait, 15},
      {"async function f(a = await 1) {}", ErrorCode::AwaitOrYieldInParameters, 21},
      {"new.target", ErrorCode::IllegalNewTarget, 0},
      {"class A { m() { super(); } }", ErrorCode::IllegalSuper, 16},
      {"class A extends B { constructor() { new super(); } }", ErrorCode::IllegalSuper, 40},
      {"class A extends B { constructor() { new new super()(); } }", ErrorCode::IllegalSuper, 44},
      {"delete x;", ErrorCode::IllegalDelete, 7},
      {"with (a) {}", ErrorCode::IllegalWith, 0},
      {"function f(a = 1) { 'use strict'; }", ErrorCode::UseStrictNonSimple, 18},
      {"({ __proto__: 1, __proto__: 2 })", ErrorCode::DuplicateProto, 17},
      {"class A { constructor() {} constructor() {} }", ErrorCode::DuplicateConstructor, 27},
      {"class A { #x; #x; }", ErrorCode::DuplicatePrivateName, 14},
      {"class A { m() { this.#y; } }", ErrorCode::UndeclaredPrivateName, 21},
      {"class A { get a(b) {} }", ErrorCode::InvalidAccessorParameters, 15},
      {"[...a, b] = c", ErrorCode::InvalidRestElement, 1},
      {"a?.b = 1", ErrorCode::InvalidAssignmentTarget, 0},
      {"a ?? b || c", ErrorCode::MixedCoalesce, 0},
      {"-x ** 2", ErrorCode::UnaryBeforeExponent, 0},
      {"{ import x from 'y'; }", ErrorCode::InvalidImportExport, 2},
      {"export { 'a' };", ErrorCode::InvalidModuleName, 9},
      {"let let = 1", ErrorCode::LetInLexicalBinding, 4},
      {"x = 1 @ 2", ErrorCode::InvalidCharacter, 6},
  };
  // Kinds are compared through error_message. A failure then prints readable text instead of enum
  // values.
  for (const auto& c : cases) {
    ParsedProgram parsed = parse_javascript_program(c.source);
    // ASSERT ends the test at the first source that unexpectedly parses cleanly, because errors[0]
    // would not exist.
    ASSERT_FALSE(parsed.errors.empty()) << c.source;
    EXPECT_EQ(error_message(parsed.errors[0].code), error_message(c.code)) << c.source;
    EXPECT_EQ(parsed.errors[0].range.start, c.start) << c.source;
  }
}

// Malformed input must yield errors and a usable result, never a crash or an abort.
TEST(JsParser, BadTextIsAnErrorNotACrash) {
  // "\xC3" is a UTF-8 lead byte with no continuation byte.
  ParsedProgram utf8 = parse_javascript_program("x = '\xC3'");
  // The string still closes at the next quote, so exactly one error is expected. It is reported at
  // 5, the offset of the bad byte just after the quote at 4.
  ASSERT_EQ(utf8.errors.size(), 1u);
  EXPECT_EQ(utf8.errors[0].code, ErrorCode::InvalidUtf8);
  EXPECT_EQ(utf8.errors[0].range.start, 5u);

  // The explicit length of 3 keeps the embedded NUL in the input. Constructing from the bare
  // literal would stop at the NUL and parse only "x".
  ParsedProgram nul = parse_javascript_program(std::string_view("x\0y", 3));
  ASSERT_FALSE(nul.errors.empty());
  EXPECT_EQ(nul.errors[0].code, ErrorCode::InvalidCharacter);

  // Empty input is a valid program: no errors, and a non-null Program with an empty statement
  // list.
  ParsedProgram empty = parse_javascript_program("");
  EXPECT_TRUE(empty.errors.empty());
  EXPECT_EQ(empty.program->list.size, 0u);
}

// Each input nests one construct 100000 times. The first error must be TooDeeplyNested, which
// shows the parser stops at its depth limit instead of recursing until the stack runs out.
TEST(JsParser, DeepNestingFailsCleanly) {
  const size_t n = 100000;
  std::string parens = std::string(n, '(') + "a" + std::string(n, ')');
  std::string arrays = std::string(n, '[') + std::string(n, ']');
  std::string blocks = std::string(n, '{') + std::string(n, '}');
  std::string unary = std::string(n, '!') + "a";
  std::string arrows;
  // Right-nested arrows "a=>a=>...a", each arrow's body being the next arrow.
  for (size_t i = 0; i < n; ++i) arrows += "a=>";
  arrows += "a";
  std::string sum = "a";
  for (size_t i = 0; i < n; ++i) sum += "+a";
  std::string members = "a";
  for (size_t i = 0; i < n; ++i) members += ".b";
  std::string ternary;
  // Nested conditionals: each "a?b:" places the rest of the chain in the alternative branch,
  // ending with "c".
  for (size_t i = 0; i < n; ++i) ternary += "a?b:";
  ternary += "c";
  std::string templates;
  // Only n / 4 = 25000 unclosed openings are used. Each "`${" still nests a template inside a
  // substitution.
  for (size_t i = 0; i < n / 4; ++i) templates += "`${";
  // Iterating over pointers avoids copying each 100000-character string into the initializer list.
  for (const std::string* s : {&parens, &arrays, &blocks, &unary, &arrows, &sum, &members, &ternary, &templates}) {
    ParsedProgram parsed = parse_javascript_program(*s);
    // Only the first 20 characters are printed, enough to tell which construct failed.
    ASSERT_FALSE(parsed.errors.empty()) << s->substr(0, 20);
    EXPECT_EQ(parsed.errors[0].code, ErrorCode::TooDeeplyNested) << s->substr(0, 20);
    // Semantics must also walk the partial tree left after the depth error without crashing. The
    // result itself is discarded.
    Semantics sem = build_javascript_semantics(parsed);  // partial trees are walkable
    (void)sem;
  }
  // Ordinary depths pass, and a chain just under the limit is fine too.
  std::string fine = std::string(50, '(') + "a" + std::string(50, ')');
  // 50 levels of parentheses sit under the limit and must parse cleanly.
  EXPECT_TRUE(parse_javascript_program(fine).errors.empty());
  std::string long_sum = "a";
  for (int i = 0; i < 300; ++i) long_sum += " + a";
  // A left-associative sum of 301 operands must also pass, so the limit cannot be low enough to
  // reject a long ordinary expression.
  EXPECT_TRUE(parse_javascript_program(long_sum).errors.empty());
}

}  // namespace
}  // namespace nuvra::js_parser
