// Formatting Python through the built-in formatter inside a fixed wrapper, and the proofs
// that only layout changed.
#include "template_formatter/python.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "fexo_formatter/printer.h"
#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/run.h"
#include "fexo_python_trivia/pragmas.h"
#include "python_parser/comparison.h"
#include "template_formatter/attribute_value.h"
#include "template_formatter/newline.h"
#include "util/unicode.h"
#include "util/utf8.h"

namespace nuvra::template_formatter {
namespace {

bool is_significant(python_parser::TokenKind kind) {
  using K = python_parser::TokenKind;
  return kind != K::Comment && kind != K::Newline && kind != K::NonLogicalNewline && kind != K::Indent &&
         kind != K::Dedent && kind != K::EndOfFile;
}

std::string_view slice(std::string_view text, ByteRange range) {
  return text.substr(range.start, range.end - range.start);
}

std::string describe_token(std::string_view source, const python_parser::Token& token) {
  std::string out(python_parser::token_kind_name(token.kind));
  out += ':';
  out += slice(source, token.range);
  return out;
}

Unexpected<FormatError> refuse(std::string message) {
  return format_error(FormatErrorKind::Verification, std::move(message));
}

// The line ending the printer writes for the template's newline, and its text.
std::pair<fexo_formatter::LineEnding, std::string_view> line_ending_of(std::string_view newline) {
  if (newline == "\r\n") return {fexo_formatter::LineEnding::CrLf, "\r\n"};
  if (newline == "\r") return {fexo_formatter::LineEnding::Cr, "\r"};
  return {fexo_formatter::LineEnding::Lf, "\n"};
}

FormatResult<std::string> format_parsed(std::string_view expression, const python_parser::ParsedExpression& parsed,
                                        uint32_t width, std::string_view newline) {
  std::vector<PythonCommentRecord> comments = collect_python_comments(expression, parsed.tokens);
  if (has_suppression_comment(expression, parsed.tokens)) return std::string(expression);

  auto [line_ending, line_break] = line_ending_of(newline);
  std::string wrapper;
  wrapper.reserve(expression.size() + 12);
  wrapper.append("x((").append(newline).append(expression).append(newline).append("))").append(newline);
  auto module = python_parser::parse_python_module(wrapper);
  if (!module.ok()) return refuse("Python expression wrapper failed to parse: " + python_parser::render_error(module.error()));

  fexo_python::PythonFormatOptions options;
  options.target_major = 3;
  options.target_minor = 10;
  options.line_width = static_cast<uint16_t>(
      std::min<uint64_t>(uint64_t{width} + 2, std::numeric_limits<uint16_t>::max()));
  options.indent_width = 2;
  options.source_kind = fexo_python::PythonSourceKind::Python;
  options.line_ending = line_ending;
  options.quote_preference = fexo_python::QuoteStyle::Preserve;
  options.indent_kind = fexo_formatter::IndentStyle::Spaces;
  options.trailing_comma_mode = 0;
  options.docstring_code = false;
  auto formatted =
      fexo_python::format_python_root(fexo_python::module_context(*module, wrapper, options), fexo_python::module_root(*module));
  if (!formatted.ok()) return refuse("Python provider failed: " + fexo_formatter::display_layout_error(formatted.error()));
  auto printed = fexo_formatter::print_document(formatted->document.elements, fexo_python::print_options(options),
                                      fexo_formatter::SourceCode{wrapper});
  if (!printed.ok()) return refuse("Python provider failed: " + fexo_formatter::display_print_failure(printed.error()));

  std::string_view text = printed->text;
  constexpr std::string_view prefix = "x(";
  if (!text.starts_with(prefix) || text.size() < prefix.size() + 1 + line_break.size() ||
      !text.substr(prefix.size()).ends_with(std::string(")").append(line_break))) {
    return refuse("Python expression provider changed its wrapper structure");
  }
  std::string_view inner = text.substr(prefix.size(), text.size() - prefix.size() - 1 - line_break.size());
  std::string candidate(unicode::trim_white_space(dedent_text(inner)));
  std::string result = candidate;
  // The wrapper's own parentheses go whenever what they enclose stands on its own.
  if (candidate.size() >= 2 && candidate.front() == '(' && candidate.back() == ')') {
    std::string unwrapped(
        unicode::trim_white_space(dedent_text(std::string_view(candidate).substr(1, candidate.size() - 2))));
    if (python_parser::parse_python_expression(unwrapped).ok()) result = std::move(unwrapped);
  }

  auto reparsed = python_parser::parse_python_expression(result);
  if (!reparsed.ok()) {
    return refuse("Python expression provider returned invalid syntax: " + python_parser::render_error(reparsed.error()));
  }
  if (python_parser::comparison_form(python_parser::ref(parsed.expr()), expression) !=
      python_parser::comparison_form(python_parser::ref(reparsed->expr()), result)) {
    return refuse("Python expression provider changed the expression syntax tree");
  }
  std::vector<PythonCommentRecord> kept = collect_python_comments(result, reparsed->tokens);
  if (kept.size() != comments.size() || !python_comments_equal(kept, comments)) {
    return refuse("Python expression provider changed Python comments");
  }
  return result;
}

bool seam_has_suppression(void*, std::string_view expression) {
  return expression_has_suppression_comment(expression);
}

FormatResult<std::string> seam_format(void*, std::string_view expression, uint32_t width, std::string_view newline) {
  return format_python_expression(expression, width, newline);
}

FormatResult<std::optional<std::string>> seam_for_clause(void*, std::string_view clause, uint32_t width,
                                                         std::string_view newline) {
  return format_for_clause(clause, width, newline);
}

}  // namespace

std::vector<PythonCommentRecord> collect_python_comments(std::string_view source, const python_parser::TokenList& tokens) {
  const std::vector<python_parser::Token>& list = tokens.tokens;
  // The next significant token after each position, filled backwards so that a run of
  // comments costs one pass.
  std::vector<size_t> next(list.size() + 1, list.size());
  for (size_t i = list.size(); i-- > 0;) next[i] = is_significant(list[i].kind) ? i : next[i + 1];
  std::vector<PythonCommentRecord> records;
  const python_parser::Token* previous = nullptr;
  for (size_t i = 0; i < list.size(); ++i) {
    const python_parser::Token& token = list[i];
    if (token.kind != python_parser::TokenKind::Comment) {
      if (is_significant(token.kind)) previous = &token;
      continue;
    }
    std::string_view body = slice(source, token.range);
    if (body.starts_with('#')) body.remove_prefix(1);
    PythonCommentRecord record;
    record.text = std::string(unicode::trim_white_space(body));
    if (previous != nullptr) {
      record.before = describe_token(source, *previous);
      record.trailing = source.substr(previous->range.end, token.range.start - previous->range.end)
                            .find_first_of("\r\n") == std::string_view::npos;
    }
    if (next[i + 1] < list.size()) record.after = describe_token(source, list[next[i + 1]]);
    records.push_back(std::move(record));
  }
  return records;
}

bool python_comments_equal(std::span<const PythonCommentRecord> a, std::span<const PythonCommentRecord> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool has_suppression_comment(std::string_view source, const python_parser::TokenList& tokens) {
  for (const python_parser::Token& token : tokens.tokens) {
    if (token.kind != python_parser::TokenKind::Comment) continue;
    if (fexo_python::suppression_comment_kind(slice(source, token.range)) !=
        fexo_python::SuppressionKind::NotSuppression) {
      return true;
    }
  }
  return false;
}

bool expression_has_suppression_comment(std::string_view expression) {
  auto parsed = python_parser::parse_python_expression(expression);
  return parsed.ok() && has_suppression_comment(expression, parsed->tokens);
}

std::string dedent_text(std::string_view text) {
  std::string storage;
  std::string_view lf = normalize_newlines(text, storage);
  while (lf.starts_with('\n')) lf.remove_prefix(1);
  while (lf.ends_with('\n')) lf.remove_suffix(1);
  size_t common = std::string_view::npos;
  for (size_t start = 0; start <= lf.size();) {
    size_t end = std::min(lf.find('\n', start), lf.size());
    std::string_view line = lf.substr(start, end - start);
    if (!unicode::trim_white_space(line).empty()) {
      common = std::min(common, std::min(line.find_first_not_of(" \t"), line.size()));
    }
    start = end + 1;
  }
  if (common == std::string_view::npos) common = 0;
  std::string out;
  out.reserve(lf.size());
  for (size_t start = 0; start <= lf.size();) {
    size_t end = std::min(lf.find('\n', start), lf.size());
    std::string_view line = lf.substr(start, end - start);
    if (start != 0) out += '\n';
    // A blank line shorter than the indentation stays as it is.
    if (line.size() >= common && utf8::is_boundary(line, common)) line.remove_prefix(common);
    out += line;
    start = end + 1;
  }
  return out;
}

FormatResult<std::string> format_python_expression(std::string_view expression, uint32_t width,
                                                   std::string_view newline) {
  auto parsed = python_parser::parse_python_expression(expression);
  if (!parsed.ok()) {
    return refuse("Nuvra accepted a Python expression that the formatter provider rejected: " +
                  python_parser::render_error(parsed.error()));
  }
  return format_parsed(expression, *parsed, width, newline);
}

ExpressionFormatter python_expression_formatter() {
  ExpressionFormatter f;
  f.has_suppression_comment = seam_has_suppression;
  f.format_expression = seam_format;
  f.format_for_clause = seam_for_clause;
  return f;
}

}  // namespace nuvra::template_formatter
