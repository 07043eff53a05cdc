// Parameter lists of definitions: written inside a header group of their own here, as the
// function header does, since definitions reach them only through statement layouts.
#include <gtest/gtest.h>

#include "driver.h"
#include "fexo_python_formatter/other/parameters.h"

namespace nuvra::fexo_python::testing {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;

// "def <name>" and the parameter list in one group, then ":".
std::string format_header(std::string_view source, uint16_t width) {
  PythonFormatOptions options;
  options.line_width = width;
  auto run = prepare(source, ParseMode::Module, options);
  EXPECT_TRUE(run->ok()) << run->error;
  const auto* def = python_parser::as<python_parser::FunctionDef>(run->module->root->body[0]);
  auto doc = run_formatting(run->context(), [&](Formatter& f) -> FormatResult {
    NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
    NUVRA_TRY_VOID(f.write_element(FormatElement::static_text("def f")));
    NUVRA_TRY_VOID(format_parameters(*def->parameters, ParametersForm::Parenthesized, f));
    NUVRA_TRY_VOID(f.write_element(FormatElement::end(fexo_formatter::TagKind::Group)));
    return f.write_element(FormatElement::static_text(":"));
  });
  if (!doc) return "error: " + fexo_formatter::display_layout_error(doc.error());
  auto printed = fexo_formatter::print_document(doc->document.elements, print_options(options), fexo_formatter::SourceCode{run->source});
  return printed ? printed->text : "print failure";
}

TEST(PythonFormatParameters, DefinitionLists) {
  struct Case {
    std::string_view source, expected;
    uint16_t width = 80;
  };
  const Case cases[] = {
      {"def f( ): pass\n", "def f():"},
      {"def f(  # c\n): pass\n", "def f(  # c\n):"},
      {"def f(a,): pass\n", "def f(\n  a,\n):"},
      {"def f(a, /): pass\n", "def f(a, /):"},
      {"def f(a, /,): pass\n", "def f(\n  a,\n  /,\n):"},
      {"def f(a:int=1, b = 2, *c, d, **e): pass\n", "def f(a: int = 1, b=2, *c, d, **e):"},
      {"def f(a, /, b, *, c): pass\n", "def f(a, /, b, *, c):"},
      // The header expands; several parameters that fit stay on one line without a comma,
      // a lone parameter takes one.
      {"def f(aaaa, bbbb): pass\n", "def f(\n  aaaa, bbbb\n):", 14},
      {"def f(aaaaaaaaaaaaa): pass\n", "def f(\n  aaaaaaaaaaaaa,\n):", 14},
      {"def f(aaaa, bbbb, cccc): pass\n", "def f(\n  aaaa,\n  bbbb,\n  cccc,\n):", 12},
      {"def f(  # c\n  a, b): pass\n", "def f(  # c\n  a, b\n):"},
      {"def f(a,\n  # c\n  /, b): pass\n", "def f(\n  a,\n  # c\n  /,\n  b,\n):"},
      // Comments after a "/" that ends the list stay after it.
      {"def f(a,\n  # c\n  /\n  # d\n): pass\n", "def f(\n  a,\n  # c\n  /,\n  # d\n):"},
      {"def f(a, /  # c\n  # d\n  ,): pass\n", "def f(\n  a,\n  /,  # c\n  # d\n):"},
      // A comment after "=" puts the default on the next line.
      {"def f(a=  # c\n  1): pass\n", "def f(\n  a=  # c\n  1,\n):"},
      {"def f(a=(  # c\n  1)): pass\n", "def f(\n  a=(  # c\n    1\n  ),\n):"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_header(c.source, c.width), c.expected) << c.source;
}

}  // namespace
}  // namespace nuvra::fexo_python::testing
