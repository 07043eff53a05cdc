// The template compiler's two outputs: the Python text written as it compiles and the values
// of compile_template_ir must say the same thing, for every kind of element and every error.
#include <gtest/gtest.h>

#include "template_parser/compiler/compiler.h"
#include "template_parser/parser.h"

namespace nuvra::template_parser {
namespace {

struct Compiled {
  bool ok = false;
  std::string text;  // the Python text, or the error's kind and message
  uint32_t depth = 0;
};

Compiled written(const Template& t) {
  PythonCodeWriter writer(true);
  auto done = compile_template_python(t, writer);
  if (!done.ok()) return {false, std::to_string(static_cast<int>(done.error().kind)) + " " + done.error().message, 0};
  uint32_t depth = writer.bracket_depth();
  return {true, std::move(writer).finish(), depth};
}

Compiled from_values(const Template& t) {
  auto ir = compile_template_ir(t);
  if (!ir.ok()) return {false, std::to_string(static_cast<int>(ir.error().kind)) + " " + ir.error().message, 0};
  return {true, python_generate_code(ir.value()), python_bracket_depth(ir.value())};
}

void expect_same(const Template& t, bool ok, const std::string& label) {
  Compiled a = written(t), b = from_values(t);
  EXPECT_EQ(a.ok, ok) << label << ": " << a.text;
  EXPECT_EQ(a.ok, b.ok) << label;
  EXPECT_EQ(a.text, b.text) << label;
  EXPECT_EQ(a.depth, b.depth) << label;
}

TEST(Compiler, WrittenTextMatchesValues) {
  struct Case {
    std::string source;
    bool ok;
  };
  const Case cases[] = {
      {"", true},
      {"plain \"\"\" text \\ with\r\nescapes and é 😀", true},
      {"<p class=\"a\" hidden>x</p><br/><img src=x>", true},
      {"<p n-class=\"c\" :n-x=\"1\" data-nev-q=\"1\" #n-key=\"k\" #n-ignore>{{ a.b }}</p>", true},
      {"<ul><li n-for=\"a in b\"><b n-if=\"a\">{{ a }}</b><i n-else>-</i></li>\n  <li n-empty>none</li>\n</ul>", true},
      {"<n-if cond=\"x\">a</n-if> <n-elif cond=\"y\">b</n-elif>\n<n-else>c</n-else>  tail", true},
      {"<n-card #n-key=\"k\" #n-ignore n-title=\"t\"><n-fill name=\"f\" data=\"{ a, b as c, **rest }\">{{ a }}</n-fill>"
       "<n-fill name=\"g\" data=\"x\">{{ x }}</n-fill></n-card>",
       true},
      {"<n-slot name=\"s\">x</n-slot><n-raw>{{ a }}<b></n-raw>", true},
      {"<n-element is=\"br\"> </n-element><n-element is=\"div\" n-x=\"1\">y</n-element>", true},
      {"<n-component is=\"card\">z</n-component><n-element n-is=\"t\"></n-element>", true},
      {"<n-element is=\"1x\"></n-element>", false},
      {"<n-element is=\"br\">x</n-element>", false},
  };
  for (const Case& c : cases) {
    auto parsed = parse_template_core(c.source, TemplateLanguage::Python, nullptr);
    ASSERT_TRUE(parsed.ok()) << c.source;
    expect_same(parsed.value(), c.ok, c.source);
  }
}

// Trees built by hand can hold what the parser never makes: adjacent and empty texts, which a
// list joins into one literal.
TEST(Compiler, AdjacentTextsJoin) {
  Template t;
  for (std::string s : {"", "a\"", "", "b\\"}) t.elements.push_back(TemplateElement::of(Text{Token{s, 0, 0, {}}}));
  expect_same(t, true, "texts");
  EXPECT_EQ(written(t).text, "def generate_template():\n    body = [\"\"\"a\\\"b\\\\\"\"\",]\n    return body\n");
}

}  // namespace
}  // namespace nuvra::template_parser
