// Language names and the per-language code generation step.
#include "template_parser/language.h"

namespace nuvra::template_parser {

// Maps "js" and "javascript" alike to JavaScript; Unspecified is never returned, and any other
// name gives nullopt so callers can report it with unknown_language_message.
std::optional<TemplateLanguage> parse_template_language(std::string_view name) {
  if (name == "python") return TemplateLanguage::Python;
  if (name == "php") return TemplateLanguage::Php;
  if (name == "js" || name == "javascript") return TemplateLanguage::JavaScript;
  if (name == "go") return TemplateLanguage::Go;
  if (name == "rust") return TemplateLanguage::Rust;
  return std::nullopt;
}

std::string unknown_language_message(std::string_view name) {
  return "Unknown language: '" + std::string(name) + "'. Supported: python, js, php, go, rust";
}

Result<std::string, std::string> generate_code(TemplateLanguage language, const std::vector<IrValue>& ir) {
  // Php, JavaScript, Go and Rust return their refusal at once without reading `ir`; Python and
  // Unspecified leave the switch and share the Python path below.
  switch (language) {
    case TemplateLanguage::Php: return unexpected(std::string("PHP code generation is not yet implemented"));
    case TemplateLanguage::JavaScript:
      return unexpected(std::string("JavaScript code generation is not yet implemented"));
    case TemplateLanguage::Go: return unexpected(std::string("Go code generation is not yet implemented"));
    case TemplateLanguage::Rust: return unexpected(std::string("Rust code generation is not yet implemented"));
    case TemplateLanguage::Python:
    // Unspecified is treated as Python here, matching generates_python.
    case TemplateLanguage::Unspecified: break;
  }
  PythonCodeWriter writer;
  // IR values are written in their given order; the finish step then applies the bracket-depth
  // check.
  for (const IrValue& v : ir) writer.add(v);
  return python_finish_code(std::move(writer));
}

namespace {

// Source that CPython would refuse to compile is an error here, not a success.
std::optional<std::string> python_depth_error(const PythonCodeWriter& writer) {
  uint32_t depth = writer.bracket_depth();
  // A depth equal to kPythonMaxBracketDepth still passes; only a depth greater than it becomes the
  // error.
  if (depth <= kPythonMaxBracketDepth) return std::nullopt;
  return "the generated Python would nest brackets " + std::to_string(depth) + " deep, more than the " +
         std::to_string(kPythonMaxBracketDepth) + " Python accepts; reduce the nesting of the template";
}

}  // namespace

Result<std::string, std::string> python_finish_code(PythonCodeWriter&& writer) {
  // Depth is checked first, while the writer is still whole; finish() is then called on it as an
  // rvalue.
  if (auto error = python_depth_error(writer)) return unexpected(std::move(*error));
  return std::move(writer).finish();
}

Result<std::vector<std::string>, std::string> python_finish_code_pieces(PythonCodeWriter&& writer) {
  // Same check as python_finish_code, so the joined text and its pieces are refused for the same
  // writers.
  if (auto error = python_depth_error(writer)) return unexpected(std::move(*error));
  return std::move(writer).finish_pieces();
}

}  // namespace nuvra::template_parser
