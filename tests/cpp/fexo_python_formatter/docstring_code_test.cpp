// Code examples inside docstrings end to end: which lines open, continue and end a
// doctest, a literal block or a fenced block, the width an example is formatted at, and
// when an example is written back as it was. Every output is formatted again and must come
// back unchanged.
#include <gtest/gtest.h>

#include "driver.h"
#include "expect.h"
#include "fexo_python_formatter/string/docstring_code.h"

namespace nuvra::fexo_python::testing {
namespace {

PythonFormatOptions examples_on(QuoteStyle quotes = QuoteStyle::Double) {
  PythonFormatOptions o;
  o.docstring_code = true;
  o.indent_width = 4;
  o.line_width = 88;
  o.quote_preference = quotes;
  return o;
}

TEST(PythonDocstringCode, Doctests) {
  const FormatCase cases[] = {
      // Prompts and continuation lines; the empty "..." line after a block goes with it.
      {"def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    >>> print( 'a' )\n"
       "    >>> if x :\n"
       "    ...     g( a,b )  # c\n"
       "    ...\n"
       "    a\n"
       "    >>> h( 1 )\n"
       "    \"\"\"\n",
       "def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    >>> print(\"a\")\n"
       "    >>> if x:\n"
       "    ...     g(a, b)  # c\n"
       "    a\n"
       "    >>> h(1)\n"
       "    \"\"\"\n"},
      // A continuation indented differently, or "..." not followed by a space, ends the
      // example: that line is written as it was.
      {"def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    >>> f( 1 )\n"
       "      ... g( 2 )\n"
       "    >>> f( 3 )\n"
       "    ...g( 4 )\n"
       "    \"\"\"\n",
       "def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    >>> f(1)\n"
       "      ... g( 2 )\n"
       "    >>> f(3)\n"
       "    ...g( 4 )\n"
       "    \"\"\"\n"},
      // A line of code wrapped at the example's width gets "... " prompts.
      {"\"\"\"Doc.\n"
       "\n"
       ">>> call(argument_number_one, argument_number_two, argument_number_three, argument_fourth)\n"
       "\"\"\"\n",
       "\"\"\"Doc.\n"
       "\n"
       ">>> call(\n"
       "...     argument_number_one, argument_number_two, argument_number_three, argument_fourth\n"
       "... )\n"
       "\"\"\"\n"},
      // A prompt without code stays (without its trailing white space).
      {"def f():\n    \"\"\"Doc.\n\n    >>>  \n    \"\"\"\n", "def f():\n    \"\"\"Doc.\n\n    >>>\n    \"\"\"\n"},
      // An example running to the closing quotes: the rewritten line now ends in the
      // docstring's quote, so the closing quotes keep their distance.
      {"def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    >>> x + 'a'\"\"\"\n",
       "def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    >>> x + \"a\" \"\"\"\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, examples_on());
}

TEST(PythonDocstringCode, LiteralBlocks) {
  const FormatCase cases[] = {
      // A paragraph ending in "::", a blank line and more indented code; the trailing
      // blank lines stay after the code.
      {"def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    Example::\n"
       "\n"
       "        foo( 1,2 )\n"
       "        if x :   # c\n"
       "\n"
       "            pass\n"
       "\n"
       "\n"
       "    Tail.\n"
       "    \"\"\"\n",
       "def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    Example::\n"
       "\n"
       "        foo(1, 2)\n"
       "        if x:  # c\n"
       "            pass\n"
       "\n"
       "\n"
       "    Tail.\n"
       "    \"\"\"\n"},
      // Directives naming Python in any case, with option lines kept as they are.
      {"def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    .. code-block:: python\n"
       "        :linenos:\n"
       "\n"
       "        foo( 1,2 )\n"
       "\n"
       "    .. SourceCode:: Py3\n"
       "\n"
       "        foo( 3 )\n"
       "    \"\"\"\n",
       "def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    .. code-block:: python\n"
       "        :linenos:\n"
       "\n"
       "        foo(1, 2)\n"
       "\n"
       "    .. SourceCode:: Py3\n"
       "\n"
       "        foo(3)\n"
       "    \"\"\"\n"},
      // Not code: another language, another directive (though it ends in "::"), "::"
      // without a blank line before the code, and code followed by less indented text
      // without a blank line.
      unchanged("def f():\n"
                "    \"\"\"Doc.\n"
                "\n"
                "    .. code-block:: javascript\n"
                "\n"
                "        foo( 1 )\n"
                "\n"
                "    .. note::\n"
                "\n"
                "        foo( 2 )\n"
                "\n"
                "    Text::\n"
                "    foo( 3 )\n"
                "\n"
                "    Text::\n"
                "\n"
                "        foo( 4 )\n"
                "    after( 5 )\n"
                "    \"\"\"\n"),
      // Code indented with a tab is measured in columns and written with spaces.
      {"def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    Example::\n"
       "\n"
       "\tif x :\n"
       "\t    bar( 2 )\n"
       "\n"
       "    Tail.\n"
       "    \"\"\"\n",
       "def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    Example::\n"
       "\n"
       "        if x:\n"
       "            bar(2)\n"
       "\n"
       "    Tail.\n"
       "    \"\"\"\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, examples_on());
}

// A directive line with a trailing space names no language the pattern accepts; the line
// is written without the space, so the next run does take the block.
TEST(PythonDocstringCode, DirectiveWithTrailingSpaceIsNoCode) {
  const std::string out = format_text(
      "def f():\n    \"\"\"Doc.\n\n    .. code-block:: python \n\n        foo( 1 )\n    \"\"\"\n", ParseMode::Module,
      examples_on());
  EXPECT_EQ(out, "def f():\n    \"\"\"Doc.\n\n    .. code-block:: python\n\n        foo( 1 )\n    \"\"\"\n");
}

TEST(PythonDocstringCode, FencedBlocks) {
  const FormatCase cases[] = {
      // Backticks, tildes with a language and more after it, "pycon" through its prefix;
      // a longer fence closes a shorter one.
      {"def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    ```\n"
       "    foo( 1 )\n"
       "\n"
       "    ````\n"
       "    ~~~ python3 and more `\n"
       "    foo( 2 )\n"
       "    ~~~\n"
       "    ```pycon\n"
       "    foo( 3 )\n"
       "    ```\n"
       "    \"\"\"\n",
       "def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    ```\n"
       "    foo(1)\n"
       "    ````\n"
       "    ~~~ python3 and more `\n"
       "    foo(2)\n"
       "    ~~~\n"
       "    ```pycon\n"
       "    foo(3)\n"
       "    ```\n"
       "    \"\"\"\n"},
      // Not closed by tildes nor by a shorter fence: those lines are code, which then does
      // not parse.
      unchanged("def f():\n    \"\"\"Doc.\n\n    ```\n    foo( 1 )\n    ~~~\n    ```\n    \"\"\"\n"),
      unchanged("def f():\n    \"\"\"Doc.\n\n    ````\n    foo( 2 )\n    ```\n    ````\n    \"\"\"\n"),
      // A text line indented less than the fence writes the block back.
      {"def f():\n    \"\"\"Doc.\n\n    ```\n    foo( 3 )\n  less\n    \"\"\"\n",
       "def f():\n    \"\"\"Doc.\n\n      ```\n      foo( 3 )\n    less\n    \"\"\"\n"},
      // A fence closed at once, or holding only blank lines, stays.
      unchanged("def f():\n    \"\"\"Doc.\n\n    ~~~\n    ~~~\n    \"\"\"\n"),
      {"def f():\n    \"\"\"Doc.\n\n    ~~~\n      \n\n    ~~~\n    \"\"\"\n",
       "def f():\n    \"\"\"Doc.\n\n    ~~~\n\n\n    ~~~\n    \"\"\"\n"},
      // Another language is no fence.
      unchanged("def f():\n    \"\"\"Doc.\n\n    ```js\n    foo( 4 )\n    \"\"\"\n"),
      // An unclosed block runs to the end of the docstring: the closing quotes follow its
      // last line, apart from the quote that line now ends with.
      {"def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    ```py\n"
       "    x + 'a'\n"
       "\n"
       "    \"\"\"\n",
       "def f():\n"
       "    \"\"\"Doc.\n"
       "\n"
       "    ```py\n"
       "    x + \"a\" \"\"\"\n"},
      // Blank lines after trailing comments go, not one at a time over several runs.
      {"def f():\n    \"\"\"Doc.\n\n    ```\n    #\n\n    ##\n\n\n\n    \"\"\"\n",
       "def f():\n    \"\"\"Doc.\n\n    ```\n    #\n\n    ##\"\"\"\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, examples_on());
}

TEST(PythonDocstringCode, WrittenBackUnchanged) {
  const FormatCase cases[] = {
      // Code that does not parse.
      unchanged("def f():\n    \"\"\"Doc.\n\n    >>> f( 1\n    >>> if x\n    \"\"\"\n"),
      // Formatted code that would hold the docstring's own triple quote.
      {"def f():\n    \"\"\"Doc.\n\n    >>> x + '\\\"\\\"\\\"'\n    >>> x + '\\\"'\n    \"\"\"\n",
       "def f():\n    \"\"\"Doc.\n\n    >>> x + '\\\"\\\"\\\"'\n    >>> x + '\"'\n    \"\"\"\n"},
      // Twice: the enclosed code would still parse, as strings around an expression.
      unchanged("def f():\n    \"\"\"Doc.\n\n    >>> x + '\\\"\\\"\\\" >>1> \\\"\\\"\\\"'\n    \"\"\"\n"),
  };
  for (const FormatCase& c : cases) expect_formats(c, examples_on());
  // Code the parser reads but not once laid out (each lambda body parenthesized nests past
  // its recursion limit); the next example is formatted.
  std::string lambdas;
  for (int i = 0; i < 650; ++i) lambdas += "lambda: ";
  const std::string deep = "def f():\n    \"\"\"Doc.\n\n    >>> x  =  " + lambdas + "a\n    >>> y  =  1\n    \"\"\"\n";
  std::string formatted = deep;
  formatted.replace(formatted.rfind("y  =  1"), 7, "y = 1");
  expect_formats({deep, formatted}, examples_on());
  // The same with apostrophes around the docstring.
  expect_formats({"def f():\n    '''Doc.\n\n    >>> x + \"\\'\\'\\'\"\n    >>> x + \"\\'\"\n    '''\n",
                  "def f():\n    '''Doc.\n\n    >>> x + \"\\'\\'\\'\"\n    >>> x + \"'\"\n    '''\n"},
                 examples_on(QuoteStyle::Preserve));
}

// In a method's docstring (third suite level) at width 88 and indent 4, a doctest whose
// prompts sit at the docstring's indentation and a fence indented 4 more both get 76
// columns: a call of 76 stays on its line, one of 77 breaks.
TEST(PythonDocstringCode, WidthFollowsTheExamplesPlace) {
  const std::string a(30, 'a'), b41(41, 'b'), b42(42, 'b');
  const std::string fits = "f(" + a + ", " + b41 + ")", breaks = "f(" + a + ", " + b42 + ")";
  const std::string broken = "f(\n" + std::string("    ") + a + ",\n    " + b42 + ",\n)";
  auto indent = [](std::string text, std::string_view prefix, std::string_view more) {
    std::string out(prefix);
    for (char ch : text) {
      out += ch;
      if (ch == '\n') out += more;
    }
    return out;
  };
  const std::string source = "class C:\n    def m(self):\n        \"\"\"Doc.\n\n        >>> " + fits +
                             "\n        >>> " + breaks + "\n\n            ```python\n            " + fits +
                             "\n            " + breaks + "\n            ```\n        \"\"\"\n";
  const std::string expected = "class C:\n    def m(self):\n        \"\"\"Doc.\n\n" +
                               indent(fits, "        >>> ", "") + "\n" +
                               indent(broken, "        >>> ", "        ... ") + "\n\n            ```python\n" +
                               indent(fits, "            ", "") + "\n" +
                               indent(broken, "            ", "            ") + "\n            ```\n        \"\"\"\n";
  expect_formats({source, expected}, examples_on());

  // A fixed width replaces the derived one.
  PythonFormatOptions fixed = examples_on();
  fixed.docstring_code_line_width = 9;
  expect_formats({"def f():\n    \"\"\"Doc.\n\n    >>> f(a, b, c)\n    \"\"\"\n",
                  "def f():\n    \"\"\"Doc.\n\n    >>> f(\n    ...     a,\n    ...     b,\n    ...     c,\n    ... )\n"
                  "    \"\"\"\n"},
                 fixed);
}

// A docstring inside an example keeps its own examples, and the option off leaves every
// example alone.
TEST(PythonDocstringCode, ExamplesAreNotLookedForEverywhere) {
  expect_formats({"def f():\n"
                  "    \"\"\"Doc.\n"
                  "\n"
                  "    >>> def g( ):\n"
                  "    ...     '''Inner.\n"
                  "    ...\n"
                  "    ...     >>> h( 1 )\n"
                  "    ...     '''\n"
                  "    \"\"\"\n",
                  "def f():\n"
                  "    \"\"\"Doc.\n"
                  "\n"
                  "    >>> def g():\n"
                  "    ...     '''Inner.\n"
                  "    ...\n"
                  "    ...     >>> h( 1 )\n"
                  "    ...     '''\n"
                  "    \"\"\"\n"}, examples_on());
  PythonFormatOptions off = examples_on();
  off.docstring_code = false;
  const std::string_view untouched = "def f():\n    \"\"\"Doc.\n\n    >>> f( 1 )\n    \"\"\"\n";
  expect_formats({untouched, untouched}, off);
}

// A line indented by spaces alone, below a common indentation holding a tab, keeps its
// width beyond the common one (8 columns per tab), whatever the indentation kind:
// reformatted examples are written back indented by spaces.
TEST(PythonDocstringCode, TabIndentation) {
  expect_formats({"def f():\n    \"\"\"Doc.\n\n\tfoo\n        bar\n\t    baz\n    \"\"\"\n",
                  "def f():\n    \"\"\"Doc.\n\n    foo\n    bar\n        baz\n    \"\"\"\n"}, examples_on());
  PythonFormatOptions tabs = examples_on();
  tabs.indent_kind = fexo_formatter::IndentStyle::Tabs;
  const FormatCase cases[] = {
      {"class C:\n\tdef m(self):\n\t\t\"\"\"Doc.\n\n\t\tfoo\n\t\t    bar\n                    baz\n\t\t\"\"\"\n",
       "class C:\n\tdef m(self):\n\t\t\"\"\"Doc.\n\n\t\tfoo\n\t\t    bar\n\t\t    baz\n\t\t\"\"\"\n"},
      // And a line of a tab and spaces below a common indentation of spaces is written
      // with spaces: cutting the common length would take its tab.
      {"class C:\n\t\"\"\"Doc.\n\n D\n\t x\n\t\"\"\"\n", "class C:\n\t\"\"\"Doc.\n\n\tD\n\t        x\n\t\"\"\"\n"},
      {"class C:\n"
       "    def m(self):\n"
       "        \"\"\"Doc.\n"
       "\n"
       "        >>> if x :\n"
       "        ...     f( 1 )\n"
       "\n"
       "        Example::\n"
       "\n"
       "            if x :\n"
       "                f( 2 )\n"
       "        \"\"\"\n",
       "class C:\n"
       "\tdef m(self):\n"
       "\t\t\"\"\"Doc.\n"
       "\n"
       "\t\t>>> if x:\n"
       "\t\t...     f(1)\n"
       "\n"
       "\t\tExample::\n"
       "\n"
       "\t\t    if x:\n"
       "\t\t        f(2)\n"
       "\t\t\"\"\"\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, tabs);
}

TEST(PythonDocstringCode, StripIndentColumns) {
  struct Row {
    std::string_view line;
    uint32_t width;
    std::string_view expected;
  } rows[] = {
      {"    x", 2, "  x"},       {"    x", 8, "x"},       {"\tx", 4, "x"},  // a tab crossing the width goes whole
      {"  \tx", 8, "x"},        {"  \t  x", 9, " x"},   {"x", 4, "x"},
      {"\xc2\xa0 x", 2, " x"},  // a no-break space counts its two bytes
      {"", 4, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(strip_indent_columns(r.line, r.width), r.expected) << r.line << " " << r.width;
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
