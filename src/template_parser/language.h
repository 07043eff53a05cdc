// Template expression languages: the names callers use and the code-generation step of
// each backend (only Python generates code; the others refuse with fixed messages).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "template_parser/compiler/ir.h"
#include "util/result.h"

namespace nuvra::tmpl {

enum class TemplateLanguage : uint8_t { Python = 0, Php = 1, JavaScript = 2, Go = 3, Rust = 4, Unspecified = 5 };

// Exact, case-sensitive names: python, php, js/javascript, go, rust.
std::optional<TemplateLanguage> parse_template_language(std::string_view name);

// "Unknown language: '{}'. Supported: python, js, php, go, rust"
std::string unknown_language_message(std::string_view name);

// The backend's generate_code: source text, or the refusal message.
Result<std::string, std::string> generate_code(TemplateLanguage language, const std::vector<IrValue>& ir);

}  // namespace nuvra::tmpl
