// Newline detection and normalisation, the dedent, character columns and the {{ }} composition.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "template_formatter/newline.h"

namespace nuvra::template_formatter {
namespace {

TEST(Newline, Dedent) {
  struct Case {
    std::string body, expected;
  } cases[] = {
      {"\n    a\n      b\n  ", "a\n  b"},
      {"\r\n\t\tx\r\n\r\n\t\t  y\r\n", "x\n\n  y"},
      {"    a\n  \n    b", "a\n  \nb"},  // a blank line shorter than the indent stays as it is
      {"    a\n    \n    b", "a\n\nb"},  // one exactly as long becomes empty
      {"    a\n      \n    b", "a\n  \nb"},
      {" \n \t\n", ""},
      {"", ""},
      {"a\n  b", "a\n  b"},
  };
  for (const Case& c : cases) EXPECT_EQ(dedent_embedded_body(c.body), c.expected) << c.body;
}

TEST(Newline, DetectTakesTheFirstLineBreak) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"a\r\nb\nc", "\r\n"}, {"a\nb\r\n", "\n"}, {"abc\r", "\r"}, {"a\rb\r\n", "\r"}, {"one line", "\n"}, {"", "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(detect_newline(c.text), c.expected) << c.text;
}

TEST(Newline, NormalizeTurnsEveryBreakIntoLf) {
  EXPECT_EQ(normalize_newlines("\r\r\n"), "\n\n");
  EXPECT_EQ(normalize_newlines("a\r\nb\rc\n"), "a\nb\nc\n");
  std::string storage;
  std::string_view plain = "a\nb";
  EXPECT_EQ(normalize_newlines(plain, storage).data(), plain.data());  // no copy without CR
  EXPECT_TRUE(contains_line_break("a\rb"));
  EXPECT_FALSE(contains_line_break("ab"));
}

// A sweep answers as a read of each gap would, in order and out of it: a gap that starts
// before the first one asked or ends before the last end.
TEST(Newline, LineBreakSweepAnswersAsAReadOfTheGap) {
  const std::string text = "ab\ncd ef\r\ngh ij kl\rmn";
  const std::vector<std::pair<size_t, size_t>> asks = {
      {3, 5}, {3, 8}, {3, 9}, {5, 12}, {10, 12}, {12, 16}, {12, 19}, {16, 21}, {0, 4}, {13, 15}, {19, 21}, {21, 21},
  };
  LineBreakSweep sweep;
  for (const auto& [from, to] : asks) {
    EXPECT_EQ(line_break_between(text, sweep, from, to), contains_line_break(text.substr(from, to - from)))
        << from << ", " << to;
  }
}

TEST(Newline, ColumnsCountCharacters) {
  std::string src = "ab\n\xC3\xA9x{{ y }}z\r\nw";  // é is two bytes
  struct Case {
    uint32_t position, column;
  } cases[] = {{0, 0}, {2, 2}, {3, 0}, {5, 1}, {6, 2}, {15, 0}};
  for (const Case& c : cases) {
    auto column = layout_column(src, c.position);
    ASSERT_TRUE(column.ok()) << c.position;
    EXPECT_EQ(*column, c.column) << c.position;
  }
  EXPECT_EQ(*expression_suffix_width(src, 13), 1u);
  EXPECT_EQ(*expression_suffix_width(src, 0), 2u);
  EXPECT_EQ(*expression_suffix_width(src, static_cast<uint32_t>(src.size())), 0u);
}

TEST(Newline, PositionsOffCharacterBoundariesAreRefused) {
  std::string src = "a\xC3\xA9";
  auto column = layout_column(src, 2);
  ASSERT_FALSE(column.ok());
  EXPECT_EQ(column.error().message, "layout position is not valid UTF-8 source");
  EXPECT_EQ(column.error().kind, FormatErrorKind::Invariant);
  EXPECT_EQ(column.error().range, (ByteRange{2, 2}));
  auto suffix = expression_suffix_width(src, 2);
  ASSERT_FALSE(suffix.ok());
  EXPECT_EQ(suffix.error().message, "expression suffix is not valid UTF-8 source");
  EXPECT_FALSE(layout_column(src, 9).ok());
}

TEST(Newline, ComposeExpressionText) {
  struct Case {
    std::string text;
    uint32_t column;
    std::string newline;
    bool multi_line;
    std::string expected;
    std::vector<uint32_t> literal_lines = {};
  } cases[] = {
      {"a + b", 4, "\n", false, "{{ a + b }}"},
      {"  ", 4, "\n", false, "{{ }}"},  // the empty expression
      {"  a + b\n", 4, "\n", false, "{{\n        a + b\n      \n    }}"},
      {"(\n  a\n  + b\n)", 4, "\n", false, "{{\n      (\n        a\n        + b\n      )\n    }}"},
      {"[\r\n  1,\r\n]", 0, "\r\n", false, "{{\r\n  [\r\n    1,\r\n  ]\r\n}}"},
      {"a + b", 2, "\n", true, "{{\n    a + b\n  }}"},  // the flag alone forces the block form
      {"f(\n\n  x)", 1, "\n", false, "{{\n   f(\n   \n     x)\n }}"},
      // Lines inside a string literal are part of its value: never indented.
      {"f(\n  '''a\n b\n''',\n)", 2, "\r\n", false, "{{\r\n    f(\r\n      '''a\r\n b\r\n''',\r\n    )\r\n  }}",
       {10, 13}},
      {"'''a\n\nb'''", 0, "\n", true, "{{\n  '''a\n\nb'''\n}}", {5, 6}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compose_expression_text(c.text, c.column, c.newline, c.multi_line, c.literal_lines), c.expected)
        << c.text;
  }
}

}  // namespace
}  // namespace nuvra::template_formatter
