// Template expression languages: the names callers use and the code-generation step of
// each backend (only Python generates code; the others refuse with fixed messages).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/ast.h"
#include "template_parser/compiler/ir.h"
#include "util/result.h"

namespace nuvra::template_parser {

enum class TemplateLanguage : uint8_t { Python = 0, Php = 1, JavaScript = 2, Go = 3, Rust = 4, Unspecified = 5 };

// Exact, case-sensitive names: python, php, js/javascript, go, rust.
std::optional<TemplateLanguage> parse_template_language(std::string_view name);

// "Unknown language: '{}'. Supported: python, js, php, go, rust"
std::string unknown_language_message(std::string_view name);

// The backend's generate_code: source text, or the refusal message.
Result<std::string, std::string> generate_code(TemplateLanguage language, const std::vector<IrValue>& ir);
// The Python backend's end of generate_code, over values written as they were compiled.
Result<std::string, std::string> python_finish_code(PythonCodeWriter&& writer);
// The same text in the pieces it was written in (see PythonWriter::take_pieces).
Result<std::vector<std::string>, std::string> python_finish_code_pieces(PythonCodeWriter&& writer);
// Whether generate_code writes Python for `language` (the others refuse).
inline bool generates_python(TemplateLanguage language) {
  return language == TemplateLanguage::Python || language == TemplateLanguage::Unspecified;
}

// What a backend reports of one expression; positions relative to the text given.
struct ExpressionAnalysis {
  std::vector<Token> used_variables;
  std::vector<Token> assigned_variables;
  std::vector<Comment> comments;
};

// What a backend reports of one loop clause ("x in xs if x"); positions relative to it.
struct ForLoopVariables {
  std::vector<Token> loop_variables;
  std::vector<Token> used_variables;
  std::vector<Comment> comments;  // the clause's "#" comments
};

// An expression-language backend: a table of operations. Only Python works; the others
// refuse every operation with a fixed message.
struct ExpressionLanguage {
  Result<ExpressionAnalysis, std::string> (*parse_expression)(std::string_view code);
  Result<ForLoopVariables, std::string> (*for_loop_variables)(std::string_view each);
};

// Python for anything but php/javascript/go/rust (Unspecified means Python).
const ExpressionLanguage& select_expression_language(TemplateLanguage language);

// The Python backend's operations, also used directly by the fill-data checks.
Result<ExpressionAnalysis, std::string> python_parse_expression(std::string_view code);
Result<ForLoopVariables, std::string> python_for_loop_variables(std::string_view each);
// The same by the whole parse, without the shortcut python_for_loop_variables takes for
// the commonest clause ("x in a.b"); the two agree.
Result<ForLoopVariables, std::string> python_for_loop_variables_parsed(std::string_view each);

// 1-based (line, column): lines split at LF only; an offset inside a multi-byte character
// has column 1.
LineCol line_column_of_offset(std::string_view text, uint32_t offset);

}  // namespace nuvra::template_parser
