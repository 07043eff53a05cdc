// Assignment-like statements end to end through the driver, at a line width of 40 so that
// short sources show the breaking layouts. Every output is a fixed point and every comment
// of the source is written.
#include <gtest/gtest.h>

#include "driver.h"
#include "expect.h"
#include "fexo_python_formatter/run.h"

namespace nuvra::fexo_python::testing {
namespace {

PythonFormatOptions narrow() {
  PythonFormatOptions options;
  options.line_width = 40;
  return options;
}

TEST(PythonAssign, Targets) {
  const FormatCase cases[] = {
      {"a  =  b\n", "a = b\n"},
      {"a=b=c\n", "a = b = c\n"},
      {"x  +=  1\nx //= y\nx @= y\nx **= 2\n", "x += 1\nx //= y\nx @= y\nx **= 2\n"},
      {"[a, b] = value\n(a, b) = value\na, b = c, d\n", "[a, b] = value\n(a, b) = value\na, b = c, d\n"},
      // A middle target that does not fit gets parentheses only around itself.
      {"aaaa = bbbbbbbbbbbbbbbbbbbb.ccccccccc = d\n", "aaaa = (\n  bbbbbbbbbbbbbbbbbbbb.ccccccccc\n) = d\n"},
      {"a = (  # first\n  b\n) = c\n", "a = (  # first\n  b\n) = c\n"},
      // Targets in brackets of their own split there instead of the value.
      {"[aaaaaaaaaaaa, bbbbbbbbbbbbb, cccccc] = d\n", "[\n  aaaaaaaaaaaa,\n  bbbbbbbbbbbbb,\n  cccccc,\n] = d\n"},
      {"aaaaaaaaaaaa, bbbbbbbbbbbbb, cccccccc = d\n", "(\n  aaaaaaaaaaaa,\n  bbbbbbbbbbbbb,\n  cccccccc,\n) = d\n"},
      {"xxxxxxxxxxxxxxxx[aaaaaaaaaaaaaaaa] += bbbbbb\n", "xxxxxxxxxxxxxxxx[aaaaaaaaaaaaaaaa] += (\n  bbbbbb\n)\n"},
      {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx[aaaaa] = b\n", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx[\n  aaaaa\n] = b\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, narrow());
}

TEST(PythonAssign, Values) {
  const FormatCase cases[] = {
      {"aaaaaaaaaaaa = bbbbbbbbbbbbbbbbbbbbbbb\n", "aaaaaaaaaaaa = bbbbbbbbbbbbbbbbbbbbbbb\n"},
      {"aaaaaaaaaaaaaaaa = bbbbbbbbbbbbbbbbbbbbbbbbb\n", "aaaaaaaaaaaaaaaa = (\n  bbbbbbbbbbbbbbbbbbbbbbbbb\n)\n"},
      // An end-of-line comment stays after the value, inside the parentheses when they help
      // it fit, outside when nothing fits anyway.
      {"x = y  # note\n", "x = y  # note\n"},
      {"aaaaaaaaaaaaa = bbbbbbbbbbbbbbbbbbbb  # note\n", "aaaaaaaaaaaaa = (\n  bbbbbbbbbbbbbbbbbbbb  # note\n)\n"},
      {"aaaa = bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb  # note\n", "aaaa = bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb  # note\n"},
      {"x = (y  # note\n)\n", "x = y  # note\n"},
      // A leading comment keeps the parentheses it needs.
      {"x = (  # lead\n  y)\n", "x = (  # lead\n  y\n)\n"},
      {"x = (\n  # own\n  y)\n", "x = (\n  # own\n  y\n)\n"},
      {"x = (\n  y\n  # own\n)\n", "x = (\n  y\n  # own\n)\n"},
      // A call breaks in its own parentheses first.
      {"aaaaaaaaaaaa = ffffffff(aaaa, bbbbbbbbbbb)\n", "aaaaaaaaaaaa = ffffffff(\n  aaaa, bbbbbbbbbbb\n)\n"},
      {"aaaaaaaaaaaaaaaa[b] = ffffffff(aaaa, bbbbbbb)\n", "aaaaaaaaaaaaaaaa[b] = ffffffff(\n  aaaa, bbbbbbb\n)\n"},
      // A fluent chain gets parentheses, and breaks before its dots inside them when it
      // does not fit there either.
      {"result = session.query(a).filter(b).count()\n", "result = (\n  session.query(a).filter(b).count()\n)\n"},
      {"result = session.query(aaaaaaaa).filter(bbbbbbbbbbbb).count()\n",
       "result = (\n  session.query(aaaaaaaa)\n  .filter(bbbbbbbbbbbb)\n  .count()\n)\n"},
      {"aaaaaaaaaaaaaaa[bbbbbbbb] = ccccccccccccccc()\n", "aaaaaaaaaaaaaaa[bbbbbbbb] = (\n  ccccccccccccccc()\n)\n"},
      {"x += aaaaaaaaaaaaaaaaaaaaaaaa + bbbbbbbbbbbbbbbbbb\n", "x += (\n  aaaaaaaaaaaaaaaaaaaaaaaa\n  + bbbbbbbbbbbbbbbbbb\n)\n"},
      {"aaaaaaaaaaaaaa = lambda: bbbbbbbbbbbb\n", "aaaaaaaaaaaaaa = lambda: bbbbbbbbbbbb\n"},
      {"aaaaaaaaaaaaaa = lambda xxxxxx: bbbbbbbbbbbb\n", "aaaaaaaaaaaaaa = lambda xxxxxx: (\n  bbbbbbbbbbbb\n)\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, narrow());
}

TEST(PythonAssign, StringValues) {
  const FormatCase cases[] = {
      // An implicit concatenation is joined when the joined literal fits, else one part
      // per line in parentheses.
      {"x = \"aaaaaaaaaa\" \"bbbbbbbbbbbbbbb\"\n", "x = \"aaaaaaaaaabbbbbbbbbbbbbbb\"\n"},
      {"xxxxxxxxxxxx = \"aaaaaaaaaaaa\" \"bbbbbbbbbbbbbbbbbb\"\n",
       "xxxxxxxxxxxx = (\n  \"aaaaaaaaaaaabbbbbbbbbbbbbbbbbb\"\n)\n"},
      {"x = \"aaaaaaaaaaaaaaaaaaaa\" \"bbbbbbbbbbbbbbbbbbbbbbbbbb\"\n",
       "x = (\n  \"aaaaaaaaaaaaaaaaaaaa\"\n  \"bbbbbbbbbbbbbbbbbbbbbbbbbb\"\n)\n"},
      {"x = \"aaaaaaaaaaaaaaaaaaaa\" \"bbbbbbbbbbbbbbbbbbbbbbbbbb\"  # c\n",
       "x = (\n  \"aaaaaaaaaaaaaaaaaaaa\"\n  \"bbbbbbbbbbbbbbbbbbbbbbbbbb\"\n)  # c\n"},
      {"x = \"aaaa\" \"bbbb\"  # c\n", "x = \"aaaabbbb\"  # c\n"},
      {"aaa[bbbbbbbbbb] = \"aaaaaaaaaaaa\" \"bbbbbbbb\"\n", "aaa[bbbbbbbbbb] = \"aaaaaaaaaaaabbbbbbbb\"\n"},
      {"aaa[bbbbbbbbbb] = \"aaaaaaaaaaaaaaaaaaaaaa\" \"bbbbbbbbbbbbbbbbbbbbbb\"\n",
       "aaa[bbbbbbbbbb] = (\n  \"aaaaaaaaaaaaaaaaaaaaaa\"\n  \"bbbbbbbbbbbbbbbbbbbbbb\"\n)\n"},
      // An f-string whose replacement field spans lines is flattened when that fits, and
      // keeps its own line breaks otherwise.
      {"x = f\"aaaaaaaaaaaaa {\n  b}\"\n", "x = f\"aaaaaaaaaaaaa {b}\"\n"},
      {"xxxx = f\"aaaaaaaaaaaaaaaaaaaa {bbb\n  + ccc} ddd\"\n",
       "xxxx = f\"aaaaaaaaaaaaaaaaaaaa {\n  bbb + ccc\n} ddd\"\n"},
      {"xxxx[a] = f\"aaaaaaaaaaaaaaaaaaaa {bbb\n  + ccc} ddd\"\n",
       "xxxx[a] = f\"aaaaaaaaaaaaaaaaaaaa {\n  bbb + ccc\n} ddd\"\n"},
      // A triple-quoted operand spanning lines needs no parentheses before brackets; a
      // backslash-continued single-quoted one is no multi-line string and gets them.
      {"x = '''aaaa\nbbbb''' + [c]\n", "x = '''aaaa\nbbbb''' + [c]\n"},
      {"x = 'aaaa\\\nbbbb' + [c]\n", "x = (\n  'aaaa\\\nbbbb'\n  + [c]\n)\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, narrow());
}

TEST(PythonAssign, AnnotationsAndTypeAliases) {
  const FormatCase cases[] = {
      {"x: int=1\nx: int\nx: int  # c\n", "x: int = 1\nx: int\nx: int  # c\n"},
      // A splittable annotation goes through the last-target layouts.
      {"xxxxx: Dict[str, aaaaaaaaaaaaaaa] = bbbbb\n", "xxxxx: Dict[str, aaaaaaaaaaaaaaa] = (\n  bbbbb\n)\n"},
      {"xxxxx: Dict[str, aaaaaaaaaaaaaaaaaaaaaaaaa]\n", "xxxxx: Dict[\n  str, aaaaaaaaaaaaaaaaaaaaaaaaa\n]\n"},
      {"xxxxxxxxxxxxxxx: aaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", "xxxxxxxxxxxxxxx: (\n  aaaaaaaaaaaaaaaaaaaaaaaaaaaa\n)\n"},
      {"type  X = int\n", "type X = int\n"},
      {"type X[T] = (yield)\n", "type X[T] = (yield)\n"},
      {"type Xxxxxxxxxxx[Tttttttttt, Uuuuuuuuu] = Ccccc\n", "type Xxxxxxxxxxx[\n  Tttttttttt,\n  Uuuuuuuuu,\n] = Ccccc\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, narrow());
}

TEST(PythonAssign, ReturnAndDel) {
  const FormatCase cases[] = {
      {"def f():\n  return\n", "def f():\n  return\n"},
      {"def f():\n  return  (1)\n", "def f():\n  return 1\n"},
      {"def f():\n  return (yield)\n", "def f():\n  return (yield)\n"},
      // Two returned elements get parentheses only when they break.
      {"def f():\n  return 1, 2\n", "def f():\n  return 1, 2\n"},
      {"def f():\n  return aaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbb\n",
       "def f():\n  return (\n    aaaaaaaaaaaaaaaaaaa,\n    bbbbbbbbbbbbbbbbb,\n  )\n"},
      {"def f():\n  return (  # c\n    a, b)\n", "def f():\n  return (  # c\n    a,\n    b,\n  )\n"},
      {"def f():\n  return (\n    # c\n    a, b)\n", "def f():\n  return (\n    # c\n    a,\n    b,\n  )\n"},
      {"def f():\n  return aaaaaaaaaaaaaaaaaaaaaaaaa + bbbbbbb\n",
       "def f():\n  return (\n    aaaaaaaaaaaaaaaaaaaaaaaaa + bbbbbbb\n  )\n"},
      // An own-line comment after a tuple in parentheses stays inside them.
      {"def f():\n  return ((a, b)\n  # c\n  )\n", "def f():\n  return (\n    (a, b)\n    # c\n  )\n"},
      {"def f():\n  return ((1 and (x) and - None,)\n# c1\n)  # c0\n",
       "def f():\n  return (\n    (1 and (x) and -None,)\n    # c1\n  )  # c0\n"},
      {"del  a\ndel a,  b\ndel (a), b\n", "del a\ndel a, b\ndel (a), b\n"},
      {"del ()\n", "del ()\n"},
      {"del (  # c\n)\n", "del (  # c\n)\n"},
      {"del (\n  # c\n)\n", "del (\n  # c\n)\n"},
      {"del aaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbb\n", "del (\n  aaaaaaaaaaaaa,\n  bbbbbbbbbbbbbbbbbbbbbb,\n)\n"},
      {"del aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n", "del aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n"},
      {"del aaaaaaaaaaaaaaaaaaaaaaaaaaa[bbbbbbbbb]\n", "del aaaaaaaaaaaaaaaaaaaaaaaaaaa[\n  bbbbbbbbb\n]\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, narrow());
}

// The last statement of a notebook cell keeps the ";" that hides its value, for a single
// name target only.
TEST(PythonAssign, NotebookSemicolon) {
  PythonFormatOptions notebook = narrow();
  notebook.source_kind = PythonSourceKind::Notebook;
  const FormatCase cases[] = {
      {"x = 1;\n", "x = 1;\n"},
      {"x += 1 ;\n", "x += 1;\n"},
      {"x: int = 1;\n", "x: int = 1;\n"},
      {"x = 1;\ny = 2\n", "x = 1\ny = 2\n"},
      {"x.a = 1;\n", "x.a = 1\n"},
      {"x = y = 1;\n", "x = y = 1\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, notebook);
  EXPECT_EQ(format_text("x = 1;\n"), "x = 1\n");
}

TEST(PythonAssign, AssignmentWithoutTargetsFails) {
  auto run = prepare("x = 1\n");
  ASSERT_TRUE(run->ok()) << run->error;
  auto* assign = python_parser::as<python_parser::Assign>(run->module->root->body[0]);
  ASSERT_NE(assign, nullptr);
  assign->targets = {};
  auto formatted = format_python_root(run->context(), run->root);
  ASSERT_FALSE(formatted.ok());
  EXPECT_EQ(formatted.error().kind, fexo_formatter::LayoutErrorKind::SyntaxError);
  EXPECT_EQ(formatted.error().message, "Expected at least on assignment target");
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
