// Binary-like chains, call and attribute chains, comprehensions, parameters and lambdas,
// formatted end to end inside the template wrapper x((...)); every output is a fixed point.
#include <gtest/gtest.h>

#include "driver.h"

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
      // Outside parentheses a chain never breaks.
      {"aaaaaaaa + bbbbbbbb * cccccccc - dddddddd\n", "aaaaaaaa + bbbbbbbb * cccccccc - dddddddd\n", 20},
  };
  check(cases);
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
