// Loop clauses: formatted inside a generator expression, the only place Python writes a
// bare "x in items" clause, then cut out and checked against the clause as written.
#include "template_formatter/attribute_value.h"

#include <string>
#include <utility>
#include <vector>

#include "python_parser/comparison.h"
#include "python_parser/python_parser.h"
#include "template_formatter/python.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::template_formatter {
namespace {

Unexpected<FormatError> refuse(std::string message) {
  return format_error(FormatErrorKind::Verification, std::move(message));
}

}  // namespace

AttributeValueReading attribute_value_reading(std::string_view tag_name, const template_parser::HtmlAttr& attr) {
  using template_parser::HtmlAttrKind;
  if (!attr.inner_value) return AttributeValueReading::Exact;
  if (attr.kind == HtmlAttrKind::Template) return AttributeValueReading::Template;
  if (attr.fill_data_pattern) return AttributeValueReading::FillData;
  if (attr.kind == HtmlAttrKind::Meta) return AttributeValueReading::Expression;  // "#n-key"
  if (attr.kind != HtmlAttrKind::Expression) return AttributeValueReading::Exact;
  // The loop clauses the parser reads: "each" of <n-for>, and "n-for" on any tag but the two
  // whose attributes it reads otherwise; every other "n-" value is an expression.
  std::string_view key = attr.key.content;
  bool loop = tag_name == "n-for" ? key == "each" : tag_name != "n-fill" && key == "n-for";
  return loop ? AttributeValueReading::LoopClause : AttributeValueReading::Expression;
}

std::string for_clause_wrapper(std::string_view clause, std::string_view newline) {
  std::string out;
  out.reserve(clause.size() + 14);
  out.append("(None for ").append(clause).append(newline).append(")");
  return out;
}

FormatResult<std::optional<std::string>> format_for_clause(std::string_view clause, uint32_t width,
                                                          std::string_view newline) {
  std::string wrapper = for_clause_wrapper(clause, newline);
  auto parsed = python_parser::parse_python_expression(wrapper);
  if (parsed.ok() && has_suppression_comment(wrapper, parsed->tokens)) return std::optional<std::string>();
  if (!parsed.ok()) {
    return refuse("Nuvra accepted a n-for clause that the formatter provider rejected: " +
                  python_parser::render_error(parsed.error()));
  }
  std::vector<PythonCommentRecord> comments = collect_python_comments(wrapper, parsed->tokens);

  NUVRA_TRY(std::string formatted, format_python_expression(wrapper, width, newline));
  // Given back as it stands (the formatter keeps it where its layout would nest past the
  // parser's limits): the clause stays as written.
  if (formatted == wrapper) return std::optional<std::string>();
  auto reparsed = python_parser::parse_python_expression(formatted);
  if (!reparsed.ok()) {
    return refuse("Python expression provider returned an invalid n-for wrapper: " +
                  python_parser::render_error(reparsed.error()));
  }
  const std::vector<python_parser::Token>& tokens = reparsed->tokens.tokens;
  const python_parser::Token* for_token = nullptr;
  const python_parser::Token* close = nullptr;
  for (const python_parser::Token& token : tokens) {
    if (token.kind == python_parser::TokenKind::For && for_token == nullptr) for_token = &token;
    if (token.kind == python_parser::TokenKind::RParen) close = &token;
  }
  if (for_token == nullptr) return refuse("Python provider removed the n-for keyword");
  if (close == nullptr) return refuse("Python provider removed the n-for close");
  uint32_t start = for_token->range.end;
  uint32_t end = close->range.start;
  if (end < start || !utf8::is_boundary(formatted, start) || !utf8::is_boundary(formatted, end)) {
    return refuse("Python provider returned invalid n-for token ranges");
  }
  std::string new_clause(unicode::trim_white_space(std::string_view(formatted).substr(start, end - start)));

  std::string rebuilt = for_clause_wrapper(new_clause, "\n");
  auto checked = python_parser::parse_python_expression(rebuilt);
  if (!checked.ok()) {
    return refuse("Python expression provider returned an invalid n-for clause: " +
                  python_parser::render_error(checked.error()));
  }
  if (python_parser::comparison_form(python_parser::ref(parsed->expr()), wrapper) !=
      python_parser::comparison_form(python_parser::ref(checked->expr()), rebuilt)) {
    return refuse("Python expression provider changed the n-for syntax tree");
  }
  std::vector<PythonCommentRecord> kept = collect_python_comments(rebuilt, checked->tokens);
  if (kept.size() != comments.size() || !python_comments_equal(kept, comments)) {
    return refuse("Python expression provider changed n-for comments");
  }
  return std::optional<std::string>(std::move(new_clause));
}

}  // namespace nuvra::template_formatter
