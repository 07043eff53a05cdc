// Module and suite layout and the simple statements, end to end through the driver. Every
// output is formatted again and must come back unchanged.
#include <gtest/gtest.h>

#include "driver.h"
#include "expect.h"
#include "fexo_formatter/builders.h"
#include "fexo_python_formatter/statement/statement.h"

namespace nuvra::fexo_python::testing {
namespace {

TEST(PythonSuite, EmptyLines) {
  const FormatCase cases[] = {
      {"", ""},
      {"  \n", "\n"},
      {"x = 1\n\n\n\n\ny = 2\n", "x = 1\n\n\ny = 2\n"},
      // Imports: a following statement gets an empty line; imports keep up to two.
      {"import a\n\n\n\nimport b\n", "import a\n\n\nimport b\n"},
      {"import a\nx = 1\n", "import a\n\nx = 1\n"},
      {"import a\nimport b\n", "import a\nimport b\n"},
      {"import a\n# c\nimport b\n", "import a\n\n# c\nimport b\n"},
      // Definitions: two empty lines at the top level, one nested.
      {"x = 1\ndef f(): pass\ny = 2\n", "x = 1\n\n\ndef f():\n  pass\n\n\ny = 2\n"},
      // Stub functions directly after each other stay together.
      {"def f(): ...\ndef g(): ...\n", "def f(): ...\ndef g(): ...\n"},
      {"def f(): ...\n\ndef g(): ...\n", "def f(): ...\n\n\ndef g(): ...\n"},
      // After a compound statement: the source's empty lines before the next one.
      {"if x:\n  pass\ny = 1\n", "if x:\n  pass\ny = 1\n"},
      {"if x:\n  pass\n\n\n\n\ny = 1\n", "if x:\n  pass\n\n\ny = 1\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

// An own-line comment trailing a definition ends it: the definition wrote its empty lines
// before the comment, and after it the source's empty lines count. A comment trailing a
// statement inside the definition does not end it.
TEST(PythonSuite, EmptyLinesAfterCommentTrailingDefinition) {
  const FormatCase cases[] = {
      {"def f():\n  pass\n# c\n\nx = 1\n", "def f():\n  pass\n\n\n# c\n\nx = 1\n"},
      {"class A:\n  x = 1\n\n# c\n\nimport m\n", "class A:\n  x = 1\n\n\n# c\n\nimport m\n"},
      {"def f():\n  pass\n# c\n\n\n\nx = 1\n", "def f():\n  pass\n\n\n# c\n\n\nx = 1\n"},
      {"if c:\n  def f():\n    pass\n  # c\nx = 1\n", "if c:\n\n  def f():\n    pass\n\n  # c\nx = 1\n"},
      {"class A:\n  if c:\n    def f():\n      pass\n    # c\n\n  x = 1\n",
       "class A:\n  if c:\n\n    def f():\n      pass\n\n    # c\n\n  x = 1\n"},
      {"try:\n  pass\nexcept E:\n  def f():\n    pass\n  # c\nx = 1\n",
       "try:\n  pass\nexcept E:\n\n  def f():\n    pass\n\n  # c\nx = 1\n"},
      // Without an empty line the comment leads the next statement instead.
      {"def f():\n  pass\n# c\nx = 1\n", "def f():\n  pass\n\n\n# c\nx = 1\n"},
      {"def f():\n  pass\n  # c\nx = 1\n", "def f():\n  pass\n  # c\n\n\nx = 1\n"},
      {"class A:\n  x = 1\n# c\n\ndef g(): pass\n", "class A:\n  x = 1\n\n\n# c\n\n\ndef g():\n  pass\n"},
      {"class A:\n  def f(self):\n    pass\n  # c\n\n  x = 1\n", "class A:\n  def f(self):\n    pass\n\n  # c\n\n  x = 1\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
  // Stub sources: a class ending the statement before spaces it from a definition, also
  // when the class carries such a comment (it wrote an empty line before it).
  PythonFormatOptions stub;
  stub.source_kind = PythonSourceKind::Stub;
  const FormatCase stub_cases[] = {
      {"class A:\n  if c:\n    class B: ...\n    # c\n  def f(): ...\n",
       "class A:\n  if c:\n    class B: ...\n\n    # c\n\n  def f(): ...\n"},
      {"class A:\n  def f(): ...\n  # c\n\n  x: int\n", "class A:\n  def f(): ...\n  # c\n\n  x: int\n"},
  };
  for (const FormatCase& c : stub_cases) expect_formats(c, stub);
}

// The body of the module's first statement formatted as a suite of `kind` below a
// header "h:", so that bodies can be checked before compound statements have layouts.
std::string format_body(std::string_view source, SuiteKind kind, const PythonFormatOptions& options = {}) {
  auto run = prepare(source, ParseMode::Module, options);
  if (!run->ok()) return run->error;
  const python_parser::Stmt* first = run->module->root->body[0];
  std::span<python_parser::Stmt* const> body;
  if (const auto* d = python_parser::as<python_parser::FunctionDef>(first)) body = d->body;
  if (const auto* d = python_parser::as<python_parser::ClassDef>(first)) body = d->body;
  if (const auto* d = python_parser::as<python_parser::If>(first)) body = d->body;
  if (const auto* d = python_parser::as<python_parser::For>(first)) body = d->body;
  auto formatted = run_formatting(run->context(), [&](fexo_formatter::Formatter& f) -> fexo_formatter::FormatResult {
    NUVRA_TRY_VOID(f.write_element(fexo_formatter::FormatElement::static_text("h:")));
    auto suite = [&](fexo_formatter::Formatter& out) { return format_suite(kind, body, out); };
    return fexo_formatter::write_block_indent(f, suite, fexo_formatter::BlockIndentMode::Block);
  });
  if (!formatted) return "format: " + fexo_formatter::display_layout_error(formatted.error());
  auto printed = fexo_formatter::print_document(formatted->document.elements, print_options(options), fexo_formatter::SourceCode{run->source});
  if (!printed) return "print failed";
  return printed->text;
}

TEST(PythonSuite, Bodies) {
  struct BodyCase {
    std::string_view source;
    SuiteKind kind;
    std::string_view expected;
  };
  const BodyCase cases[] = {
      {"def f():\n  x = 1\n\n\n\n\n  y = 2\n", SuiteKind::Function, "h:\n  x = 1\n\n  y = 2\n"},
      {"class A:\n  x = 1\n  def f(self): pass\n", SuiteKind::Class, "h:\n  x = 1\n\n  def f(self):\n    pass\n"},
      {"if x:\n  if y:\n    pass\n\n\n\n  z = 1\n", SuiteKind::Last, "h:\n  if y:\n    pass\n\n  z = 1\n"},
      // A definition opening an if body gets an empty line before it, unless commented.
      {"if x:\n  def f(): pass\n", SuiteKind::Last, "h:\n\n  def f():\n    pass\n"},
      {"if x:\n  # c\n  def f(): pass\n", SuiteKind::Last, "h:\n  # c\n  def f():\n    pass\n"},
      // The first statement of a function body keeps one empty line before it; a
      // docstring or a class body does not.
      {"def f():\n\n\n  x = 1\n", SuiteKind::Function, "h:\n\n  x = 1\n"},
      {"def f():\n  x = 1\n", SuiteKind::Function, "h:\n  x = 1\n"},
      {"def f():\n\n  'Doc.'\n  x = 1\n", SuiteKind::Function, "h:\n  'Doc.'\n  x = 1\n"},
      {"class A:\n\n  x = 1\n", SuiteKind::Class, "h:\n  x = 1\n"},
      // Class docstring: an empty line before a method and before a comment below it.
      {"class A:\n  'Doc.'\n  def f(self): pass\n", SuiteKind::Class, "h:\n  'Doc.'\n\n  def f(self):\n    pass\n"},
      {"class A:\n  'Doc.'\n  # c\n  x = 1\n", SuiteKind::Class, "h:\n  'Doc.'\n\n  # c\n  x = 1\n"},
      {"class A:\n  'Doc.'\n  x = 1\n", SuiteKind::Class, "h:\n  'Doc.'\n\n  x = 1\n"},
      // A docstring-shaped first statement of an if body is an ordinary statement.
      {"if x:\n  ('Doc.')\n", SuiteKind::Last, "h:\n  ('Doc.')\n"},
      {"def f():\n  ('Doc.')\n", SuiteKind::Function, "h:\n  'Doc.'\n"},
      // A suppressed region inside a body keeps its lines relative to the first one.
      {"def f():\n    a\n    # fmt: off\n    b  =  [1,\n      2]\n    if x :\n        pass\n    # fmt: on\n    c\n",
       SuiteKind::Function, "h:\n  a\n  # fmt: off\n  b  =  [1,\n      2]\n  if x :\n      pass\n  # fmt: on\n  c\n"},
      {"def f():\n    a  # fmt: skip\n    b\n", SuiteKind::Function, "h:\n  a  # fmt: skip\n  b\n"},
      // Off and on among the trailing comments of a body's last statement.
      {"def f():\n    a\n    # fmt: off\n    #   x\n    # fmt: on\n    #y\n", SuiteKind::Function,
       "h:\n  a\n  # fmt: off\n  #   x\n  # fmt: on\n  # y\n"},
      {"def f():\n    a\n\n    # fmt: off\n    b  =  1\n", SuiteKind::Function, "h:\n  a\n\n  # fmt: off\n  b  =  1\n"},
      {"class A:\n    'Doc.'  # fmt: skip\n    b\n", SuiteKind::Class, "h:\n  'Doc.'  # fmt: skip\n\n  b\n"},
  };
  for (const BodyCase& c : cases) EXPECT_EQ(format_body(c.source, c.kind), c.expected) << c.source;
  // A body followed by another clause gets an empty line below a definition ending it in
  // preview mode only.
  PythonFormatOptions preview;
  preview.preview = true;
  EXPECT_EQ(format_body("if x:\n  def f(): pass\nelse:\n  pass\n", SuiteKind::Other, preview),
            "h:\n\n  def f():\n    pass\n\n");
  EXPECT_EQ(format_body("if x:\n  def f(): pass\nelse:\n  pass\n", SuiteKind::Other), "h:\n\n  def f():\n    pass\n");
  // A definition whose own-line comment ends the body does not end it in a definition.
  EXPECT_EQ(format_body("if x:\n  def f(): pass\n  # c\nelse:\n  pass\n", SuiteKind::Other, preview),
            "h:\n\n  def f():\n    pass\n\n  # c\n");
}

TEST(PythonSuite, StubSources) {
  PythonFormatOptions stub;
  stub.source_kind = PythonSourceKind::Stub;
  const FormatCase cases[] = {
      {"x = 1\n\n\n\ny = 2\n", "x = 1\n\ny = 2\n"},
      {"class A: ...\nclass B: ...\n", "class A: ...\nclass B: ...\n"},
      {"def f(): ...\ndef g(): ...\n", "def f(): ...\ndef g(): ...\n"},
      {"class A: ...\ndef f(): ...\n", "class A: ...\n\ndef f(): ...\n"},
      {"def f(): ...\n# c\ndef g(): ...\n", "def f(): ...\n\n# c\ndef g(): ...\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, stub);
}

TEST(PythonSuite, Docstrings) {
  const FormatCase cases[] = {
      {"'''Doc.'''\n\n\n\nx = 1\n", "'''Doc.'''\n\nx = 1\n"},
      {"'''Doc.'''\nx = 1\n", "'''Doc.'''\n\nx = 1\n"},
      {"'''Doc.'''\ndef f(): pass\n", "'''Doc.'''\n\n\ndef f():\n  pass\n"},
      // Parentheses around a docstring go; a joinable concatenation becomes one literal.
      {"('Doc.')\n", "'Doc.'\n"},
      {"('Doc.' 'More')\n", "'Doc.More'\n"},
      {"('Doc. ' \"it's\" '  ')\n", "'Doc. it\\'s'\n"},
      // A comment on one part keeps the expression an ordinary statement.
      {"(\n  'a'  # c\n  'b'\n)\n", "(\n  'a'  # c\n  'b'\n)\n"},
      {"'''Doc.'''\n", "'''Doc.'''\n"},
      // A docstring concatenation that cannot be joined: parentheses only when it breaks.
      {"(r'a' 'b')\n", "r'a' 'b'\n"},
      {"(r'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb')\n",
       "(\n  r'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'\n  'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb'\n)\n"},
      {"b'x'\ny = 1\n", "b'x'\ny = 1\n"},
      // A comment after a class docstring stays on its line when the own-line comment below
      // moves one line down.
      {"class A:\n    'Doc.'  # c1\n    # c2\n\n    x = 1\n", "class A:\n  'Doc.'  # c1\n\n  # c2\n\n  x = 1\n"},
      {"class A:\n  'Doc.'  # c1\n  # c2\n", "class A:\n  'Doc.'  # c1\n\n  # c2\n"},
      {"def f():\n  'Doc.'  # c1\n  # c2\n\n  x = 1\n", "def f():\n  'Doc.'  # c1\n  # c2\n\n  x = 1\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
  // A joined docstring takes a one-part docstring's quotes whatever the preference, so
  // the next run keeps them; quotes inside still decide.
  PythonFormatOptions single;
  single.quote_preference = QuoteStyle::Single;
  const FormatCase preferring_single[] = {
      {"def f(): \"a\" \"b\"\n", "def f():\n  \"ab\"\n"},
      {"def f(): 'a' 'b'\n", "def f():\n  \"ab\"\n"},
      {"def f(): 'a\"' 'b'\n", "def f():\n  'a\"b'\n"},
      {"('a' 'b')\n", "\"ab\"\n"},
  };
  for (const FormatCase& c : preferring_single) expect_formats(c, single);
  PythonFormatOptions preserve;
  preserve.quote_preference = QuoteStyle::Preserve;
  expect_formats({"def f(): 'a' \"b\"\n", "def f():\n  'ab'\n"}, preserve);
}

TEST(PythonSuite, NotebookLastStatementKeepsItsSemicolon) {
  PythonFormatOptions notebook;
  notebook.source_kind = PythonSourceKind::Notebook;
  const FormatCase cases[] = {
      {"x;\ny;\n", "x\ny;\n"},
      {"y  ;  # c\n", "y;  # c\n"},
      {"('a')\n", "('a')\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, notebook);
}

TEST(PythonStatement, SimpleStatements) {
  const FormatCase cases[] = {
      {"import a,b as  c\n", "import a, b as c\n"},
      {"lazy  import a\nlazy from  b import c\n", "lazy import a\nlazy from b import c\n"},
      {"import a.b  as  c\n", "import a.b as c\n"},
      {"import aaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb, ccccccccccccccccccccccccccccccccccccc\n",
       "import aaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb, ccccccccccccccccccccccccccccccccccccc\n"},
      {"from . import (x)\n", "from . import x\n"},
      {"from .. a . b import *\n", "from ..a.b import *\n"},
      {"from a import b as c, d\n", "from a import b as c, d\n"},
      {"from a import (b,)\n", "from a import (\n  b,\n)\n"},
      {"from aaaaaaaaaaaaaaaaaaaaaaaa import bbbbbbbbbbbbbbbbbbbbbbbb, cccccccccccccccccccccccccc, dddd\n",
       "from aaaaaaaaaaaaaaaaaaaaaaaa import (\n  bbbbbbbbbbbbbbbbbbbbbbbb,\n  cccccccccccccccccccccccccc,\n  dddd,\n)\n"},
      {"from a import (  # c\n  b)\n", "from a import (  # c\n  b,\n)\n"},
      {"global a,b\n", "global a, b\n"},
      {"nonlocal a ,  b  # c\n", "nonlocal a, b  # c\n"},
      {"global aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb, cccccccccccccccc\n",
       "global \\\n  aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa, \\\n  bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb, \\\n  cccccccccccccccc\n"},
      {"assert  x ,  'm'\n", "assert x, 'm'\n"},
      // Redundant parentheses go; a message that does not fit moves into parentheses.
      {"assert(x)\n", "assert x\n"},
      {"assert (x), (y)\n", "assert x, y\n"},
      {"assert x, 'mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm'\n", "assert x, (\n  'mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm'\n)\n"},
      {"assert (a and  # c\n  b)\n", "assert (\n  a  # c\n  and b\n)\n"},
      {"pass;break\n", "pass\nbreak\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c);
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
