// Docstrings, type parameter lists, function and class definitions, end to end through the
// driver. Every output is formatted again and must come back unchanged.
#include <gtest/gtest.h>

#include "driver.h"
#include "fexo_python_formatter/string/docstring.h"

namespace nuvra::fexo_python::testing {
namespace {

struct Case {
  std::string_view source, expected;
};

void expect_formats(const Case& c, const PythonFormatOptions& options = {}) {
  std::string out = format_text(c.source, ParseMode::Module, options);
  EXPECT_EQ(out, c.expected) << c.source;
  EXPECT_EQ(format_text(out, ParseMode::Module, options), out) << "not a fixed point: " << c.source;
}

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
  const Case cases[] = {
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
  for (const Case& c : cases) expect_formats(c);
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
