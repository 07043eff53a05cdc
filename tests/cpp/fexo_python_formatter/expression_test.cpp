// Expressions end to end through the driver, inside the wrapper a template expression
// gets ("x((\n...\n))"): parentheses, literals, sequences, subscripts, slices, dicts, sets
// and conditional expressions. Every output is also a fixed point.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver.h"
#include "fexo_python_formatter/expression/expr_number_literal.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/expression/precedence.h"

namespace nuvra::fexo_python::testing {
namespace {

std::string wrapped(std::string_view expression) { return "x((\n" + std::string(expression) + "\n))\n"; }

// Layouts that break are checked on the expression alone in its parentheses, so they
// show this expression's breaks and not those of the wrapper's call. Calls in the cases
// take two arguments: a sole argument's layout belongs to the call layouts.
struct Case {
  std::string source, expected;
  uint16_t width = 80;
  ParseMode mode = ParseMode::Module;
};

Case alone(std::string_view source, std::string_view expected, uint16_t width = 80) {
  return Case{std::string(source), std::string(expected), width, ParseMode::Expression};
}

void expect_formats(const Case& c) {
  PythonFormatOptions options;
  options.line_width = c.width;
  const std::string first = format_text(c.source, c.mode, options);
  EXPECT_EQ(first, c.expected) << c.source;
  EXPECT_EQ(format_text(first, c.mode, options), first) << "not a fixed point: " << c.source;
}

TEST(PythonFormatExpression, NumberText) {
  struct Number {
    std::string_view source, expected;
  };
  const Number numbers[] = {
      {"0XABcd", "0xABCD"}, {"0O17", "0o17"}, {"0b101", "0b101"}, {"0B1_0", "0b1_0"}, {"0xdead_beef", "0xDEAD_BEEF"},
      {"1E+10", "1e10"},    {"1.E5", "1.0e5"}, {".5j", "0.5j"},   {"10J", "10j"},     {"1.", "1.0"},
      {"1e-5", "1e-5"},     {"1_000.5", "1_000.5"}, {"5.e-3J", "5.0e-3j"}, {"0", "0"}, {"0.0", "0.0"},
  };
  for (const Number& n : numbers) {
    EXPECT_EQ(format_text(wrapped(n.source)), "x((" + std::string(n.expected) + "))\n") << n.source;
  }
  EXPECT_FALSE(normalize_float_text("1.5e-3").has_value());
  EXPECT_EQ(normalize_float_text(".5E+3").value_or(""), "0.5e3");
}

TEST(PythonFormatExpression, SimpleKinds) {
  const Case cases[] = {
      {wrapped("not  a"), "x((not a))\n"},
      {wrapped("- a"), "x((-a))\n"},
      {wrapped("~ a"), "x((~a))\n"},
      {wrapped("-(a**b)"), "x((-(a**b)))\n"},
      {wrapped("( y := f(a, 1) )"), "x((y := f(a, 1)))\n"},
      {wrapped("[* a, *b]"), "x(([*a, *b]))\n"},
      alone("(name  # trailing\n)", "(\n  name  # trailing\n)"),
      // Optional parentheses inside the wrapper's are dropped.
      {wrapped("await (y)"), "x((await y))\n"},
      {wrapped("await (a + b)"), "x((await (a + b)))\n"},
      {wrapped("yield (a)"), "x((yield (a)))\n"},
  };
  for (const Case& c : cases) expect_formats(c);
}

// Only comments that break the line before or after a unary operator's operand give the
// operation parentheses; the others move into the operand's brackets (its parentheses
// included) or to the end of the line between runs.
TEST(PythonFormatExpression, CommentsAfterUnaryOperators) {
  const Case cases[] = {
      {"(x, y) = (not ~  # c0\n(b))\n", "(x, y) = not ~(  # c0\n  b\n)\n"},
      {"x = (a ** +  # c0\n(lambda p0: f'{a}'))\n", "x = a ** +(  # c0\n  lambda p0: f'{a}'\n)\n", 30},
      {"x = (-  # c0\na ** b)\n", "x = -(  # c0\n  a**b\n)\n"},
      {"x += (not  # c0\na [(1.5):  # c1\n])\n", "x += not a[  # c0\n  (1.5):  # c1\n]\n"},
      {"x += (+  # c0\nself\n# c1\n[a [a, a]])\n", "x += +self[  # c0\n  # c1\n  a[a, a]\n]\n"},
      {"x = (-\n# c0\nb)\n", "x = (\n  -\n  # c0\n  b\n)\n"},
  };
  for (const Case& c : cases) expect_formats(c);
}

// Comments between "await" and its value: as for a unary operator, one before the value's
// "(" keeps the parentheses around the whole; a value that its comments put in
// parentheses needs no others, as when the next run finds them in the source.
TEST(PythonFormatExpression, CommentsAfterAwait) {
  const Case cases[] = {
      {"x = (await\n# c0\n(b))\n", "x = (\n  await\n  # c0\n  (b)\n)\n"},
      {"x = (await  # c0\n(b))\n", "x = await b  # c0\n"},
      {"x = (await  # c0\n# c1\n(b))\n", "x = (\n  await  # c0\n  # c1\n  (b)\n)\n"},
      {"return (await\n# c0\nyy  # c1\n)\n", "return await (\n  # c0\n  yy\n)  # c1\n"},
      {"x, y = (await  # c1\na  # c0\n)\n", "x, y = await (  # c1\n  a\n)  # c0\n"},
      {"x = (a ** await  # c1\n(await s  # c0\n))\n", "x = a ** await (  # c1\n  await s  # c0\n)\n"},
      // A value that needs parentheses of its own for its comments.
      {"assert (await None . c\n# c0\n(b)), 1\n", "assert await (\n  None.c\n  # c0\n  (b)\n), 1\n"},
      {"x = (await a.\n# c0\nc)\n", "x = await (\n  a.\n  # c0\n  c\n)\n"},
      // Such a value counts as the last operand in brackets of its own.
      Case{"return (await self and await  # c0\n  # c1\n0x1F)\n",
           "return (\n  await self\n  and await (  # c0\n    # c1\n    0x1F\n  )\n)\n", 30},
      // A comment before the "(" of a value that keeps its parentheses goes after it.
      Case{"while (() in await  # c0\n(b and b and 1.5)):\n  pass\n", "while () in await (  # c0\n  b and b and 1.5\n):\n  pass\n", 30},
      // Source parentheses that the value drops count for nothing.
      Case{"return await (0x1F)\n", "return (\n  await 0x1F\n)\n", 12},
      Case{"return await (x.y.z(aaaa).w(bbbb).v())\n", "return (\n  await x.y.z(aaaa)\n  .w(bbbb)\n  .v()\n)\n", 26},
  };
  for (const Case& c : cases) expect_formats(c);
}

TEST(PythonFormatExpression, SequencesAndTrailingCommas) {
  const Case cases[] = {
      {wrapped("( 1 , )"), "x(((1,)))\n"},
      {wrapped("(a,b)"), "x(((a, b)))\n"},
      {wrapped("()"), "x((()))\n"},
      {wrapped("[1,2 ,3]"), "x(([1, 2, 3]))\n"},
      // A trailing comma of the source keeps the list broken.
      alone("([1, 2,])", "(\n  [\n    1,\n    2,\n  ]\n)"),
      // Breaking adds the trailing comma on the last line.
      alone("([aaaaaaaa, bbbbbbbb, cccccccc])", "(\n  [\n    aaaaaaaa,\n    bbbbbbbb,\n    cccccccc,\n  ]\n)", 20),
      alone("([ # c\n])", "(\n  [  # c\n  ]\n)"),
      alone("([\n # own\n])", "(\n  [\n    # own\n  ]\n)"),
      // Comments before and after a comma keep their order.
      alone("([a\n # one\n ,  # two\n b])", "(\n  [\n    a,\n    # one\n    # two\n    b,\n  ]\n)"),
      {wrapped("{ }"), "x(({}))\n"},
      {wrapped("x[a,]"), "x((x[a,]))\n"},
      {wrapped("x[*a]"), "x((x[*a]))\n"},
      {wrapped("x[a, b]"), "x((x[a, b]))\n"},
      {wrapped("x[(a, b)]"), "x((x[(a, b)]))\n"},
  };
  for (const Case& c : cases) expect_formats(c);
  PythonFormatOptions ignore;
  ignore.trailing_comma_mode = 1;
  EXPECT_EQ(format_text(wrapped("[1, 2,]"), ParseMode::Module, ignore), "x(([1, 2]))\n");
}

TEST(PythonFormatExpression, Slices) {
  const Case cases[] = {
      {wrapped("x[a:b]"), "x((x[a:b]))\n"},
      {wrapped("x[1:-1:2]"), "x((x[1:-1:2]))\n"},
      {wrapped("x[a+1:b]"), "x((x[a + 1 : b]))\n"},
      {wrapped("x[:]"), "x((x[:]))\n"},
      {wrapped("x[::2]"), "x((x[::2]))\n"},
      {wrapped("x[f(a, b):]"), "x((x[f(a, b) :]))\n"},
      {wrapped("x[:f(a, b)]"), "x((x[: f(a, b)]))\n"},
      {wrapped("x[a::f(b, c)]"), "x((x[a :: f(b, c)]))\n"},
      // An end-of-line comment after the second colon of a slice without step stays on
      // the colon's line.
      {"del x [::  # c0\n]\n", "del x[\n  ::  # c0\n]\n"},
      {"del x [1:2:  # c0\n]\n", "del x[\n  1:2:  # c0\n]\n"},
      {"del x [::  # c0\n  # c1\n]\n", "del x[\n  ::  # c0\n  # c1\n]\n"},
      {"del x [1:2:\n# c0\n]\n", "del x[\n  1:2:\n  # c0\n]\n"},
      // Before a part of a spaced slice, a comment takes the colon's space: two spaces
      // before an end-of-line one, none before a line break.
      {"del x [a + 1 :   # c0\n b]\n", "del x[\n  a + 1 :  # c0\n  b\n]\n"},
      {"del x [a + 1 :\n # c0\n b]\n", "del x[\n  a + 1 :\n  # c0\n  b\n]\n"},
      {"del x [a + 1 : b :  # c0\n c]\n", "del x[\n  a + 1 : b :  # c0\n  c\n]\n"},
      // A comment in the upper part of a slice without step ends its line after the ",".
      {"x = a[b:c  # c1\n.d, e]\n", "x = a[\n  b : c.d,  # c1\n  e,\n]\n"},
      // An end-of-line comment after a comment on a line of its own prints on that line,
      // and takes no width on the line before.
      {"for [] in (b [(yy << x << a ) - (self )\n  # c1\n,  # c0\n] ) : pass\n",
       "for [] in b[\n  (yy << x << a) - (self),\n  # c1  # c0\n]:\n  pass\n", 30},
  };
  for (const Case& c : cases) expect_formats(c);
}

// A comment before the value's "(" is not the subscript's; one between the value and "["
// keeps its order with one after "["; an end-of-line comment before "[" (or before the "("
// of a call) prints after it whenever the brackets break, and is written there.
TEST(PythonFormatExpression, CommentsAroundSubscriptBrackets) {
  const Case cases[] = {
      {"x = (f  # c0\n(1))\n", "x = f(  # c0\n  1\n)\n"},
      {"x = (a  # c0\n[1])\n", "x = a[  # c0\n  1\n]\n"},
      {"x = (a < b  # c\n(1))\n", "x = a < b(  # c\n  1\n)\n"},
      {"return (yy  # c0\n# c1\n(1))\n", "return (\n  yy  # c0\n  # c1\n  (1)\n)\n"},
      {"for i in (~x  # c0\n[a, b:c]):\n  pass\n", "for i in ~x[  # c0\n  a, b:c\n]:\n  pass\n"},
      Case{"x = ((bbbbbbbbbbbbbbbbbbbb)  # c0\n[c])\n", "x = (\n  bbbbbbbbbbbbbbbbbbbb\n)[  # c0\n  c\n]\n", 30},
      Case{"assert b, (yy  # c0\n(not (True not in \"t\" not in a in 0x1F)))\n",
           "assert b, yy(  # c0\n  not (\n    True\n    not in \"t\"\n    not in a\n    in 0x1F\n  )\n)\n", 30},
      {"x = (  # c0\nb)[1]\n", "x = (  # c0\n  b\n)[1]\n"},
      {"x = (  # c0\nb)[1:2]\n", "x = (  # c0\n  b\n)[1:2]\n"},
      {"x = (\n# c0\nb)[1:2]\n", "x = (\n  # c0\n  b\n)[1:2]\n"},
      {"x = (a\n# c0\n[  # c1\n1])\n", "x = a[\n  # c0\n  # c1\n  1\n]\n"},
      {"x = (a\n# c0\n[  # c1\n1:2])\n", "x = a[\n  # c0\n  # c1\n  1:2\n]\n"},
      {"x = (a  # c0\n[::])\n", "x = a[  # c0\n  ::\n]\n"},
      {"assert b, (x  # c0\n[1:2])\n", "assert b, x[  # c0\n  1:2\n]\n"},
  };
  for (const Case& c : cases) expect_formats(c);
}

TEST(PythonFormatExpression, DictsAndSets) {
  const Case cases[] = {
      {wrapped("{key:1, ** rest}"), "x(({key: 1, **rest}))\n"},
      {wrapped("{1}"), "x(({1}))\n"},
      alone("({1,})", "(\n  {\n    1,\n  }\n)"),
      alone("({'a': 1, 'b': 2})", "(\n  {\n    'a': 1,\n    'b': 2,\n  }\n)", 12),
      // A comment after the colon stays there; one before "**" stays before it.
      alone("({a:  # c\n  1})", "(\n  {\n    a:  # c\n    1\n  }\n)"),
      alone("({\n  # c\n  **rest})", "(\n  {\n    # c\n    **rest\n  }\n)"),
  };
  for (const Case& c : cases) expect_formats(c);
}

TEST(PythonFormatExpression, ConditionalExpressions) {
  const Case cases[] = {
      {wrapped("a  if b else  c"), "x((a if b else c))\n"},
      alone("(aaaa if bbbb else cccc)", "(\n  aaaa\n  if bbbb\n  else cccc\n)", 12),
      // A chain in else branches breaks as one sequence.
      alone("(aaaa if bbbb else cccc if dddd else eeee)",
            "(\n  aaaa\n  if bbbb\n  else cccc\n  if dddd\n  else eeee\n)", 12),
      {wrapped("a if b else (c if d else e)"), "x((a if b else (c if d else e)))\n"},
      // A comment before the test precedes the keyword, even inside the test's parentheses.
      alone("(a if (  # c\n  b) else c)", "(\n  a\n  # c\n  if (b)\n  else c\n)"),
      alone("(a if\n# c\nb else c)", "(\n  a\n  # c\n  if b\n  else c\n)"),
  };
  for (const Case& c : cases) expect_formats(c);
}

TEST(PythonFormatExpression, OptionalParenthesesCanBeOmitted) {
  struct Omit {
    std::string_view source;
    bool expected;
  };
  const Omit cases[] = {
      {"a + b", false},          {"f(x) + g(y)", true},       {"a + f(x) + b", false},  {"a + b + f(x)", false},
      {"x.y(z)", true},          {"[1, 2][0] * 3", true},     {"f(y) * x[0]", false},   {"not f(x)", true},
      {"~f(x)", true},           {"a if f(x) else b", false}, {"(a + b) * c", true},    {"f() + g()", false},
      {"g() + f(  # c\n)", true}, {"a + (  # c\n)", true},   {"a + ()", false},        {"f(x).y", true},
      {"a and [b]", true},       {"x[0] + y[1]", false},
  };
  for (const Omit& c : cases) {
    std::unique_ptr<DriverRun> run = prepare(c.source, ParseMode::Expression);
    ASSERT_TRUE(run->ok()) << run->error;
    PythonFormatContext ctx = run->context();
    EXPECT_EQ(can_omit_optional_parentheses(run->expression->expr(), ctx), c.expected) << c.source;
  }
}

// The value of the source's first statement (an expression statement or an assignment),
// written by `write` at the given nesting and width, printed.
std::string print_value(std::string_view source, NestingKind nesting, uint16_t width,
                        const std::function<fexo_formatter::FormatResult(const python_parser::Expr*, NodeRef, fexo_formatter::Formatter&)>& write,
                        InterpolationState interpolation = {}) {
  PythonFormatOptions options;
  options.line_width = width;
  std::unique_ptr<DriverRun> run = prepare(source, ParseMode::Module, options);
  EXPECT_TRUE(run->ok()) << run->error;
  const python_parser::Stmt* stmt = run->module->root->body[0];
  const python_parser::Expr* value = stmt->kind == python_parser::StmtKind::Assign ? python_parser::as<python_parser::Assign>(stmt)->value
                                                                     : python_parser::as<python_parser::ExprStmt>(stmt)->value;
  PythonFormatContext context = run->context();
  context.nesting_level.kind = nesting;
  context.interpolation_state = interpolation;
  auto doc = run_formatting(std::move(context), [&](fexo_formatter::Formatter& f) { return write(value, python_parser::ref(stmt), f); });
  if (!doc) return "error: " + fexo_formatter::display_layout_error(doc.error());
  auto printed = fexo_formatter::print_document(doc->document.elements, print_options(options), fexo_formatter::SourceCode{run->source});
  return printed ? printed->text : "print failure";
}

TEST(PythonFormatExpression, TupleModes) {
  struct TupleCase {
    std::string_view source;
    TupleMode mode;
    uint16_t width;
    std::string_view expected;
  };
  const TupleCase cases[] = {
      {"a, b\n", TupleMode::Default, 80, "a, b"},
      {"aaaaa, bbbbb, c\n", TupleMode::Default, 8, "(\n  aaaaa,\n  bbbbb,\n  c,\n)"},
      {"a, b\n", TupleMode::TwoElementsBare, 80, "a, b"},
      {"aaaaa, bbbbb\n", TupleMode::TwoElementsBare, 8, "(\n  aaaaa,\n  bbbbb,\n)"},
      // Comprehension targets never break and never take a trailing comma.
      {"aaaaa, bbbbb,\n", TupleMode::NeverBreak, 8, "aaaaa, bbbbb"},
      {"(a, b)\n", TupleMode::IfBreaks, 80, "a, b"},
      {"(a, b)\n", TupleMode::Default, 80, "(a, b)"},
      {"(a,)\n", TupleMode::Subscript, 80, "(a,)"},
      {"a,\n", TupleMode::Default, 80, "(a,)"},
      {"a,\n", TupleMode::Subscript, 80, "a,"},
  };
  for (const TupleCase& c : cases) {
    auto write = [&](const python_parser::Expr* value, NodeRef, fexo_formatter::Formatter& f) {
      return format_tuple(python_parser::as<python_parser::Tuple>(value), c.mode, f);
    };
    EXPECT_EQ(print_value(c.source, NestingKind::TopLevel, c.width, write), c.expected) << c.source;
  }
}

TEST(PythonFormatExpression, TrailingCommaInsideFlatReplacementField) {
  auto list = [](const python_parser::Expr* value, NodeRef, fexo_formatter::Formatter& f) {
    return format_list(python_parser::as<python_parser::List>(value), f);
  };
  InterpolationState flat{InterpolationKind::Inside, 0, InterpolationLayout::Flat};
  InterpolationState multiline{InterpolationKind::Inside, 0, InterpolationLayout::Multiline};
  EXPECT_EQ(print_value("[1, 2,]\n", NestingKind::Parentheses, 80, list, flat), "[1, 2]");
  EXPECT_EQ(print_value("[1, 2,]\n", NestingKind::Parentheses, 80, list, multiline), "[\n  1,\n  2,\n]");
}

TEST(PythonFormatExpression, PreviewHugsBracketsInParentheses) {
  PythonFormatOptions preview;
  preview.preview = true;
  preview.line_width = 8;
  EXPECT_EQ(format_text("([aaaa, bbbb])", ParseMode::Expression, preview), "([\n  aaaa,\n  bbbb,\n])");
  preview.preview = false;
  EXPECT_EQ(format_text("([aaaa, bbbb])", ParseMode::Expression, preview), "(\n  [\n    aaaa,\n    bbbb,\n  ]\n)");
}

TEST(PythonFormatExpression, OptionalParenthesesModes) {
  struct ModeCase {
    std::string_view source;
    ParenthesizeMode mode;
    NestingKind nesting;
    uint16_t width;
    std::string_view expected;
  };
  const ModeCase cases[] = {
      {"(a)\n", ParenthesizeMode::Optional, NestingKind::TopLevel, 80, "(a)"},
      {"(a)\n", ParenthesizeMode::BestFitWhenBreaking, NestingKind::TopLevel, 80, "a"},
      {"(a)\n", ParenthesizeMode::OnlyIfRequired, NestingKind::TopLevel, 80, "a"},
      // A list breaks inside its own brackets.
      {"[aaaa, bbbb]\n", ParenthesizeMode::WhenBreaking, NestingKind::TopLevel, 8, "[\n  aaaa,\n  bbbb,\n]"},
      {"aaaa if bbbb else cccc\n", ParenthesizeMode::WhenBreaking, NestingKind::TopLevel, 12,
       "(\n  aaaa\n  if bbbb\n  else cccc\n)"},
      // Inside brackets only the nested mode adds parentheses of its own.
      {"aaaa if bbbb else cccc\n", ParenthesizeMode::WhenBreaking, NestingKind::Parentheses, 12,
       "aaaa\nif bbbb\nelse cccc"},
      {"aaaa if bbbb else cccc\n", ParenthesizeMode::WhenBreakingNested, NestingKind::Parentheses, 12,
       "(\n  aaaa\n  if bbbb\n  else cccc\n)"},
      // A leading comment always gets parentheses.
      {"(  # c\n  a)\n", ParenthesizeMode::OnlyIfRequired, NestingKind::TopLevel, 80, "(  # c\n  a\n)"},
  };
  for (const ModeCase& c : cases) {
    auto write = [&](const python_parser::Expr* value, NodeRef parent, fexo_formatter::Formatter& f) {
      return format_with_optional_parentheses(parent, value, c.mode, f);
    };
    EXPECT_EQ(print_value(c.source, c.nesting, c.width, write), c.expected) << c.source;
  }
}

TEST(PythonFormatExpression, ParenthesesNeed) {
  struct NeedCase {
    std::string_view source;
    ParenthesesNeed expected;
  };
  const NeedCase cases[] = {
      {"x = yield\n", ParenthesesNeed::Never},
      {"x = yield (a)\n", ParenthesesNeed::Never},
      {"x = yield a\n", ParenthesesNeed::Never},  // the name's best fit turns into never
      {"x = yield a + b\n", ParenthesesNeed::Multiline},
      {"yield a\n", ParenthesesNeed::Always},
      {"x = (y := 1)\n", ParenthesesNeed::Always},
      {"x = a if b else c\n", ParenthesesNeed::Multiline},
      {"x = [a]\n", ParenthesesNeed::Never},
      {"x = a\n", ParenthesesNeed::BestFit},
      {"x = -a\n", ParenthesesNeed::BestFit},
      {"x = -(a)\n", ParenthesesNeed::Never},
      {"x = a.b(c)\n", ParenthesesNeed::BestFit},
      {"x = a, b\n", ParenthesesNeed::Never},
      {"x = 'a' 'b'\n", ParenthesesNeed::Multiline},
      // A joinable concatenation as a link's value or an operand needs what its joined
      // literal needs; one that cannot be joined breaks across its parts.
      {"x = ~'a' 'b'[c]\n", ParenthesesNeed::BestFit},
      {"x = 'a' 'b'.c\n", ParenthesesNeed::BestFit},
      {"x = 'a' r'b'.c\n", ParenthesesNeed::Multiline},
      {"x = '''a\nb''' % (c,)\n", ParenthesesNeed::Never},
      {"x = '''a\nb''' + c\n", ParenthesesNeed::Multiline},
      // Only a triple-quoted line break makes a literal multi-line; a backslash-continued
      // line inside single quotes does not.
      {"x = 'a\\\nb' % (c,)\n", ParenthesesNeed::Multiline},
      {"x = '''a\nb''' == [c]\n", ParenthesesNeed::Never},
      {"x = b'a\\\nb' == [c]\n", ParenthesesNeed::Multiline},
      {"x = '''a\nb'''\n", ParenthesesNeed::Never},
      {"x = 'a\\\nb'\n", ParenthesesNeed::BestFit},
      {"x = f'a\\\nb'\n", ParenthesesNeed::BestFit},
      {"x = f'''a\n{b}'''\n", ParenthesesNeed::Never},
      {"x = f'''{a\n}'''\n", ParenthesesNeed::Never},
      {"x = f'''a{b}'''\n", ParenthesesNeed::BestFit},
  };
  for (const NeedCase& c : cases) {
    std::unique_ptr<DriverRun> run = prepare(c.source);
    ASSERT_TRUE(run->ok()) << run->error;
    const python_parser::Stmt* stmt = run->module->root->body[0];
    const python_parser::Expr* value = stmt->kind == python_parser::StmtKind::Assign ? python_parser::as<python_parser::Assign>(stmt)->value
                                                                       : python_parser::as<python_parser::ExprStmt>(stmt)->value;
    PythonFormatContext ctx = run->context();
    EXPECT_EQ(needs_parentheses(value, python_parser::ref(stmt), ctx), c.expected) << c.source;
  }
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
