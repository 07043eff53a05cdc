// Match statements end to end through the driver: every pattern kind, the optional
// parentheses around a case pattern, line breaking inside brackets and between
// alternatives, and the comments between a pattern's tokens. Every output is formatted
// again and must come back unchanged, and a run keeping a source map prints the same.
#include <gtest/gtest.h>

#include "driver.h"
#include "expect.h"

namespace nuvra::fexo_python::testing {
namespace {

// One case clause around a pattern, as source and as formatted.
std::string one_case(std::string_view pattern, std::string_view indent) {
  return "match x:\n" + std::string(indent) + "case " + std::string(pattern) + ":\n" + std::string(indent) +
         std::string(indent) + "pass\n";
}

TEST(PythonMatch, PatternKinds) {
  const FormatCase cases[] = {
      {"1", "1"},
      {"-1-2j", "-1 - 2j"},
      {"a.b .c", "a.b.c"},
      {"None|True|False", "None | True | False"},
      {"[a,b,*rest]", "[a, b, *rest]"},
      {"[*_]", "[*_]"},
      {"(a,b)", "(a, b)"},
      {"a,b", "a, b"},
      {"[]", "[]"},
      {"()", "()"},
      {"[a]", "[a]"},
      // A one-element tuple always has its comma inside parentheses.
      {"(a,)", "(a,)"},
      {"a,", "(a,)"},
      {"{ }", "{}"},
      {"{'k':v,**kw}", "{'k': v, **kw}"},
      {"{**kw}", "{**kw}"},
      {"Point( )", "Point()"},
      {"Point(x=0,y=[1,2])", "Point(x=0, y=[1, 2])"},
      {"a.C(1,b,c=2)", "a.C(1, b, c=2)"},
      // One pair of an argument's own parentheses stays; none are added.
      {"C((x))", "C((x))"},
      {"C(((x)))", "C((x))"},
      {"C(x)", "C(x)"},
      {"C((a,b))", "C((a, b))"},
      {"_", "_"},
      {"y", "y"},
      // A capture pattern loses its parentheses; a parenthesized sequence keeps them.
      {"(y)", "y"},
      {"((y))", "y"},
      {"[a,b] as c", "[a, b] as c"},
      {"(a|b) as c", "(a | b) as c"},
      {"[(a|b), (c)]", "[(a | b), (c)]"},
      {"y if y>0", "y if y > 0"},
  };
  for (const FormatCase& c : cases) {
    expect_formats({one_case(c.source, "    "), one_case(c.expected, "  ")});
  }
}

TEST(PythonMatch, LineBreaking) {
  const FormatCase cases[] = {
      // Alternatives that do not fit get parentheses and a line each.
      {"match x:\n  case aaaaaaaaaaaaaaaaaa | bbbbbbbbbbbbbbbbbbbbbbbbb.c | cccccccccccccccccccccccc | 12345:\n    pass\n",
       "match x:\n  case (\n    aaaaaaaaaaaaaaaaaa\n    | bbbbbbbbbbbbbbbbbbbbbbbbb.c\n    | cccccccccccccccccccccccc\n    | 12345\n  ):\n"
       "    pass\n"},
      // The last alternative's brackets carry the break.
      {"match x:\n  case [aaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbb] | [cccccccccccccccccccc, ddddddddddd]:\n    pass\n",
       "match x:\n  case [aaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbb] | [\n    cccccccccccccccccccc,\n"
       "    ddddddddddd,\n  ]:\n    pass\n"},
      {"match x:\n  case aaaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbb, cccccccccccccccccccccccccc:\n    pass\n",
       "match x:\n  case (\n    aaaaaaaaaaaaaaaaaaaaaaaa,\n    bbbbbbbbbbbbbbbbbbbbbbbbbbbb,\n    cccccccccccccccccccccccccc,\n"
       "  ):\n    pass\n"},
      {"match x:\n  case {'aaaaaaaaaaaaaaaaaaa': aaaaaaaaaaaaaaaa, 'bbbbbbbbbbbbbbbbbbbbb': bbbbbbbbbbb, **rest}:\n"
       "    pass\n",
       "match x:\n  case {\n    'aaaaaaaaaaaaaaaaaaa': aaaaaaaaaaaaaaaa,\n    'bbbbbbbbbbbbbbbbbbbbb': bbbbbbbbbbb,\n"
       "    **rest,\n  }:\n    pass\n"},
      // Class arguments that fit on a line of their own stay together there.
      {"match x:\n  case Point(aaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbb, c=ddddddddddd):\n    pass\n",
       "match x:\n  case Point(\n    aaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbb, c=ddddddddddd\n  ):\n    pass\n"},
      // A trailing comma of the source keeps a list expanded; a one-element tuple's comma
      // does not.
      {"match x:\n  case [a, b,]:\n    pass\n", "match x:\n  case [\n    a,\n    b,\n  ]:\n    pass\n"},
      {"match x:\n  case C(a,):\n    pass\n", "match x:\n  case C(\n    a,\n  ):\n    pass\n"},
      {"match x:\n  case (\n    a,\n  ):\n    pass\n", "match x:\n  case (a,):\n    pass\n"},
      // A long capture name gets parentheses when breaking; a long guard too.
      {"match x:\n  case aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:\n    pass\n",
       "match x:\n  case (\n    aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n  ):\n    pass\n"},
      {"match x:\n  case y if aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa and bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb:\n    pass\n",
       "match x:\n  case y if (\n    aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa and bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n  ):\n"
       "    pass\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST(PythonMatch, PatternComments) {
  const FormatCase cases[] = {
      // A leading comment, or an own-line trailing one, puts the pattern in parentheses
      // with the comments inside.
      {"match x:\n  case (  # open\n    1\n  ):\n    pass\n", "match x:\n  case (  # open\n    1\n  ):\n    pass\n"},
      {"match x:\n  case (\n    # above\n    a\n  ):\n    pass\n",
       "match x:\n  case (\n    # above\n    a\n  ):\n    pass\n"},
      {"match x:\n  case (\n    a\n    # below\n  ):\n    pass\n",
       "match x:\n  case (\n    a\n    # below\n  ):\n    pass\n"},
      {"match x:\n  case (\n    1  # one\n    | 2\n    # before three\n    | 3\n  ):\n    pass\n",
       "match x:\n  case (\n    1  # one\n    | 2\n    # before three\n    | 3\n  ):\n    pass\n"},
      {"match x:\n  case [  # open\n    a,  # after a\n    b\n    # end\n  ]:\n    pass\n",
       "match x:\n  case [  # open\n    a,  # after a\n    b,\n    # end\n  ]:\n    pass\n"},
      {"match x:\n  case [\n    # only\n  ]:\n    pass\n", "match x:\n  case [\n    # only\n  ]:\n    pass\n"},
      // Comments between "**" and the rest name stay before the "**"; after the name, after
      // the last item.
      {"match x:\n  case {\n    'a': 1,\n    **  # between\n    rest\n  }:\n    pass\n",
       "match x:\n  case {\n    'a': 1,\n    # between\n    **rest,\n  }:\n    pass\n"},
      {"match x:\n  case {\n    'a': 1,\n    **rest  # after\n  }:\n    pass\n",
       "match x:\n  case {\n    'a': 1,\n    **rest,  # after\n  }:\n    pass\n"},
      // Also when the last value has parentheses, and for an own-line comment before "**",
      // which would otherwise end up inside those parentheses.
      {"match x:\n  case {'a': (b), **  # c\n    rest}:\n    pass\n",
       "match x:\n  case {\n    'a': (b),\n    # c\n    **rest,\n  }:\n    pass\n"},
      {"match x:\n  case {'a': (b),\n    # c\n    **rest}:\n    pass\n",
       "match x:\n  case {\n    'a': (b),\n    # c\n    **rest,\n  }:\n    pass\n"},
      // An own-line comment after a key's colon keeps its own line above the value.
      {"match x:\n  case {'a':\n    # c\n    b}:\n    pass\n",
       "match x:\n  case {\n    'a':\n    # c\n    b\n  }:\n    pass\n"},
      // A comment after a key, before or after the colon, opens the value's parentheses.
      {"match x:\n  case {'a':  # c\n    (b), **rest}:\n    pass\n",
       "match x:\n  case {\n    'a': (  # c\n      b\n    ),\n    **rest,\n  }:\n    pass\n"},
      {"match x:\n  case {'a'  # c\n    : (b)}:\n    pass\n",
       "match x:\n  case {\n    'a': (  # c\n      b\n    )\n  }:\n    pass\n"},
      {"match x:\n  case Point(  # open\n    x=1,\n    # before y\n    y=2\n  ):\n    pass\n",
       "match x:\n  case Point(  # open\n    x=1,\n    # before y\n    y=2,\n  ):\n    pass\n"},
      {"match x:\n  case Point(\n    # only\n  ):\n    pass\n", "match x:\n  case Point(\n    # only\n  ):\n    pass\n"},
      {"match x:\n  case [\n    *  # star\n    rest\n  ]:\n    pass\n",
       "match x:\n  case [\n    *  # star\n    rest\n  ]:\n    pass\n"},
      // A comment after the sub-pattern of an as pattern moves "as" to the next line.
      {"match x:\n  case [\n    a  # after a\n    as b\n  ]:\n    pass\n",
       "match x:\n  case [\n    a  # after a\n    as b\n  ]:\n    pass\n"},
      {"match x:\n  case [\n    a as  # after as\n    b\n  ]:\n    pass\n",
       "match x:\n  case [\n    a as  # after as\n    b\n  ]:\n    pass\n"},
      {"match x:\n  case [\n    a as\n    # own line\n    b\n  ]:\n    pass\n",
       "match x:\n  case [\n    a as\n    # own line\n    b\n  ]:\n    pass\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

// Comments keep their order, every output is a fixed point, and a comment that breaks a
// line gets the parentheses that make the break valid.
TEST(PythonMatch, CommentOrderAndFixedPoints) {
  const FormatCase cases[] = {
      // Inside a dotted class name.
      {"(a.  # c\n    C())", "(\n    a.  # c\n    C()\n  )"},
      {"(a\n    # c\n    .C())", "(\n    a\n    # c\n    .C()\n  )"},
      // Before and after a separator.
      {"[a\n    # one\n    ,  # two\n    b]", "[\n    a,\n    # one\n    # two\n    b,\n  ]"},
      {"(a\n    # one\n    |  # two\n    b)", "(\n    a\n    # one\n    # two\n    | b\n  )"},
      {"{'k'\n    # one\n    :  # two\n    b}", "{\n    'k':\n    # one\n    # two\n    b\n  }"},
      // Comments before a pattern's "(" and after its ")" stay outside the pair; inside it,
      // "as" needs no line of its own.
      {"[(a)  # c\n    , b]", "[\n    (a),  # c\n    b,\n  ]"},
      {"{'k':\n    # c\n    (a)}", "{\n    'k':\n    # c\n    (a)\n  }"},
      {"{1  # one\n    : (a)\n    # two\n    | b}", "{\n    1: (a)  # one\n    # two\n    | b\n  }"},
      {"[(a  # c\n    ) as n]", "[\n    (\n      a  # c\n    ) as n\n  ]"},
      // A comment ending the last alternative ends the line after the alternatives, as
      // the next run finds it: they stay on one line.
      {"(x | a  # c\n.b)", "(\n    x | a.b  # c\n  )"},
      {"(x | a  # c\n.b.c)", "(\n    x | a.b.c  # c\n  )"},
      {"(x | a  # c\n.C())", "(\n    x | a.C()  # c\n  )"},
  };
  for (const FormatCase& c : cases) {
    expect_formats({"match x:\n  case " + std::string(c.source) + ":\n    pass\n",
                    "match x:\n  case " + std::string(c.expected) + ":\n    pass\n"});
  }
}

TEST(PythonMatch, Statement) {
  const FormatCase cases[] = {
      {"match  x :\n    case 1 : pass\n    case 2 :\n        pass\n", "match x:\n  case 1:\n    pass\n  case 2:\n    pass\n"},
      {"match (x):\n  case 1:\n    pass\n", "match x:\n  case 1:\n    pass\n"},
      {"match a,b:\n  case 1,2:\n    pass\n", "match a, b:\n  case 1, 2:\n    pass\n"},
      // Comments after the colons stay there; comments above a case stay above it, with the
      // empty lines before them counted from the source.
      {"match x:  # m\n  # first\n  case 1:  # c\n    pass\n  # second\n\n  case 2:\n    pass\n    # end\n\n\n\n  case 3:\n"
       "    pass\n",
       "match x:  # m\n  # first\n  case 1:  # c\n    pass\n  # second\n\n  case 2:\n    pass\n    # end\n\n  case 3:\n"
       "    pass\n"},
      {"match x:\n  case 1 if (\n    # guard\n    y\n  ):\n    pass\n",
       "match x:\n  case 1 if (\n    # guard\n    y\n  ):\n    pass\n"},
      // Statements around a multi-line match are formatted with it.
      {"if y:\n    match x:\n        case [1,2]:\n            pass\n    # after\nelse:\n    pass\n",
       "if y:\n  match x:\n    case [1, 2]:\n      pass\n  # after\nelse:\n  pass\n"},
      {"def f():\n    match x:\n        case 1:\n            match y:\n                case 2:\n                    return 2\n"
       "        case _:\n            return 3\n",
       "def f():\n  match x:\n    case 1:\n      match y:\n        case 2:\n          return 2\n    case _:\n      return 3\n"},
      // A one-line case kept by a skip comment; a header kept by one.
      {"match x:\n  case  1 : pass  # fmt: skip\n  case  2 :\n    pass\n",
       "match x:\n  case  1 : pass  # fmt: skip\n  case 2:\n    pass\n"},
      {"match  x :  # fmt: skip\n  case  [1,2] :  # fmt: skip\n    pass\n",
       "match  x :  # fmt: skip\n  case  [1,2] :  # fmt: skip\n    pass\n"},
      // The soft keywords stay names elsewhere.
      {"match = 1\nmatch(x)\ncase = [match]\n", "match = 1\nmatch(x)\ncase = [match]\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST(PythonMatch, OnlyTheFinalCaseIsTheLastBody) {
  // In stubs a class ending a body that another clause follows gets an empty line below it.
  PythonFormatOptions stub;
  stub.source_kind = PythonSourceKind::Stub;
  expect_formats({"match x:\n  case 1:\n    class A: ...\n  case 2:\n    class B: ...\n",
                  "match x:\n  case 1:\n    class A: ...\n\n  case 2:\n    class B: ...\n"},
                 stub);
  expect_formats({"match x:\n  case 1:\n    class A: ...\n", "match x:\n  case 1:\n    class A: ...\n"}, stub);
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
