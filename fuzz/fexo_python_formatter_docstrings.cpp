// Fuzzes code examples in docstrings: the input becomes the body of a function's
// docstring, which is formatted with examples on. Whatever the lines hold, what formats
// without examples formats with them, deterministically, and the output parses again (an
// example never breaks the docstring it is written back into).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fexo_formatter/printer.h"
#include "fexo_python_formatter/run.h"
#include "python_parser/python_parser.h"

using namespace nuvra;

namespace {

// The printed text; nothing when the text does not parse or formatting fails.
std::optional<std::string> format_once(const std::string& text, const fexo_python::PythonFormatOptions& options) {
  auto module = python_parser::parse_python_module(text);
  if (!module) return std::nullopt;
  auto formatted =
      fexo_python::format_python_root(fexo_python::module_context(*module, text, options), fexo_python::module_root(*module));
  if (!formatted) return std::nullopt;
  auto printed = fexo_formatter::print_document(formatted->document.elements, fexo_python::print_options(options),
                                      fexo_formatter::SourceCode{text});
  if (!printed) return std::nullopt;
  return std::move(printed->text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  fexo_python::PythonFormatOptions options;
  options.docstring_code = true;
  options.indent_width = 4;
  // The first byte picks the width, the indentation kind and the quote preference.
  options.line_width = static_cast<uint16_t>(20 + (data[0] & 0x3f));
  options.indent_kind = data[0] & 0x40 ? fexo_formatter::IndentStyle::Tabs : fexo_formatter::IndentStyle::Spaces;
  options.quote_preference = data[0] & 0x80 ? fexo_python::QuoteStyle::Single : fexo_python::QuoteStyle::Double;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = "class C:\n    def f():\n        \"\"\"Doc.\n" + std::string(body) + "\n        \"\"\"\n";
  // What fails without examples is the module fuzz target's business.
  fexo_python::PythonFormatOptions plain = options;
  plain.docstring_code = false;
  const std::optional<std::string> without = format_once(text, plain);
  if (!without || !python_parser::parse_python_module(*without)) return 0;
  const std::optional<std::string> first = format_once(text, options);
  if (!first || format_once(text, options) != first) std::abort();
  if (!python_parser::parse_python_module(*first)) std::abort();
  return 0;
}
