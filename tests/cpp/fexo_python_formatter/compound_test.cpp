// Compound statements end to end through the driver: clause headers with their comments,
// bodies, alternate branches and one-line clauses kept by a skip comment. Every output is
// formatted again and must come back unchanged, and a run keeping a source map prints the same.
#include <gtest/gtest.h>

#include "driver.h"
#include "expect.h"

namespace nuvra::fexo_python::testing {
namespace {

TEST(PythonCompound, IfElifElse) {
  const FormatCase cases[] = {
      {"if  x :\n    pass\n", "if x:\n  pass\n"},
      {"if x: pass\nelif y: pass\nelse: pass\n", "if x:\n  pass\nelif y:\n  pass\nelse:\n  pass\n"},
      {"if (x):\n  pass\n", "if x:\n  pass\n"},
      // Comments after the colon stay there; own-line comments above "else" stay above it.
      {"if x:  # a\n  pass\n# b\nelse:  # c\n  pass\n", "if x:  # a\n  pass\n# b\nelse:  # c\n  pass\n"},
      // Empty lines before "else" count from the last comment of the body above.
      {"while y:\n  if x:\n    pass\n\n\n\n  else:\n    pass\n", "while y:\n  if x:\n    pass\n\n  else:\n    pass\n"},
      {"if x:\n  pass\n\n\n\nelse:\n  pass\n", "if x:\n  pass\n\n\nelse:\n  pass\n"},
      {"if x:\n  pass\n  # end\n\nelse:\n  pass\n", "if x:\n  pass\n  # end\n\nelse:\n  pass\n"},
      {"if x:\n  a = 1;\nelse:\n  pass\n", "if x:\n  a = 1\nelse:\n  pass\n"},
      // Nested bodies.
      {"if a:\n    if b:\n        pass\n    else:\n        pass\n", "if a:\n  if b:\n    pass\n  else:\n    pass\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST(PythonCompound, Loops) {
  const FormatCase cases[] = {
      {"while  x :\n  pass\n", "while x:\n  pass\n"},
      {"while x:\n  pass\n# above\nelse:  # after\n  pass\n", "while x:\n  pass\n# above\nelse:  # after\n  pass\n"},
      {"for (a, b) in c:\n  pass\n", "for a, b in c:\n  pass\n"},
      {"for x in y: pass\nelse: pass\n", "for x in y:\n  pass\nelse:\n  pass\n"},
      {"async  for x in y:\n    pass\n", "async for x in y:\n  pass\n"},
      {"for aaaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb in cccccccccccccccccccccccccccccc:\n  pass\n",
       "for (\n  aaaaaaaaaaaaaaaaaaaaaaaa,\n  bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb,\n) in cccccccccccccccccccccccccccccc:\n  pass\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST(PythonCompound, Raise) {
  const FormatCase cases[] = {
      {"raise\n", "raise\n"},
      {"raise  E( 1 )  from  e\n", "raise E(1) from e\n"},
      {"raise aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa + bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb + ccccccccccccccc\n",
       "raise (\n  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n  + bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n  + ccccccccccccccc\n)\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST(PythonCompound, Try) {
  const FormatCase cases[] = {
      {"try:\n    a\nexcept E as e:\n    b\nelse:\n    c\nfinally:\n    d\n",
       "try:\n  a\nexcept E as e:\n  b\nelse:\n  c\nfinally:\n  d\n"},
      {"try: a\nexcept: b\n", "try:\n  a\nexcept:\n  b\n"},
      {"try:\n  a\nexcept* (A, B) as e:\n  b\n", "try:\n  a\nexcept* (A, B) as e:\n  b\n"},
      // Comments above a keyword stay above it; comments after a colon stay after it.
      {"try:  # t\n  a\n# above handler\nexcept E:  # h\n  b\n# above else\nelse:  # e\n  c\n# above finally\nfinally:  # f\n  d\n",
       "try:  # t\n  a\n# above handler\nexcept E:  # h\n  b\n# above else\nelse:  # e\n  c\n# above finally\nfinally:  # f\n  d\n"},
      // Empty lines before a clause come from the source, capped.
      {"try:\n  a\n\n\n\nfinally:\n  d\n", "try:\n  a\n\n\nfinally:\n  d\n"},
      {"while x:\n  try:\n      a\n  except E:\n      b\n", "while x:\n  try:\n    a\n  except E:\n    b\n"},
      {"try:\n  a\nexcept aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb:\n  b\n",
       "try:\n  a\nexcept (\n  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n):\n  b\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
  PythonFormatOptions newer;
  newer.target_minor = 14;
  expect_formats({"try:\n  a\nexcept (A, B):\n  b\n", "try:\n  a\nexcept A, B:\n  b\n"}, newer);
}

TEST(PythonCompound, With) {
  const FormatCase cases[] = {
      {"with  a  as  b :\n  pass\n", "with a as b:\n  pass\n"},
      {"with a, b as c:\n  pass\n", "with a, b as c:\n  pass\n"},
      {"async  with a:\n    pass\n", "async with a:\n  pass\n"},
      // Parentheses around the items go when the header fits.
      {"with (a, b):\n  pass\n", "with a, b:\n  pass\n"},
      // A trailing comma keeps the items one per line.
      {"with (a, b,):\n  pass\n", "with (\n  a,\n  b,\n):\n  pass\n"},
      // A comment after the opening parenthesis keeps the parentheses.
      {"with (  # c\n  a, b):\n  pass\n", "with (  # c\n  a,\n  b,\n):\n  pass\n"},
      // A single parenthesised context expression: the expression rules decide.
      {"with (a) as b:\n  pass\n", "with a as b:\n  pass\n"},
      {"with open(\"x\") as f, open(\"y\") as g:  # c\n  pass\n", "with open(\"x\") as f, open(\"y\") as g:  # c\n  pass\n"},
      {"with aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa as x, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb as y:\n  pass\n", "with (\n  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa as x,\n  bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb as y,\n):\n  pass\n"},
      // A comment after "as", on its line or the next, puts the target in parentheses.
      {"with (a as\n# c0\nf):\n    pass\n", "with (\n  a as (\n    # c0\n    f\n  )\n):\n  pass\n"},
      {"with (a as  # c0\n# c1\ng):\n    pass\n", "with (\n  a as (  # c0\n    # c1\n    g\n  )\n):\n  pass\n"},
      {"with (yy().real as\n# c0\ng):\n    pass\n", "with yy().real as (\n  # c0\n  g\n):\n  pass\n"},
      // A context expression written in parentheses keeps them when comments follow "as":
      // dropped, the next run would lay out the items afresh.
      {"with ((a) as\n# c0\ng):\n  pass\n", "with (a) as (\n  # c0\n  g\n):\n  pass\n"},
      {"with ((a) as  # c0\ng):\n  pass\n", "with (a) as (  # c0\n  g\n):\n  pass\n"},
      {"with (x as\n# c0\n(g)):\n  pass\n", "with (\n  x as (\n    # c0\n    g\n  )\n):\n  pass\n"},
      // Comments before "as" stay there, inside parentheses around the context expression.
      {"with ((x)\n# c0\nas g):\n  pass\n", "with (\n  x\n  # c0\n) as g:\n  pass\n"},
      {"with (x  # c0\nas g):\n  pass\n", "with (\n  x  # c0\n) as g:\n  pass\n"},
      {"with ((x)\n# c0\nas g, y):\n  pass\n", "with (\n  (\n    x\n    # c0\n  ) as g,\n  y,\n):\n  pass\n"},
      // A comment between empty brackets breaks them, and only them.
      {"with ((  # c0\n)) as f:\n  pass\n", "with (  # c0\n) as f:\n  pass\n"},
      {"with (  # c0\n) as f:\n  pass\n", "with (  # c0\n) as f:\n  pass\n"},
      // A tuple as the only item keeps parentheses around its own: `with (x, y):` is two items.
      {"with ((x, y)):\n  pass\n", "with ((x, y)):\n  pass\n"},
      {"with (((x,))):\n  pass\n", "with ((x,)):\n  pass\n"},
      {"with ((x, y)) as z:\n  pass\n", "with (x, y) as z:\n  pass\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
  // Before 3.9 items without source parentheses are never wrapped in them.
  PythonFormatOptions old;
  old.target_minor = 8;
  expect_formats({"with aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa as x, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb as y:\n  pass\n", "with aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa as x, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb as y:\n  pass\n"}, old);
  expect_formats({"with (aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa as x, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb as y):\n  pass\n", "with (\n  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa as x,\n  bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb as y,\n):\n  pass\n"}, old);
  expect_formats(unchanged("with ((x, y)):\n  pass\n"), old);
}

TEST(PythonCompound, SkipComments) {
  const FormatCase cases[] = {
      // A one-line clause whose last statement carries a skip comment is kept as written.
      {"if  x :  pass  # fmt: skip\n", "if  x :  pass  # fmt: skip\n"},
      {"if x:\n  pass\nelse :  pass  # fmt: skip\n", "if x:\n  pass\nelse :  pass  # fmt: skip\n"},
      // A skip comment after the colon keeps the header; the body is formatted.
      {"if  x :  # fmt: skip\n  a  +  1\n", "if  x :  # fmt: skip\n  a + 1\n"},
      {"for  ( a ,b )  in  c :  # fmt: skip\n  pass\n", "for  ( a ,b )  in  c :  # fmt: skip\n  pass\n"},
      // The header is found from "async", and past the parentheses around the items.
      {"async  with  ( a ,b ) :  # fmt: skip\n  pass\n", "async  with  ( a ,b ) :  # fmt: skip\n  pass\n"},
      {"async  for  x  in  y :  # fmt: skip\n  pass\n", "async  for  x  in  y :  # fmt: skip\n  pass\n"},
      {"with ( a ,\n  b ) :  # fmt: skip\n  pass\n", "with ( a ,\n  b ) :  # fmt: skip\n  pass\n"},
      // "else" is found past the ";" ending the body above it.
      {"while x:\n  pass;\nelse :  pass  # fmt: skip\n", "while x:\n  pass\nelse :  pass  # fmt: skip\n"},
      {"try:\n  a\nexcept  E :  b  # fmt: skip\nfinally :  c  # fmt: skip\n",
       "try:\n  a\nexcept  E :  b  # fmt: skip\nfinally :  c  # fmt: skip\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
