// Expressions end to end through the driver, inside the wrapper a template expression
// gets ("x((\n...\n))"): parentheses, literals, sequences, subscripts, slices, dicts, sets
// and conditional expressions. Every output is also a fixed point.
#include <gtest/gtest.h>

#include <string>

#include "driver.h"
#include "fexo_python_formatter/expression/expr_number_literal.h"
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
      {wrapped("x[a+1:b]"), "x((x[a+1 : b]))\n"},
      {wrapped("x[:]"), "x((x[:]))\n"},
      {wrapped("x[::2]"), "x((x[::2]))\n"},
      {wrapped("x[f(a, b):]"), "x((x[f(a, b) :]))\n"},
      {wrapped("x[:f(a, b)]"), "x((x[: f(a, b)]))\n"},
      {wrapped("x[a::f(b, c)]"), "x((x[a :: f(b, c)]))\n"},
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

}  // namespace
}  // namespace nuvra::fexo_python::testing
