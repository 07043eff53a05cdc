// The Python source generator: parentheses by precedence, call arguments, literal forms.
#include <gtest/gtest.h>

#include "fexo_python_codegen/generator.h"
#include "python_parser/python_parser.h"

namespace nuvra::fexo_python_codegen {
namespace {

// A parse failure is returned as text starting with "error: ", so a bad input row shows the
// parser's message in the mismatch rather than stopping the test.
std::string roundtrip(std::string_view source) {
  auto parsed = python_parser::parse_python_expression(source);
  if (!parsed.ok()) return "error: " + python_parser::render_error(parsed.error());
  // Output is generated from the parsed tree alone, so redundant parentheses, quote style and
  // number spelling in the input do not survive unless the generator needs them.
  return generate_expression(parsed->expr());
}

// Parentheses are kept only where dropping them would change the parse: "a + (b * c)" loses them,
// "a - (b - c)" keeps them, and "2 ** -1" gains them.
TEST(Generator, ParenthesesFollowPrecedence) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"1, 2", "1, 2"},
      {"f((a,))", "f((a,))"},
      {"x[a, b]", "x[a, b]"},
      {"x[(a,)]", "x[a,]"},
      {"(a + b) * c", "(a + b) * c"},
      {"a + (b * c)", "a + b * c"},
      {"a - (b - c)", "a - (b - c)"},
      {"(a ** b) ** c", "(a ** b) ** c"},
      {"a ** (b ** c)", "a ** b ** c"},
      {"-(x ** 2)", "-x ** 2"},
      {"(-x) ** 2", "(-x) ** 2"},
      {"2 ** -1", "2 ** (-1)"},
      {"not (a and b)", "not (a and b)"},
      {"(not a) and b", "not a and b"},
      {"f((yield))", "f((yield))"},
      {"(1).real", "(1).real"},
      {"1.5.real", "1.5.real"},
      {"f(x for x in y)", "f(x for x in y)"},
      {"f((x for x in y), 1)", "f((x for x in y), 1)"},
      {"{}", "{}"},
      {"lambda: 0", "lambda: 0"},
      {"lambda a, /, b=1, *c, d, **e: 0", "lambda a, /, b=1, *c, d, **e: 0"},
      {"f(a, *b, k=1, **c)", "f(a, *b, k=1, **c)"},
      {"f(k=1, *a)", "f(k=1, *a)"},
      {"(x := 1)", "x := 1"},
      {"f((x := 1))", "f((x := 1))"},
      {"a if b else (c if d else e)", "a if b else c if d else e"},
      {"(a if b else c) if d else e", "(a if b else c) if d else e"},
      {"[x async for x in y if x if not x]", "[x async for x in y if x if not x]"},
      {"{**a, 'b': 1}", "{**a, 'b': 1}"},
      {"{**d for d in ds}", "{**d for d in ds}"},
      {"a < b < c", "a < b < c"},
      {"a is not b not in c", "a is not b not in c"},
      {"x[1:2, ::3]", "x[1:2, ::3]"},
      {"await (a + b)", "await (a + b)"},
  };
  for (const auto& c : cases) EXPECT_EQ(roundtrip(c.in), c.out) << c.in;
}

// Literals are printed from their values: "0x10" comes out as "16", a double-quoted string holding
// an escaped double quote switches to single quotes, 1e999 overflows and is written "1e309", and
// 1e16 gets an exponent while 1e15 prints in full.
TEST(Generator, Literals) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"'name'", "'name'"},
      {"\"it's\"", "\"it's\""},
      {"'a\\'b\"c'", "'a\\'b\"c'"},
      {"\"x\\\"y\"", "'x\"y'"},
      {"'\\t\\xa0\\xe9\\u200b'", "'\\t\\xa0\xc3\xa9\\u200b'"},
      {"'\\x01\\x7f'", "'\\x01\\x7f'"},
      {"r'\\d+\\''", "r'\\d+\\''"},
      {"b'\\x00A\\xff'", "b'\\x00A\\xff'"},
      {"'a' 'b'", "'a' 'b'"},
      {"1e16", "1e+16"},
      {"1e15", "1000000000000000.0"},
      {"1e-5", "1e-05"},
      {"0.0001", "0.0001"},
      {"2.5", "2.5"},
      {"1.0", "1.0"},
      {"1e999", "1e309"},
      {"1e999j", "1e309j"},
      {"2j", "2j"},
      {"2.5j", "2.5j"},
      {"0x10", "16"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"f'{x!r:>{w}}'", "f'{x!r:>{w}}'"},
      {"f'{ {1: 2}[1] }'", "f'{ {1: 2}[1]}'"},
      {"f'it\\'s {x}'", "f'it\\'s {x}'"},
      {"f'{x=}'", "f'{x=}'"},
      {"f'{{a}}'", "f'{{a}}'"},
      {"t'{x}'", "t'{x}'"},
      {"'\\ud800'", "'\\ud800'"},
  };
  for (const auto& c : cases) EXPECT_EQ(roundtrip(c.in), c.out) << c.in;
}

// Source text cannot hold a NUL and a raw literal cannot escape one: the plain literal of
// the same value is printed instead.
TEST(Generator, RawLiteralsHoldingANulArePrintedPlain) {
  using namespace std::string_view_literals;
  // string_view literals with the sv suffix keep the embedded NUL bytes, which a plain const char*
  // would end at.
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"r'a\0b'"sv, "'a\\x00b'"sv},
      {"R'''\\d\0'''"sv, "'''\\\\d\\x00'''"sv},
      {"rb'\0\\x'"sv, "b'\\x00\\\\x'"sv},
      {"r'x' r'\0\"'"sv, "r'x' '\\x00\"'"sv},
  };
  // In the implicit concatenation row, only the raw part holding the NUL is rewritten as a plain
  // literal; "r'x'" stays raw.
  for (const auto& c : cases) EXPECT_EQ(roundtrip(c.in), c.out) << c.in;
}

// format_float keeps a ".0" on integral values and writes exponents with a sign and at least two
// digits.
TEST(Generator, FloatForms) {
  EXPECT_EQ(format_float(0.1), "0.1");
  EXPECT_EQ(format_float(123456789.125), "123456789.125");
  EXPECT_EQ(format_float(1e300), "1e+300");
  EXPECT_EQ(format_float(1.5e-7), "1.5e-07");
  EXPECT_EQ(format_float(0.0), "0.0");
  // The imaginary part 1e20 is written in full before the "j", without an exponent.
  EXPECT_EQ(format_imaginary(0, 1e20), "100000000000000000000j");
}

}  // namespace
}  // namespace nuvra::fexo_python_codegen
