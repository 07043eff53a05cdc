// Placing parse errors in the source and converting them to diagnostics.
#include "template_parser/errors.h"

#include "util/utf8.h"

namespace nuvra::template_parser {

namespace {
// Clamps at UINT32_MAX instead of wrapping, so an overflowing offset cannot become a small
// in-range value. For example, start 4294967290 plus base 10 gives UINT32_MAX, which then fails
// the size check below.
uint32_t saturating_add(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }
}  // namespace

std::string TemplateParseError::display() const {
  return "Parse error: " + (kind == Kind::Value ? message : grammar::render_grammar_error(grammar));
}

TemplateParseError error_at_span(std::string_view source, uint32_t base_offset, uint32_t start, uint32_t end,
                                 std::string message) {
  uint32_t s = saturating_add(start, base_offset), e = saturating_add(end, base_offset);
  TemplateParseError error;
  // Only an ordered span inside source, with both ends on UTF-8 boundaries, meets
  // grammar_error_at_span's preconditions, whose violations are internal errors. Anything else
  // falls back to a positionless Value error.
  if (s <= e && e <= source.size() && utf8::is_boundary(source, s) && utf8::is_boundary(source, e)) {
    error.kind = TemplateParseError::Kind::Grammar;
    error.grammar = grammar::grammar_error_at_span(grammar::GrammarErrorKind::with_message(std::move(message)),
                                                   source, s, e);
    return error;
  }
  error.kind = TemplateParseError::Kind::Value;
  error.message = std::move(message);
  return error;
}

ParseDiagnostic parse_error_to_diagnostic(const TemplateParseError& error) {
  ParseDiagnostic d;
  // The message carries the "Parse error: " prefix and, for Grammar kind, the full multi-line
  // rendering.
  d.message = error.display();
  if (error.kind == TemplateParseError::Kind::Value) {
    d.code = "nuvra.parse.value";
    return d;
  }
  d.code = "nuvra.parse.syntax";
  const grammar::GrammarError& g = error.grammar;
  d.start_index = g.start;
  // A position, not a span, collapses to its start, so the diagnostic range is empty there.
  d.end_index = g.is_span ? g.end : g.start;
  d.start_line = g.start_line;
  d.start_column = g.start_column;
  d.end_line = g.is_span ? g.end_line : g.start_line;
  d.end_column = g.is_span ? g.end_column : g.start_column;
  return d;
}

}  // namespace nuvra::template_parser
