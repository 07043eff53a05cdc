// String, bytes, f-string and t-string expressions end to end: single parts, implicit
// concatenations joined or one part per line, interpolations. Every output is formatted
// again and must come back unchanged.
#include <gtest/gtest.h>

#include "driver.h"
#include "expect.h"
#include "fexo_python_formatter/string/literal.h"

namespace nuvra::fexo_python::testing {
namespace {

PythonFormatOptions width(uint16_t line_width, QuoteStyle quotes = QuoteStyle::Preserve) {
  PythonFormatOptions o;
  o.line_width = line_width;
  o.quote_preference = quotes;
  return o;
}

TEST(PythonStringLiteral, Concatenation) {
  const FormatCase cases[] = {
      // Joined when it fits inside the parentheses; one part per line when they break.
      {"x\n('a' 'b')\n", "x\n('ab')\n"},
      {"x\n('aaaaaaaaaaaaaaaa' 'bbbbbbbbbbbbbbbbbbbbb')\n", "x\n(\n  'aaaaaaaaaaaaaaaa'\n  'bbbbbbbbbbbbbbbbbbbbb'\n)\n"},
      // Bytes join with "b"; "u" never survives; raw or triple-quoted parts stay apart.
      {"x\n(b'a' b\"b\")\n", "x\n(b'ab')\n"},
      {"x\n(u'a' 'b')\n", "x\n('ab')\n"},
      {"x\n(r'a' 'b')\n", "x\n(r'a' 'b')\n"},
      {"x\n('''a''' 'b')\n", "x\n('''a''' 'b')\n"},
      // Plain braces joined into an f-string are doubled; the f-string's own are kept.
      {"x\n('{a}' f'{{b}}{c}')\n", "x\n(f'{{a}}{{b}}{c}')\n"},
      // A comment on a part keeps it apart, on its own line.
      {"x\n(\n  'a'  # c\n  'b'\n)\n", "x\n(\n  'a'  # c\n  'b'\n)\n"},
      // Parts that stood on separate lines and cannot be joined stay so.
      {"x\n(\n  r'a'\n  'b'\n)\n", "x\n(\n  r'a'\n  'b'\n)\n"},
      // Outside parentheses an unjoinable concatenation is separated by single spaces.
      {"x\nr'a'    'b'\n", "x\nr'a' 'b'\n"},
      {"x\n'a'    'b'\n", "x\n'ab'\n"},
      // An octal escape cut short is never run into a following digit.
      {"x\n('\\1' '2')\n", "x\n('\\1' '2')\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, width(30));
}

TEST(PythonStringLiteral, JoinedQuoteCountsEveryPart) {
  expect_formats({"x\n('\"\"' \"'\")\n", "x\n('\"\"\\'')\n"}, width(80, QuoteStyle::Double));
  expect_formats({"x\n('a' 'b')\n", "x\n(\"ab\")\n"}, width(80, QuoteStyle::Double));
  expect_formats({"x\n(b'a' b'b')\n", "x\n(b\"ab\")\n"}, width(80, QuoteStyle::Double));
}

TEST(PythonStringLiteral, DebugExpressionPinsTheQuote) {
  // Before 3.12 an "=" expression holding the other quote keeps its part's quote.
  PythonFormatOptions o = width(80, QuoteStyle::Double);
  expect_formats({"x\n(f'{a[\"k\"]=}' 'b')\n", "x\n(f'{a[\"k\"]=}b')\n"}, o);
  expect_formats({"x\n(f'{a[\"k\"]=}' f\"{b['k']=}\")\n", "x\n(f'{a[\"k\"]=}' f\"{b['k']=}\")\n"}, o);
}

TEST(PythonStringLiteral, ClosingSpace) {
  const StringFlags triple_double{StringFlags::TRIPLE | StringFlags::DOUBLE_QUOTE};
  const StringFlags single{};
  struct {
    StringFlags flags;
    std::string_view text;
    bool expected;
  } cases[] = {
      {triple_double, "", false},   {triple_double, "a\\", true},  {single, "a\\", true},
      {triple_double, "a\\\\", false}, {triple_double, "a\"", true}, {triple_double, "\"", true},
      {triple_double, "a\\\"", false}, {triple_double, "a'", false}, {single, "a'", false},
  };
  for (const auto& c : cases) EXPECT_EQ(needs_closing_space(c.flags, c.text), c.expected) << c.text;
}

TEST(PythonInterpolatedString, Interpolations) {
  const FormatCase cases[] = {
      {"f'{x!r:>{width}}'\n", "f'{x!r:>{width}}'\n"},
      {"f'{ x  =  }'\n", "f'{ x  =  }'\n"},
      {"f'''{ # c\n  x = }'''\n", "f'''{ # c\n  x = }'''\n"},
      {"f'{x = !r:>10}'\n", "f'{x = !r:>10}'\n"},
      {"t'{ a }'\n", "t'{a}'\n"},
      // Where the source broke inside an interpolation the content may break, indented.
      {"f'''{\n  a}'''\n", "f'''{a}'''\n"},
      {"f'''{ # c\n  a}'''\n", "f'''{  # c\n  a\n}'''\n"},
      {"f'''{\n  g(aaaaaaaaaaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbb)}'''\n",
       "f'''{\n  g(\n    aaaaaaaaaaaaaaaaaaaaaaaa,\n    bbbbbbbbbbbbbbbbbbbbb,\n  )\n}'''\n"},
      // One interpolation that spanned lines lets every interpolation of the string break;
      // no break is offered before "}" after a format specification.
      {"f'{g(aaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbb)}{\n  c:>3}'\n",
       "f'{\n  g(\n    aaaaaaaaaaaa,\n    bbbbbbbbbbbbbbbbbbbbbbbbbbbb,\n  )\n}{c:>3}'\n"},
      {"f'{\n  g(aaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbbbbb):>3}'\n",
       "f'{\n  g(\n    aaaaaaaaaaaa,\n    bbbbbbbbbbbbbbbbbbbbbbbbbbbb,\n  ):>3}'\n"},
      {"f'{  x  }'\n", "f'{x}'\n"},
      // A leading brace of a display keeps a space after "{" (and before "}").
      {"f'{ {1: 2}[1] }'\n", "f'{ {1: 2}[1] }'\n"},
      {"f'{ {1, 2}!r}'\n", "f'{ {1, 2}!r}'\n"},
      // Flat strings stay on one line however long, and a trailing comma does not expand.
      {"f'{call(aaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbb, cccccccccccccccccccc, dddddddddddddd)}'\n",
       "f'{call(aaaaaaaaaaaaaaaa, bbbbbbbbbbbbbbbbbbbbbbbbb, cccccccccccccccccccc, dddddddddddddd)}'\n"},
      // Nested strings prefer the other quote.
      {"f'{d[\"k\"]}'\n", "f'{d[\"k\"]}'\n"},
      {"rt'{x}\\d'\n", "rt'{x}\\d'\n"},
  };
  for (const FormatCase& c : cases) expect_formats(c, width(40));
}

TEST(PythonInterpolatedString, NestedQuotesFollowTheEnclosingString) {
  PythonFormatOptions o = width(80, QuoteStyle::Double);
  expect_formats({"f'{\"a\"}'\n", "f\"{'a'}\"\n"}, o);
  expect_formats({"f'{\"a\"}'\n", "f'{\"a\"}'\n"}, width(80));
  expect_formats({"f'{x}'\n", "f\"{x}\"\n"}, o);
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
