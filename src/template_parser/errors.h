// Template parse failures: a positioned grammar error (rendered with line, column and a
// marker) or a bare message; and their machine-readable ParseDiagnostic form.
#pragma once

#include <string>
#include <string_view>

#include "template_parser/ast.h"
#include "template_parser/grammar/grammar.h"
#include "util/result.h"

namespace nuvra::template_parser {

struct TemplateParseError {
  enum class Kind : uint8_t { Grammar, Value };
  Kind kind = Kind::Value;
  grammar::GrammarError grammar;  // Grammar kind
  std::string message;            // Value kind

  // "Parse error: " + the message or the rendered grammar error.
  std::string display() const;
};

template <class T>
using ParseResult = Result<T, TemplateParseError>;

// A span of the text being parsed (shifted by `base_offset` into `source`), or a Value
// error when it does not fit `source` on character boundaries.
TemplateParseError error_at_span(std::string_view source, uint32_t base_offset, uint32_t start, uint32_t end,
                                 std::string message);

// As above for spans already in `source` coordinates (tokens).
inline TemplateParseError error_at_source_span(std::string_view source, uint32_t start, uint32_t end,
                                               std::string message) {
  return error_at_span(source, 0, start, end, std::move(message));
}

ParseDiagnostic parse_error_to_diagnostic(const TemplateParseError& error);

}  // namespace nuvra::template_parser
