// Binary-like chains, call and attribute chains, comprehensions, parameters and lambdas,
// formatted end to end inside the template wrapper x((...)); every output is a fixed point.
#include <gtest/gtest.h>

#include "driver.h"
#include "fexo_python_formatter/expression/expr_attribute.h"

namespace nuvra::fexo_python::testing {
namespace {

struct Case {
  std::string_view source, expected;
  uint16_t width = 80;
  bool preview = false;
};

void check(std::span<const Case> cases) {
  for (const Case& c : cases) {
    PythonFormatOptions options;
    options.line_width = c.width;
    options.preview = c.preview;
    std::string out = format_text(c.source, ParseMode::Module, options);
    EXPECT_EQ(out, c.expected) << c.source;
    EXPECT_EQ(format_text(out, ParseMode::Module, options), out) << "not a fixed point: " << c.source;
  }
}

TEST(PythonFormatChains, Binary) {
  const Case cases[] = {
      {"x((\nx**2\n))\n", "x((x**2))\n"},
      {"x((\nx ** f(y)\n))\n", "x((x ** f(y)))\n"},
      {"x((\nx ** y[0]\n))\n", "x((x ** y[0]))\n"},
      {"x((\nx**y.z\n))\n", "x((x**y.z))\n"},
      {"x((\nx ** (y)\n))\n", "x((x ** (y)))\n"},
      {"x((\na  +  b*c\n))\n", "x((a + b * c))\n"},
      {"x((\n(a+b) * c\n))\n", "x(((a + b) * c))\n"},
      {"x((\na and b or c\n))\n", "x((a and b or c))\n"},
      {"x((\na<b+c is not d\n))\n", "x((a < b + c is not d))\n"},
      // The loosest operators break first; the tighter product stays one group.
      {"x((\naaaaaaaa + bbbbbbbb * cccccccc - dddddddd\n))\n",
       "x(\n  (\n    aaaaaaaa\n    + bbbbbbbb * cccccccc\n    - dddddddd\n  )\n)\n", 30},
      {"x((\naaaaaaaa and bbbbbbbb or cccccccc\n))\n",
       "x(\n  (\n    aaaaaaaa\n    and bbbbbbbb\n    or cccccccc\n  )\n)\n", 30},
      // Comments around an operator force breaks and keep their place.
      {"x((\na + # c\nb\n))\n", "x(\n  (\n    a  # c\n    + b\n  )\n)\n"},
      {"x((\na +\n# c\nb\n))\n", "x(\n  (\n    a\n    +\n    # c\n    b\n  )\n)\n"},
      {"x((\na + (  # c\nb)\n))\n", "x(\n  (\n    a\n    + (  # c\n      b\n    )\n  )\n)\n"},
      // Implicitly concatenated string operands break first.
      {"x((\n'a' 'b' + c\n))\n", "x(('ab' + c))\n"},
      {"x((\n('a' 'b') + c\n))\n", "x((('ab') + c))\n"},
      {"x((\n'a' 'b' + 'c' 'd'\n))\n", "x(\n  (\n    'a'\n    'b'\n    + 'c'\n    'd'\n  )\n)\n", 10},
      {"x((\naaaa + 'bbbb' 'cccc' + dddd\n))\n", "x(\n  (\n    aaaa\n    + 'bbbb'\n    'cccc'\n    + dddd\n  )\n)\n", 16},
      {"x((\naaaa + 'bbbb' 'cccc' + dddd\n))\n", "x(\n  (\n    aaaa + 'bbbb'\n    'cccc' + dddd\n  )\n)\n", 20},
      {"x((\naaaa + 'bbbb' 'cccc' + dddd\n))\n", "x((aaaa + 'bbbbcccc' + dddd))\n", 40},
      {"x((\na < 'bbbb' 'cccc' r'dd'\n))\n", "x(\n  (\n    a < 'bbbb'\n    'cccc'\n    r'dd'\n  )\n)\n", 20},
      {"x((\n'bbbb' 'cccc' * ffff(gggg, hhhh)\n))\n",
       "x(\n  (\n    'bbbb'\n    'cccc' * ffff(gggg, hhhh)\n  )\n)\n", 30},
      // Strings apart from each other: the operands between them are written once.
      {"x((\n'a' 'b' * l > 'c' 'd'\n))\n", "x(('ab' * l > 'cd'))\n"},
      {"x((\n'a' 'b' * l > 'c' 'd'\n))\n", "x(\n  (\n    'a'\n    'b'\n    * l\n    > 'c'\n    'd'\n  )\n)\n", 10},
      {"x((\n'a' 'b' | 'c' | 'd' 'e'\n))\n", "x(('ab' | 'c' | 'de'))\n"},
      {"x((\n'a' 'b' | 'c' | 'd' 'e'\n))\n",
       "x(\n  (\n    'a'\n    'b'\n    | 'c'\n    | 'd'\n    'e'\n  )\n)\n", 10},
      {"x((\naaaa + 'b' 'c' * dddd - eeee * 'f' 'g' + hhhh\n))\n",
       "x((aaaa + 'bc' * dddd - eeee * 'fg' + hhhh))\n"},
      // A comment after a string operand ends its line: the next operator starts the next one.
      {"x((\naaaa + 'b' 'c'  # c\n + d\n))\n", "x(\n  (\n    aaaa + 'b'\n    'c'  # c\n    + d\n  )\n)\n"},
      {"x((\n'a' 'b' %  # c\n bbbb\n))\n", "x(\n  (\n    'a'\n    'b'  # c\n    % bbbb\n  )\n)\n"},
      {"x((\n'a' 'w' *\n# own\n(bbb)\n))\n", "x(\n  (\n    'a'\n    'w' *\n    # own\n    (bbb)\n  )\n)\n"},
      // A comment between the words of "not in" or "is not" stands before the operand's
      // "(": it follows the whole operator, as before an operand without parentheses.
      {"x((\na not\n# c\nin (b)\n))\n", "x(\n  (\n    a\n    not in\n    # c\n    (b)\n  )\n)\n"},
      {"x((\na is\n# c\nnot (b)\n))\n", "x(\n  (\n    a\n    is not\n    # c\n    (b)\n  )\n)\n"},
      // Of doubled parentheses one pair is written, with the comments between them inside.
      {"x = ((\n  # c\n  (b)) is a)\n", "x = (\n  # c\n  b\n) is a\n"},
      {"x = (a is ((b)  # c\n))\n", "x = a is (\n  b  # c\n)\n"},
      // The comment after "(" is written before the line break that measuring looks past.
      {"x = 'a' - (  # c\n  1 ^ 'a' 'a')\n", "x = 'a' - (  # c\n  1 ^ 'aa'\n)\n"},
      // Outside parentheses a chain never breaks; a statement of "+", "-", "<<", ">>", "|" or "^"
      // gets parentheses that appear only when it does not fit.
      {"aaaaaaaa * bbbbbbbb * cccccccc * dddddddd\n", "aaaaaaaa * bbbbbbbb * cccccccc * dddddddd\n", 20},
      {"aaaaaaaa + bbbbbbbb * cccccccc - dddddddd\n",
       "(\n  aaaaaaaa\n  + bbbbbbbb\n  * cccccccc\n  - dddddddd\n)\n", 20},
      {"aaaaaaaa ^ bbbbbbbb\n", "(\n  aaaaaaaa\n  ^ bbbbbbbb\n)\n", 12},
      // A power in a tighter part that stays flat keeps both sides tight.
      {"None ** bbbb << -a + cccc // (-a and -a)\n", "(\n  None**bbbb\n  << -a\n  + cccc // (-a and -a)\n)\n", 24},
      {"aaaaaaaa + bbbbbbbb\n", "aaaaaaaa + bbbbbbbb\n", 20},
      // A power under a unary operator is written in parentheses; the first run already
      // lays it out as the next run, which sees them in the source, does.
      {"x = -1 ** 'ccc dd' 'qq'\n", "x = -(\n  1\n  ** 'ccc dd'\n  'qq'\n)\n", 12},
      {"x = not 1 ** -a\n", "x = not (\n  1**-a\n)\n", 12},
      {"x = (-\n# c\naaaa ** bbbb)\n", "x = -(\n  # c\n  aaaa**bbbb\n)\n"},
      {"x = aaaaaaaaaa or -1 ** bbbbbbbbbbbbbbbbb\n",
       "x = (\n  aaaaaaaaaa\n  or -(\n    1\n    ** bbbbbbbbbbbbbbbbb\n  )\n)\n", 12},
      // Source parentheses stay; a call as last operand breaks in its own brackets instead.
      {"(a + b)\n", "(a + b)\n"},
      {"aaaa | ffff(bbbbbbbb, cccc)\n", "aaaa | ffff(\n  bbbbbbbb, cccc\n)\n", 20},
  };
  check(cases);
}

// An end-of-line comment inside the last operand ends the line after the whole chain: the
// chain is laid out as when the comment follows it, which is where the next run finds it.
TEST(PythonFormatChains, CommentsEndingTheLastOperand) {
  const Case cases[] = {
      {"x = (a < b  # c\n.d)\n", "x = (\n  a < b.d  # c\n)\n"},
      {"x = (a + b  # c\n.d)\n", "x = (\n  a + b.d  # c\n)\n"},
      {"x = (a and b  # c\n.d)\n", "x = (\n  a and b.d  # c\n)\n"},
      {"x = (a * b  # c\n.d + e)\n", "x = (\n  a * b.d  # c\n  + e\n)\n"},
      {"x = (a < b  # c\n.d(e, f).g)\n", "x = (\n  a < b.d(e, f).g  # c\n)\n"},
      {"x = (a + b.c(d)  # c\n.e)\n", "x = (\n  a + b.c(d).e  # c\n)\n"},
      {"x = (a if b else c  # c\n.d)\n", "x = (\n  a if b else c.d  # c\n)\n"},
      {"x = (a + 'b'  # c\n.d)\n", "x = (\n  a + 'b'.d  # c\n)\n"},
      // Brackets that break anyway end the comment's line, inside them.
      {"x = (a + -  # c1\n(s  # c0\n))\n", "x = a + -(  # c1\n  s  # c0\n)\n"},
  };
  check(cases);
}

TEST(PythonFormatChains, CallsAndAttributes) {
  const Case cases[] = {
      // An end-of-line comment after the "(" of a call with a bare generator stays there,
      // also when it came from before the "(" and the arguments break.
      {"x = a(  # c1\n  b for i in c\n)\n", "x = a(  # c1\n  b for i in c\n)\n"},
      {"x = (a  # c1\n(bqqqqqqqqqqqqqqqqqq for i, j in a))\n",
       "x = a(  # c1\n  bqqqqqqqqqqqqqqqqqq\n  for i, j in a\n)\n", 30},
      {"x((\nf((a))\n))\n", "x((f((a))))\n"},
      {"x((\nf(a)\n))\n", "x((f(a)))\n"},
      {"x((\nf((a), b)\n))\n", "x((f((a), b)))\n"},
      {"x((\nf(a, b = 1, *c, ** d)\n))\n", "x((f(a, b=1, *c, **d)))\n"},
      {"x((\nf(*a, b=1, *c)\n))\n", "x((f(*a, b=1, *c)))\n"},
      {"x((\nf( )\n))\n", "x((f()))\n"},
      {"x((\nf(  # c\n)\n))\n", "x(\n  (\n    f(  # c\n    )\n  )\n)\n"},
      {"x((\n0xff.real + 1j.imag\n))\n", "x((0xFF.real + 1j.imag))\n"},
      {"x((\n1 .real + 1.0.real + (1).real\n))\n", "x(((1).real + (1.0).real + (1).real))\n"},
      // A number put in parentheses before its "." counts as written in them: the chain is
      // laid out as on the next run.
      {"x = 1.5.c(k=x).d.c()\n", "x = (\n  (1.5)\n  .c(k=x)\n  .d.c()\n)\n", 12},
      // A concatenation joined on its line lays out as the joined literal does next time.
      {"x.a = ~'a' 'a'[yyyyyyyyyyyyyyyyyyyy(aaaaaaaaaaaa)]\n",
       "x.a = ~'aa'[\n  yyyyyyyyyyyyyyyyyyyy(\n    aaaaaaaaaaaa\n  )\n]\n", 30},
      {"x((\na . b [ 0 ] . c\n))\n", "x((a.b[0].c))\n"},
      // A fluent chain breaks before each "." after a call; the first link stays joined.
      {"x((\nitems.where(x).order(y).first()\n))\n", "x((items.where(x).order(y).first()))\n"},
      {"x((\nitems.where(aaaa).order(bbbb).first()\n))\n",
       "x(\n  (\n    items.where(aaaa)\n    .order(bbbb)\n    .first()\n  )\n)\n", 24},
      {"x((\nitems.where(aaaa).order(bbbb).first()\n))\n",
       "x(\n  (\n    items\n    .where(aaaa)\n    .order(bbbb)\n    .first()\n  )\n)\n", 24, true},
      // A multi-line string hugs its call's "(" whatever follows that call's ")".
      {"f(\"-c\", g(\"\"\"\n  x\n\"\"\"),)\n", "f(\n  \"-c\",\n  g(\"\"\"\n  x\n\"\"\"),\n)\n"},
      {"f(g(\"\"\"\n  x\n\"\"\",))\n", "f(\n  g(\n    \"\"\"\n  x\n\"\"\",\n  )\n)\n"},
      // A comment inside a replacement field makes a triple-quoted f-string multi-line too.
      {"f(f\"\"\"{a  # c\n}\"\"\")\n", "f(f\"\"\"{\n  a  # c\n}\"\"\")\n"},
      // With preview a lone bracketed argument hugs the parentheses unless a trailing comma follows it.
      {"x((\nf([aaaa, bbbb])\n))\n", "x(\n  (\n    f([\n      aaaa,\n      bbbb,\n    ])\n  )\n)\n", 16, true},
      {"x((\nf([aaaa, bbbb, cccc],)\n))\n", "x(\n  (\n    f(\n      [aaaa, bbbb, cccc],\n    )\n  )\n)\n", 30, true},
      // Not fluent: fewer than two attribute links after a call.
      {"x((\naaaaaaaaaa.bbbbbbbbbbbb(cccccccccc).d\n))\n",
       "x(\n  (\n    aaaaaaaaaa.bbbbbbbbbbbb(\n      cccccccccc\n    ).d\n  )\n)\n", 30},
      // A trailing comma in the source keeps the arguments one per line.
      {"x((\nf(a, b,)\n))\n", "x(\n  (\n    f(\n      a,\n      b,\n    )\n  )\n)\n"},
      // A comment after the dot follows one trailing the value on the same line.
      {"x((\na  # one\n.  # two\nb\n))\n", "x(\n  (\n    a.  # one  # two\n    b\n  )\n)\n"},
      // An end-of-line comment after a parenthesized value keeps the dot on the next line.
      {"x((\n(a)  # c\n.b\n))\n", "x(\n  (\n    (a)  # c\n    .b\n  )\n)\n"},
      {"x((\nf(x for x in y)\n))\n", "x((f(x for x in y)))\n"},
      {"x((\nf((x for x in y))\n))\n", "x((f((x for x in y))))\n"},
      {"x((\nf(((x for x in y)))\n))\n", "x((f(((x for x in y)))))\n"},
      {"x((\nf(x for x in y)\n))\n", "x((f(x for x in y)))\n"},
  };
  check(cases);
}

TEST(PythonFormatChains, CallChainLayout) {
  struct LayoutCase {
    std::string_view source;
    bool fluent;
    uint32_t calls;
  };
  const LayoutCase cases[] = {
      {"a.b(c).d", false, 1},
      {"a.b(c).d(e).f", true, 2},
      {"a.b.c.d", false, 0},
      {"a()[0]().b().c()", true, 3},  // a()[0]() counts once
      // A parenthesized value counts as one attribute and one call and ends the walk.
      {"(a).b().c()", true, 3},
      {"(a.b().c()).d", false, 1},
      // So does a number that takes parentheses before its ".".
      {"1.5.c(k).d.c()", true, 3},
      {"0x1F.c(k).d.c()", false, 2},
      {"f(x)", false, 1},
  };
  for (const LayoutCase& c : cases) {
    auto run = prepare(c.source, ParseMode::Expression);
    ASSERT_TRUE(run->ok()) << run->error;
    auto [layout, calls] = call_chain_layout(run->expression->expr(), run->ranges.parenthesized);
    EXPECT_EQ(layout.is_fluent(), c.fluent) << c.source;
    EXPECT_EQ(calls, c.calls) << c.source;
    if (c.fluent) {
      EXPECT_EQ(layout, CallChainLayout::fluent(FluentPosition::LinksRemaining, c.calls)) << c.source;
    }
  }
}

TEST(PythonFormatChains, Comprehensions) {
  const Case cases[] = {
      {"x((\n[ x for x in xs if x if y ]\n))\n", "x(([x for x in xs if x if y]))\n"},
      {"x((\n[x async  for x in xs]\n))\n", "x(([x async for x in xs]))\n"},
      {"x((\n{k:v for k, v in items}\n))\n", "x(({k: v for k, v in items}))\n"},
      {"x((\n{x for (x) in (xs)}\n))\n", "x(({x for (x) in (xs)}))\n"},
      {"x((\n(a for b in c for d in e)\n))\n", "x(((a for b in c for d in e)))\n"},
      // Expanded: the element and every clause on a line of its own.
      {"x((\n[xxxxxx for xxxxxx in xxxxxxxx if xxxxxx if yyyyyy]\n))\n",
       "x(\n  (\n    [\n      xxxxxx\n      for xxxxxx in xxxxxxxx\n      if xxxxxx\n      if yyyyyy\n    ]\n  )\n)\n", 30},
      // A tuple target never breaks and gains no parentheses or trailing comma of its own.
      {"x((\n[xxxxxx for aaaaaaaa, bbbbbbbb in cccccccc]\n))\n",
       "x(\n  (\n    [\n      xxxxxx\n      for aaaaaaaa, bbbbbbbb in cccccccc\n    ]\n  )\n)\n", 20},
      {"x((\n[x for (a,b) in xs]\n))\n", "x(([x for (a, b) in xs]))\n"},
      {"x((\n[x for a, in xs]\n))\n", "x(([x for (a,) in xs]))\n"},
      {"x((\n[x for a, b, in xs]\n))\n", "x(([x for a, b in xs]))\n"},
      // Comments: after "for" stays there; before "in" goes on its own line.
      {"x((\n[x for  # c\n x in xs]\n))\n", "x(\n  (\n    [\n      x\n      for x in xs  # c\n    ]\n  )\n)\n"},
      {"x((\n[x for x\n # c\n in xs]\n))\n",
       "x(\n  (\n    [\n      x\n      for x\n      # c\n      in xs\n    ]\n  )\n)\n"},
      {"x((\n[x for x in xs\n # c\n if x]\n))\n",
       "x(\n  (\n    [\n      x\n      for x in xs\n      # c\n      if x\n    ]\n  )\n)\n"},
      // A tuple target does not break, so a comment on a line of its own inside it ends the
      // line as an end-of-line one does.
      {"[b for i,\n# c0\nj in y]\n", "[\n  b\n  for i, j in y  # c0\n]\n"},
      {"[b for i\n# c0\n, j in y]\n", "[\n  b\n  for i, j in y  # c0\n]\n"},
      {"[b for i  # c0\n# c1\n, j in y]\n", "[\n  b\n  for i, j in y  # c0  # c1\n]\n"},
      // Their width counts on the line as a whole, as where they print.
      {"return (([] ) + ([b'q' for i  # c1\n,  # c0\nj in self ] () ) )\n",
       "return (\n  ([])\n  + (\n    [\n      b'q'\n      for i, j in self  # c1  # c0\n    ]()\n  )\n)\n", 30},
      // Before the \"(\" of an iterable or condition, a comment starts a line of its own.
      {"[b for i in\n# c0\n(y)]\n", "[\n  b\n  for i in\n  # c0\n  (y)\n]\n"},
      {"[b for i in y if\n# c0\n(z)]\n", "[\n  b\n  for i in y\n  if\n  # c0\n  (z)\n]\n"},
  };
  check(cases);
}

TEST(PythonFormatChains, LambdasAndParameters) {
  const Case cases[] = {
      {"x((\nlambda: f(a, b)\n))\n", "x((lambda: f(a, b)))\n"},
      {"x((\nlambda a,b = 1,*c, d, **e: 0\n))\n", "x((lambda a, b=1, *c, d, **e: 0))\n"},
      {"x((\nlambda a, /, b, *, c: 0\n))\n", "x((lambda a, /, b, *, c: 0))\n"},
      {"x((\nlambda a, b,: 0\n))\n", "x((lambda a, b,: 0))\n"},
      {"x((\nlambda a,: 0\n))\n", "x((lambda a,: 0))\n"},
      {"x((\nlambda a, /,: 0\n))\n", "x((lambda a, /,: 0))\n"},
      {"x((\nlambda a, /: 0\n))\n", "x((lambda a, /: 0))\n"},
      {"x((\nlambda x: [x]\n))\n", "x((lambda x: [x]))\n"},
      // A body's own need decides its parentheses: redundant ones go, required ones stay.
      {"x((\nlambda x: (x)\n))\n", "x((lambda x: x))\n"},
      {"x((\nlambda: (a + b)\n))\n", "x((lambda: a + b))\n"},
      {"x((\nlambda: (yield x)\n))\n", "x((lambda: (yield x)))\n"},
      {"x((\nlambda: (a := 1)\n))\n", "x((lambda: (a := 1)))\n"},
      {"x((\nlambda x:  # note\nx + 1\n))\n", "x(\n  (\n    lambda x: (  # note\n      x + 1\n    )\n  )\n)\n"},
      // A body too long for the line breaks in parentheses of its own.
      {"x((\nlambda: aaaaaaaa + bbbbbbbb + cccccccc\n))\n",
       "x(\n  (\n    lambda: (\n      aaaaaaaa\n      + bbbbbbbb\n      + cccccccc\n    )\n  )\n)\n", 24},
      // A call body breaks in its own brackets.
      {"x((\nlambda: ffffffff(aaaaaaaa, bbbbbbbb)\n))\n",
       "x(\n  (\n    lambda: ffffffff(\n      aaaaaaaa, bbbbbbbb\n    )\n  )\n)\n", 24},
      // A comment before or among the parameters breaks the line: the lambda keeps its
      // parentheses, also as an annotation, and the parameter starts the next line.
      {"x: (lambda\n# c0\np0: self) = 1\n", "x: (\n  lambda\n  # c0\n  p0: self\n) = 1\n"},
      {"x: (lambda  # c0\np0: x) = 1\n", "x: (\n  lambda  # c0\n  p0: x\n) = 1\n"},
      {"x: (lambda p0,\n# c0\np1 = self: 1) = 1\n", "x: (\n  lambda p0,\n  # c0\n  p1=self: 1\n) = 1\n"},
      {"(lambda **\n# c0\nkw: a)\n", "(\n  lambda\n  # c0\n  **kw: a\n)\n"},
      {"(lambda  # c0\n p1: self)\n", "(\n  lambda  # c0\n  p1: self\n)\n"},
      {"f = (lambda p0\n# c0\n,  # c1\n*, p1: 0)\n", "f = (\n  lambda p0,\n  # c0\n  # c1\n  *,\n  p1: 0\n)\n"},
      // A trailing comma in a default's brackets goes with the soft breaks of the flat
      // parameters, and expands nothing around them.
      {"f = lambda p0={True, b,}: 0\n", "f = lambda p0={True, b}: 0\n"},
      {"f(lambda p0=g(b,): 0)\n", "f(lambda p0=g(b): 0)\n"},
      // Parentheses around a body that the body's layout drops count for nothing.
      {"x: (lambda p0, p1: 0) = 1\n", "x: lambda p0, p1: (\n  0\n) = 1\n", 20},
      {"x: (lambda: lambda: 0) = 1\n", "x: lambda: (\n  lambda: 0\n) = 1\n", 20},
      // A body that comments after the colon put in parentheses counts as parenthesized,
      // and the defaults before it count as without those comments.
      {"assert (lambda p0={} if x else a:  # c0\n\"t\")\n",
       "assert (\n  lambda p0={} if x else a: (  # c0\n    \"t\"\n  )\n)\n"},
      {"x: (lambda: lambda:  # c0\na) = (self in x)\n",
       "x: (\n  lambda: (\n    lambda: (  # c0\n      a\n    )\n  )\n) = self in x\n"},
      // Comments after the first parameter's star are written before it, with the
      // parameters' own.
      {"x = ((lambda\n# c0\n*\n# c1\nargs, ** kw: 1))\n", "x = (\n  lambda\n  # c0\n  # c1\n  *args, **kw: 1\n)\n"},
      // Comments after the colon give the body parentheses, laid out as the next run lays
      // out the body it finds in them.
      {"assert (lambda p0, p1\n# c0\n: x)\n", "assert lambda p0, p1: (\n  # c0\n  x\n)\n"},
      {"assert (lambda p0, p1:  # c0\n x)\n", "assert lambda p0, p1: (  # c0\n  x\n)\n"},
      // A comment before the body's own "(" prints after it, inside brackets that break
      // for certain: the optional parentheses around the lambda stay away.
      {"x: (lambda p0:  # c0\n(\n# c1\nself)) = 1\n", "x: lambda p0: (  # c0\n  # c1\n  self\n) = 1\n", 30},
      {"x: (lambda p0  # c1\n: (  # c0\nlambda: a)) = 1\n", "x: lambda p0: (  # c1  # c0\n  lambda: a\n) = 1\n", 30},
      {"assert ((lambda p0: a\n# c1\n.  # c0\nd))\n", "assert lambda p0: (\n  a\n  # c1\n  .  # c0\n  d\n)\n"},
      // Comments on lines of their own before the body's own "(" go inside it.
      {"(x, y) = (lambda p0, p1, * args\n# c0\n: (\n# c1\nx and x))\n",
       "(x, y) = lambda p0, p1, *args: (\n  # c0\n  # c1\n  x and x\n)\n"},
      {"x = (lambda: # c0\n# c1\n(\n# c2\nx))\n", "x = lambda: (  # c0\n  # c1\n  # c2\n  x\n)\n"},
      // The space before those parentheses counts on the line, as it does for the next run.
      {"x = (lambda a, b, c, d, e, fff\n# c0\n: 0)\n",
       "x = (\n  lambda a, b, c, d, e, fff: (\n    # c0\n    0\n  )\n)\n", 30},
      {"x = (lambda a, b, c, d, eeeeee:  # c0\n0)\n",
       "x = (\n  lambda a, b, c, d, eeeeee: (  # c0\n    0\n  )\n)\n", 30},
  };
  check(cases);
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
