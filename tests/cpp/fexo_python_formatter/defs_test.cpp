// Docstrings, type parameter lists, function and class definitions, end to end through the
// driver. Every output is formatted again and must come back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "driver.h"
#include "expect.h"
#include "fexo_python_formatter/string/docstring.h"

namespace nuvra::fexo_python::testing {
namespace {

TEST(PythonDocstring, MeasureLineIndent) {
  using K = LineIndent::Kind;
  const struct {
    std::string_view text;
    LineIndent expected;
  } cases[] = {
      {"   x", {K::Spaces, 3, 0, 3, 3}},
      {"  \u3000x", {K::Spaces, 2, 0, 2, 2}},
      {"\t\tx", {K::Tabs, 0, 2, 16, 2}},
      {"\t  x", {K::TabsSpaces, 2, 1, 10, 3}},
      {"   \t\tx", {K::SpacesTabs, 3, 2, 16, 5}},
      {"          \tx", {K::SpacesTabs, 10, 1, 16, 11}},
      // Spaces, tabs, spaces: then every white space character counts.
      {" \t \tx", {K::Mixed, 0, 0, 16, 4}},
      {"\t \tx", {K::Mixed, 0, 0, 16, 3}},
      {" \t \u3000x", {K::Mixed, 0, 0, 13, 6}},
  };
  for (const auto& c : cases) EXPECT_EQ(measure_line_indent(c.text), c.expected) << c.text;
}

TEST(PythonDocstring, Layout) {
  const FormatCase cases[] = {
      {"\"\"\"\"\"\"\n", "\"\"\"\"\"\"\n"},
      {"\"\"\"   \"\"\"\n", "\"\"\" \"\"\"\n"},
      {"\"\"\"\n\"\"\"\n", "\"\"\" \"\"\"\n"},
      {"'''  Text.  '''\n", "'''Text.'''\n"},
      {"u\"\"\"Text.\"\"\"\n", "\"\"\"Text.\"\"\"\n"},
      // Quotes of the docstring's own kind next to the delimiters.
      {"'''\"quoted\" word'''\n", "'''\"quoted\" word'''\n"},
      {"\"\"\" \"quoted\" word\"\"\"\n", "\"\"\" \"quoted\" word\"\"\"\n"},
      {"\"\"\"'quoted' word\"\"\"\n", "\"\"\"'quoted' word\"\"\"\n"},
      {"\"\"\"ends \\\\\"\"\"\n", "\"\"\"ends \\\\\"\"\"\n"},
      {"\"\"\"ends \\\"\"\"\"\n", "\"\"\"ends \\\"\"\"\"\n"},
      {"\"\"\"ends \\\\\\\\\"\"\"\n", "\"\"\"ends \\\\\\\\\"\"\"\n"},
      {"\"\"\"ends\\\\\"\"\"\n", "\"\"\"ends\\\\\"\"\"\n"},
      // Closing quotes alone on the last line move up.
      {"\"\"\"Text.\n   \"\"\"\n", "\"\"\"Text.\"\"\"\n"},
      // Multi-line: the least indentation goes, relative indentation stays.
      {"\"\"\"Title.\n\n    Body\n      deeper\n    \"\"\"\n", "\"\"\"Title.\n\nBody\n  deeper\n\"\"\"\n"},
      {"\"\"\"Title.\n    Body\n  less\n    end\"\"\"\n", "\"\"\"Title.\n  Body\nless\n  end\"\"\"\n"},
      {"\"\"\"Title.\n    Body \"\"\"\n", "\"\"\"Title.\nBody\"\"\"\n"},
      // Whitespace-only lines become empty, trailing spaces go.
      {"\"\"\"Title.  \n    a   \n      \n    \t \n    b\n    \"\"\"\n", "\"\"\"Title.\na\n\n\nb\n\"\"\"\n"},
      // A tab among space indentation becomes spaces: 8 columns minus the common indent.
      {"\"\"\"Title.\n    a\n\tb\n    \"\"\"\n", "\"\"\"Title.\na\n    b\n\"\"\"\n"},
      // A line continuation keeps the whole literal as written.
      {"\"\"\"Title. \\\n    a  \n    \"\"\"\n", "\"\"\"Title. \\\n    a  \n    \"\"\"\n"},
      {"\"\"\"Title. \\ \t\n    a\"\"\"\n", "\"\"\"Title. \\ \t\n    a\"\"\"\n"},
      {"\"\"\"Title. \\\\\\\n    a\"\"\"\n", "\"\"\"Title. \\\\\\\n    a\"\"\"\n"},
      // A carriage return line break is a line feed.
      {"\"\"\"Title.\r\n    a\r\n    \"\"\"\n", "\"\"\"Title.\na\n\"\"\"\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST(PythonDocstring, InDefinitions) {
  const FormatCase cases[] = {
      {"def f():\n        '''Title.\n\n        Body.\n          more\n        '''\n        return 1\n",
       "def f():\n  '''Title.\n\n  Body.\n    more\n  '''\n  return 1\n"},
      {"class A:\n  \"\"\"   Doc.   \"\"\"\n  x = 1\n", "class A:\n  \"\"\"Doc.\"\"\"\n\n  x = 1\n"},
      // Lines indented less than the statement keep their relative indentation.
      {"def f():\n    \"\"\"Title.\n  less\n      more\n    \"\"\"\n",
       "def f():\n  \"\"\"Title.\n  less\n      more\n  \"\"\"\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST(PythonTypeParams, Lists) {
  PythonFormatOptions narrow;
  narrow.line_width = 30;
  const FormatCase cases[] = {
      {"def f[T:int=str](x): pass\n", "def f[T: int = str](x):\n  pass\n"},
      {"class A[ *Ts , **P = [int] ]: pass\n", "class A[*Ts, **P = [int]]:\n  pass\n"},
      {"def f[T, U](): ...\n", "def f[T, U](): ...\n"},
      // A trailing comma keeps the list broken.
      {"class A[T,]: ...\n", "class A[\n  T,\n]: ...\n"},
      // A comment on the opening bracket's line stays there.
      {"class A[  # c\n  T\n]: ...\n", "class A[  # c\n  T\n]: ...\n"},
      {"class A[T: (int, str), U = int]: ...\n", "class A[T: (int, str), U = int]: ...\n"},
      // A comment after "*" or "**" leads the parameter, as after a starred argument's "*".
      {"class Box[*  # c\n  Ts]: pass\n", "class Box[\n  # c\n  *Ts\n]:\n  pass\n"},
      {"def f[**  # c\n  P](): pass\n", "def f[\n  # c\n  **P\n]():\n  pass\n"},
      {"type A[*  # c\n  Ts] = int\n", "type A[\n  # c\n  *Ts\n] = int\n"},
      // One after ":" or "=" stays there, two spaces off; the value starts the next line.
      {"class C[T:  # c\n  int]: pass\n", "class C[\n  T:  # c\n  int\n]:\n  pass\n"},
      {"class C[*Ts =  # c\n  # d\n  int, **P = # e\n  (  # f\n  int)]: pass\n",
       "class C[\n  *Ts =  # c\n  # d\n  int,\n  **P =  # e\n  (  # f\n    int\n  ),\n]:\n  pass\n"},
      // After a bound as without one, and after a bound in parentheses.
      {"class C[T = # e\n str, U: int = # f\n str, V: (int) = # g\n str]: pass\n",
       "class C[\n  T =  # e\n  str,\n  U: int =  # f\n  str,\n  V: (int) =  # g\n  str,\n]:\n  pass\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
  expect_formats({"class Alpha[TypeOne, TypeTwo, TypeThree]: ...\n",
                  "class Alpha[\n  TypeOne,\n  TypeTwo,\n  TypeThree,\n]: ...\n"},
                 narrow);
}

TEST(PythonDefinitions, Headers) {
  const FormatCase cases[] = {
      {"async   def  f( a,b ) :\n  return a\n", "async def f(a, b):\n  return a\n"},
      {"def f(a)->int: ...\n", "def f(a) -> int: ...\n"},
      // Empty class parentheses go; an end-of-line comment inside moves behind the colon;
      // an own-line one keeps them.
      {"class A(): ...\n", "class A: ...\n"},
      {"class A(object , ): ...\n", "class A(\n  object,\n): ...\n"},
      {"class A(  # c\n): ...\n", "class A: ...  # c\n"},
      {"class A(\n  # c\n): ...\n", "class A(\n  # c\n): ...\n"},
      {"class A(B, metaclass=M):\n  x = 1\n", "class A(B, metaclass=M):\n  x = 1\n"},
      // A tuple return annotation gets no parentheses beyond its own.
      {"def f() -> (int, str): ...\n", "def f() -> (int, str): ...\n"},
      {"def f() -> ((int, str)): ...\n", "def f() -> (int, str): ...\n"},
      // A return annotation with a trailing comment is parenthesized.
      {"def f() -> (\n  int  # c\n): ...\n", "def f() -> (\n  int  # c\n): ...\n"},
      // A comment before the "," ahead of "*" or "/" stays before the end-of-line comment
      // after that ",".
      {"def f(p0\n# c0\n,  # c1\n*, p1): ...\n", "def f(\n  p0,\n  # c0\n  # c1\n  *,\n  p1,\n): ...\n"},
      {"def f(p0\n# c0\n,  # c1\n/, p1): ...\n", "def f(\n  p0,\n  # c0\n  # c1\n  /,\n  p1,\n): ...\n"},
      {"def f():\n  def g(): pass\n  return g\n", "def f():\n  def g():\n    pass\n\n  return g\n"},
      // A body holding a compound statement is re-indented with it.
      {"def f( ):\n    try:\n        x\n    except E:\n        y\n",
       "def f():\n  try:\n    x\n  except E:\n    y\n"},
      // A body holding a match statement is formatted with the definition.
      {"def f( ):\n    match x:\n        case 1:\n            y\n",
       "def f():\n  match x:\n    case 1:\n      y\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

TEST(PythonDefinitions, ReturnAnnotationBreaks) {
  PythonFormatOptions narrow;
  narrow.line_width = 40;
  const FormatCase cases[] = {
      // Parameters break before the annotation gets parentheses.
      {"def function_name(argument) -> Set[int, str]: ...\n",
       "def function_name(\n  argument,\n) -> Set[int, str]: ...\n"},
      // Without parameters the annotation's own brackets break.
      {"def function_name() -> Set[int, str, bytes, float]: ...\n",
       "def function_name() -> Set[\n  int, str, bytes, float\n]: ...\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, narrow);
}

TEST(PythonDefinitions, DecoratorsAndComments) {
  PythonFormatOptions stub;
  stub.source_kind = PythonSourceKind::Stub;
  const FormatCase cases[] = {
      {"@ a . b\n\n@c( 1 )\ndef f(): ...\n", "@a.b\n@c(1)\ndef f(): ...\n"},
      // A comment between the last decorator and the keyword keeps one empty line.
      {"@a\n\n# c\ndef f(): ...\n", "@a\n\n# c\ndef f(): ...\n"},
      {"@a\n# c\ndef f(): ...\n", "@a\n# c\ndef f(): ...\n"},
      // A suppression comment at the end of the decorator's line keeps it as written.
      {"@a( 1 )  # fmt: skip\ndef f(): ...\n", "@a( 1 )  # fmt: skip\ndef f(): ...\n"},
      {"@a( 1 )  # fmt: off\ndef f(): ...\n", "@a( 1 )  # fmt: off\ndef f(): ...\n"},
      {"# fmt: skip\n@a( 1 )\ndef f(): ...\n", "# fmt: skip\n@a(1)\ndef f(): ...\n"},
      // After a leading comment with one empty line, a top-level definition gets two.
      {"x = 1\n# c\n\n@a\ndef f(): ...\n", "x = 1\n# c\n\n\n@a\ndef f(): ...\n"},
      {"x = 1\n# c\n@a\ndef f(): ...\n", "x = 1\n\n\n# c\n@a\ndef f(): ...\n"},
      // Own-line comments trailing a definition get the required empty lines before them.
      {"def f():\n  pass\n# c\n", "def f():\n  pass\n\n\n# c\n"},
      {"class A:\n  def f():\n    pass\n  # c\n", "class A:\n  def f():\n    pass\n\n  # c\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
  const FormatCase stubs[] = {
      {"x = 1\n# c\n\ndef f(): ...\n", "x = 1\n# c\n\ndef f(): ...\n"},
      {"class A:\n  def f(): ...\n  # c\n", "class A:\n  def f(): ...\n  # c\n"},
      {"class A:\n  class B: ...\n  # c\n", "class A:\n  class B: ...\n\n  # c\n"},
  };
  for (const FormatCase& c : stubs) expect_formats(c, stub);
}

TEST(PythonDefinitions, SkipComments) {
  const FormatCase cases[] = {
      // A skip comment after the colon keeps the header as written; the body is formatted.
      {"def  f( a,b ) :  # fmt: skip\n  return  a\n", "def  f( a,b ) :  # fmt: skip\n  return a\n"},
      {"async  def  f( a,\n  b ) -> int :  # fmt: off\n  pass\n",
       "async  def  f( a,\n  b ) -> int :  # fmt: off\n  pass\n"},
      {"class  A( B ,C ) :  # fmt: skip\n  x  =  1\n", "class  A( B ,C ) :  # fmt: skip\n  x = 1\n"},
      {"@d\nclass  A :  # fmt: skip\n  pass\n", "@d\nclass  A :  # fmt: skip\n  pass\n"},
      // Comments inside the copied header are written with it, once.
      {"def  f( a,  # c\n  b ) :  # fmt: skip\n  pass\n", "def  f( a,  # c\n  b ) :  # fmt: skip\n  pass\n"},
      // A one-line definition whose body carries the skip comment is kept whole.
      {"def  f( a ) :  return  a  # fmt: skip\n", "def  f( a ) :  return  a  # fmt: skip\n"},
      {"@d( 1 )\nclass  A :  ...  # fmt: skip\n", "@d(1)\nclass  A :  ...  # fmt: skip\n"},
      {"def  f( ) :  x = 1;  y = 2  # fmt: skip\n", "def  f( ) :  x = 1;  y = 2  # fmt: skip\n"},
      // Spread over two lines, the header is formatted and the skip is the body's own.
      {"def  f( a ) :\n  return  a  # fmt: skip\n", "def f(a):\n  return  a  # fmt: skip\n"},
      // An own-line skip comment above the body suppresses nothing of the header.
      {"def  f( a ) :\n  # fmt: skip\n  pass\n", "def f(a):\n  # fmt: skip\n  pass\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

// With a source map, every definition header ends in a marker at its colon, and a header
// copied as written is marked at both ends.
TEST(PythonDefinitions, HeaderSourceOffsets) {
  struct OffsetCase {
    std::string_view source;
    std::vector<std::string_view> marked_after;  // each marker sits right after this text
  };
  const OffsetCase cases[] = {
      {"def  f( a ) :\n  pass\n", {"def  f( a ) :"}},
      {"async def f() -> int:\n  pass\n", {"async def f() -> int:"}},
      {"class  A( B ) :\n  pass\n", {"class  A( B ) :"}},
      {"@d\nclass  A [T]:\n  pass\n", {"@d", "class  A [T]:"}},
      {"def  f( a ) :  # fmt: skip\n  pass\n", {"", "def  f( a ) :"}},
  };
  PythonFormatOptions mapped;
  mapped.source_map = true;
  for (const OffsetCase& c : cases) {
    std::unique_ptr<DriverRun> run = run_formatter(c.source, ParseMode::Module, mapped);
    ASSERT_TRUE(run->ok()) << run->error;
    std::vector<uint32_t> offsets;
    for (const fexo_formatter::FormatElement& e : run->formatted->document.elements) {
      if (e.kind() == fexo_formatter::ElementKind::SourceOffset) offsets.push_back(e.offset());
    }
    uint32_t from = 0;
    for (std::string_view text : c.marked_after) {
      size_t at = c.source.find(text, from);
      ASSERT_NE(at, std::string_view::npos) << text;
      const uint32_t end = static_cast<uint32_t>(at + text.size());
      EXPECT_NE(std::find(offsets.begin(), offsets.end(), end), offsets.end()) << c.source << " at " << end;
      from = end;
    }
    std::string plain = format_text(c.source, ParseMode::Module);
    EXPECT_EQ(run->output, plain) << c.source;
  }
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
