// The memos that keep pathological texts linear (unclosed raw-text elements, unmatched
// quotes, unterminated comments) and the shortcuts of the first, untracked run must not
// change any result: every run here is compared with the same run without them, match for
// match and error for error, and so is the outline run, less the inside of expressions.
#include <random>
#include <string>

#include "grammar_test_util.h"
#include "template_parser/grammar/runtime.h"

namespace nuvra::grammar::testing {
namespace {

std::string repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

void expect_same_with_and_without_memos(GrammarRule rule, const std::string& text) {
  auto fast = grammar_parse(rule, text);
  auto plain = internal::grammar_parse_with(rule, text, {.memoize = false});
  ASSERT_EQ(fast.ok(), plain.ok()) << text.substr(0, 200);
  if (fast.ok()) {
    EXPECT_EQ(dump_tree(fast.value()), dump_tree(plain.value())) << text.substr(0, 200);
    EXPECT_EQ(tree_invariant_violation(fast.value(), text), "");
  } else {
    EXPECT_EQ(fast.error(), plain.error()) << text.substr(0, 200);
  }
  auto outline = grammar_parse(rule, text, Detail::Outline);
  ASSERT_EQ(outline.ok(), plain.ok()) << text.substr(0, 200);
  if (outline.ok()) {
    EXPECT_EQ(dump_tree(outline.value()), dump_tree(plain.value(), true)) << text.substr(0, 200);
    EXPECT_EQ(tree_invariant_violation(outline.value(), text), "");
  } else {
    EXPECT_EQ(outline.error(), plain.error()) << text.substr(0, 200);
  }
}

TEST(GrammarLinear, PathologicalTextsMatchTheUnmemoisedRun) {
  const std::vector<std::string> texts = {
      repeat("<script>a", 300),
      repeat("<script>{{a}} <style>b{# c #}", 200),
      repeat("<textarea>{{ '<textarea>' }}x<title>", 200),
      repeat("<script>a</script ", 100),
      repeat("<script>x</scrip", 100) + "{{ y",
      repeat("<n-raw>a", 300),
      repeat("<n-raw>a</n-raw ", 100),
      repeat("{{ 'x }}", 300),
      repeat("{{ \"x }}", 300),
      repeat("{{ 'a\\' }}", 200),
      repeat("{{ '''x }}", 300),
      repeat("{{ \"\"\"x }}", 300),
      repeat("{{ #x }}", 300),
      repeat("<!-- x >", 300),
      repeat("<a b=\"x> ", 300),
      repeat("<a b='x> ", 300),
      repeat("<?x ", 300),
      repeat("{# x ", 300),
      repeat("<script>{{ 'x }}", 100),
      repeat("{{ {a {'}' \"}}\" # c\n } '''}}''' {b} }} ", 100),
      repeat("{{ {a {b ", 100),
      "{{ " + repeat("{", 128) + repeat("}", 128) + " }}",
      "{{ " + repeat("{", 129) + repeat("}", 129) + " }}",
      repeat("<p>{{ {", 300),
  };
  for (const std::string& text : texts) expect_same_with_and_without_memos(GrammarRule::Template, text);
}

// Random texts built from the grammar's significant pieces.
TEST(GrammarLinear, RandomTextsMatchTheUnmemoisedRun) {
  const std::vector<std::string_view> pieces = {
      "<script", "</script", "<style>", "</style>", " ", "{# c #}", "{#", "#}", ">", "a",
      "=", "\"", "'", "{{", "}}", "<", "/", "x", "\n", "<n-raw", "</n-raw", "{", "}", "#",
      "\\", "'''", "<!--", "-->", "<!", "\xC3\xA9", "**", ",", "as"};
  std::mt19937 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    int n = static_cast<int>(rng() % 12) + 1;
    for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
    expect_same_with_and_without_memos(GrammarRule::Template, text);
    if (i % 4 == 0) expect_same_with_and_without_memos(GrammarRule::FillDataPattern, text);
    if (HasFailure()) break;
  }
}

// Random texts dense in tags: names, meta and plain attributes with every form of value,
// spacing with comments, and the closings of start, end and self-closing tags.
TEST(GrammarLinear, RandomTagTextsMatchTheUnmemoisedRun) {
  const std::vector<std::string_view> pieces = {
      "<p", "<br", "</p", "<P", "<s", "<t", "<", "</", ">", "/>", "/", " ", "\t", "\r\n", "=",
      " = ", "\"", "'", "\"v\"", "'v'", "v", "a", "#n-", "#n-if", "{# c #}", "{#", "#}", "{",
      "{{ x }}", "<!x>", "\xC3\xA9", "<n-raw", "<title>", "</title>", "-"};
  std::mt19937 rng(54321);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    int n = static_cast<int>(rng() % 14) + 1;
    for (int k = 0; k < n; ++k) text += pieces[rng() % pieces.size()];
    expect_same_with_and_without_memos(GrammarRule::Template, text);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace nuvra::grammar::testing
