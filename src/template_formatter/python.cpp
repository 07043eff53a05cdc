// Formatting Python through the built-in formatter inside a fixed wrapper, and the proofs
// that only layout changed.
#include "template_formatter/python.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "fexo_formatter/printer.h"
#include "fexo_python_formatter/run.h"
#include "fexo_python_trivia/pragmas.h"
#include "python_parser/comparison.h"
#include "python_safe_eval/safe_eval.h"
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

// The formatter reads a template's Python as the runtime does (runtime_reading), or it
// would refuse what the runtime evaluates ("x +\n y", "a := 1", "*a, b") and take the
// text's own outer parentheses for more than the runtime does.
constexpr uint32_t kRuntimePrefix = python_safe_eval::kPrefixLen;

// A Python text parsed as the runtime reads it. `wrapped` lives in the parse's arena, so
// it moves with the tree that views it; every range refers to it.
struct RuntimeReading {
  std::string_view wrapped;
  python_parser::ParsedExpression parsed;
};

Result<RuntimeReading, python_parser::SyntaxError> read_as_runtime(std::string_view text) {
  RuntimeReading out;
  out.parsed.arena = std::make_unique<python_parser::Arena>();
  out.wrapped = out.parsed.arena->intern(runtime_reading(text));
  auto root = python_parser::parse_python_expression_into(out.wrapped, *out.parsed.arena, out.parsed.tokens);
  if (!root.ok()) return unexpected(root.error());
  out.parsed.root = *root;
  return out;
}

// The error of a runtime reading with its range moved into the text that was read.
std::string render_runtime_error(const python_parser::SyntaxError& error, std::string_view text) {
  auto size = static_cast<uint32_t>(text.size());
  auto relocate = [&](uint32_t at) { return std::min(at > kRuntimePrefix ? at - kRuntimePrefix : 0u, size); };
  python_parser::SyntaxError moved = error;
  moved.range = {relocate(error.range.start), relocate(error.range.end)};
  return python_parser::render_error(moved);
}

std::string comparison_form_of(const RuntimeReading& reading) {
  return python_parser::comparison_form(python_parser::ref(reading.parsed.expr()), reading.wrapped);
}

// The lines of a text that begin inside a string literal, from the tokens of its runtime
// reading `wrapped`: offsets into the text, ascending. An f- or t-string counts whole,
// replacement fields included, as the text of a self-documenting field is part of its
// value.
std::vector<uint32_t> literal_lines_of(std::string_view wrapped, const python_parser::TokenList& tokens) {
  std::vector<uint32_t> out;
  uint32_t depth = 0, opened = 0;
  for (const python_parser::Token& token : tokens.tokens) {
    using K = python_parser::TokenKind;
    ByteRange literal;
    switch (token.kind) {
      case K::String:
        // Inside a replacement field the enclosing f- or t-string covers its lines.
        if (depth > 0) continue;
        literal = token.range;
        break;
      case K::FStringStart:
      case K::TStringStart:
        if (depth++ == 0) opened = token.range.start;
        continue;
      case K::FStringEnd:
      case K::TStringEnd:
        if (depth == 0 || --depth > 0) continue;
        literal = {opened, token.range.end};
        break;
      default: continue;
    }
    for (uint32_t i = literal.start; i < literal.end; ++i) {
      if (wrapped[i] == '\n') out.push_back(i + 1 - kRuntimePrefix);
    }
  }
  return out;
}

// literal_lines_of a text with LF line breaks. Lexing alone finds the literals, so this
// holds for text that does not parse too.
std::vector<uint32_t> literal_lines(std::string_view lf) {
  if (lf.find('\n') == std::string_view::npos) return {};
  std::string wrapped = runtime_reading(lf);
  return literal_lines_of(wrapped, python_parser::tokenize(wrapped));
}

// dedent_text over LF text whose lines starting at `literal_lines` (ascending offsets)
// lie inside a string literal: those keep every byte and take no part in the minimum.
std::string dedent_lines(std::string_view lf, std::span<const uint32_t> literal_lines) {
  size_t first = 0, last = lf.size();
  while (first < last && lf[first] == '\n') ++first;
  while (last > first && lf[last - 1] == '\n') --last;
  size_t next_literal = 0;
  auto in_literal = [&](size_t start) {
    while (next_literal < literal_lines.size() && literal_lines[next_literal] < start) ++next_literal;
    return next_literal < literal_lines.size() && literal_lines[next_literal] == start;
  };
  size_t common = std::string_view::npos;
  for (size_t start = first; start <= last;) {
    size_t end = std::min(lf.find('\n', start), last);
    std::string_view line = lf.substr(start, end - start);
    if (!in_literal(start) && !unicode::trim_white_space(line).empty()) {
      common = std::min(common, std::min(line.find_first_not_of(" \t"), line.size()));
    }
    start = end + 1;
  }
  if (common == std::string_view::npos) common = 0;
  next_literal = 0;
  std::string out;
  out.reserve(last - first);
  for (size_t start = first; start <= last;) {
    size_t end = std::min(lf.find('\n', start), last);
    std::string_view line = lf.substr(start, end - start);
    if (start != first) out += '\n';
    // A blank line shorter than the indentation stays as it is.
    if (!in_literal(start) && line.size() >= common && utf8::is_boundary(line, common)) line.remove_prefix(common);
    out += line;
    start = end + 1;
  }
  return out;
}

// dedent_text for Python: lines inside a string literal are part of its value.
std::string dedent_python(std::string_view text) {
  std::string lf = normalize_newlines(text);
  return dedent_lines(lf, literal_lines(lf));
}

// Whether a text that needs the runtime's reading (it does not parse on its own) may
// stand between "{{" and "}}" without parentheses: it reads, on one line (line breaks
// only inside string literals), and its brackets pair among themselves (unlike those
// of "1) + (2", which pair with the reading's).
bool reads_on_one_line(std::string_view text) {
  auto reading = read_as_runtime(text);
  if (!reading.ok()) return false;
  auto breaks = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  if (breaks != literal_lines_of(reading->wrapped, reading->parsed.tokens).size()) return false;
  int64_t depth = 0;
  for (const python_parser::Token& token : reading->parsed.tokens.tokens) {
    if (token.range.start < kRuntimePrefix || token.range.end > kRuntimePrefix + text.size()) continue;
    using K = python_parser::TokenKind;
    if (token.kind == K::LParen || token.kind == K::LSqb || token.kind == K::LBrace) ++depth;
    if (token.kind == K::RParen || token.kind == K::RSqb || token.kind == K::RBrace) --depth;
    if (depth < 0) return false;
  }
  return depth == 0;
}

// `input` is the expression's runtime reading. An expression that also parses on its own
// gets a result that does too. The result's literal lines come from the reading that
// checks it. Absent when the formatter keeps the wrapper as it stands (its layout would
// take the text past the parser's limits): the expression stays as written.
FormatResult<std::optional<FormattedPython>> format_parsed(std::string_view expression, const RuntimeReading& input,
                                                           uint32_t width, std::string_view newline) {
  std::vector<PythonCommentRecord> comments = collect_python_comments(input.wrapped, input.parsed.tokens);
  if (has_suppression_comment(input.wrapped, input.parsed.tokens)) {
    return std::optional<FormattedPython>(
        FormattedPython{std::string(expression), literal_lines_of(input.wrapped, input.parsed.tokens)});
  }

  auto [line_ending, line_break] = line_ending_of(newline);
  std::string wrapper;
  wrapper.reserve(expression.size() + 12);
  wrapper.append("x((").append(newline).append(expression).append(newline).append("))").append(newline);
  auto module = python_parser::parse_python_module(wrapper);
  if (!module.ok()) return refuse("Python expression wrapper failed to parse: " + python_parser::render_error(module.error()));

  fexo_python::PythonFormatOptions options;
  options.target_major = 3;
  options.target_minor = 10;
  // The wrapper takes "x((" and "))" around the expression, 4 columns flat and 4 of indent
  // when broken, so the expression itself gets `width` either way.
  options.line_width = static_cast<uint16_t>(
      std::min<uint64_t>(uint64_t{width} + 4, std::numeric_limits<uint16_t>::max()));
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
  // The result is read back below (as the runtime reads it, to compare trees), and text
  // that does not read is refused there, which keeps the expression as written.
  auto printed = fexo_python::print_python_root(*formatted, fexo_python::module_root(*module),
                                                fexo_python::ReadBack::ByCaller);
  if (!printed.ok()) return refuse("Python provider failed: " + fexo_formatter::display_print_failure(printed.error()));

  std::string_view text = printed->text;
  constexpr std::string_view prefix = "x(";
  if (!text.starts_with(prefix) || text.size() < prefix.size() + 1 + line_break.size() ||
      !text.substr(prefix.size()).ends_with(std::string(")").append(line_break))) {
    return refuse("Python expression provider changed its wrapper structure");
  }
  std::string_view inner = text.substr(prefix.size(), text.size() - prefix.size() - 1 - line_break.size());
  std::string candidate(unicode::trim_white_space(dedent_python(inner)));
  std::string result = candidate;
  // The wrapper's own parentheses go whenever what they enclose stands on its own, or,
  // for an expression that itself needs the runtime's reading, reads on one line.
  if (candidate.size() >= 2 && candidate.front() == '(' && candidate.back() == ')') {
    std::string unwrapped(
        unicode::trim_white_space(dedent_python(std::string_view(candidate).substr(1, candidate.size() - 2))));
    if (python_parser::parse_python_expression(unwrapped).ok() ||
        (!python_parser::parse_python_expression(expression).ok() && reads_on_one_line(unwrapped))) {
      result = std::move(unwrapped);
    }
  }

  auto reparsed = read_as_runtime(result);
  if (!reparsed.ok()) {
    return refuse("Python expression provider returned invalid syntax: " +
                  render_runtime_error(reparsed.error(), result));
  }
  if (comparison_form_of(input) != comparison_form_of(*reparsed)) {
    return refuse("Python expression provider changed the expression syntax tree");
  }
  std::vector<PythonCommentRecord> kept = collect_python_comments(reparsed->wrapped, reparsed->parsed.tokens);
  if (kept.size() != comments.size() || !python_comments_equal(kept, comments)) {
    return refuse("Python expression provider changed Python comments");
  }
  std::vector<uint32_t> lines = literal_lines_of(reparsed->wrapped, reparsed->parsed.tokens);
  return std::optional<FormattedPython>(FormattedPython{std::move(result), std::move(lines)});
}

// Refuses an expression the runtime does not read: with the parser's error for the text
// on its own when that fails too (its offsets are the expression's), else with the
// runtime reading's.
Unexpected<FormatError> refuse_unread(std::string_view expression, const python_parser::SyntaxError& error) {
  auto alone = python_parser::parse_python_expression(expression);
  return refuse("Nuvra accepted a Python expression that the formatter provider rejected: " +
                (alone.ok() ? render_runtime_error(error, expression) : python_parser::render_error(alone.error())));
}

std::optional<FormattedPython> with_literal_lines(std::string text) {
  FormattedPython out;
  out.literal_lines = literal_lines(text);
  out.text = std::move(text);
  return out;
}

bool seam_has_suppression(void*, std::string_view expression) {
  return expression_has_suppression_comment(expression);
}

// Python the runtime reads but the formatter cannot lay out without changing it (a
// comment it would move, brackets past the nesting limit once wrapped) stays as written:
// only Python that does not read at all is refused.
FormatResult<std::optional<FormattedPython>> seam_format(void*, std::string_view expression, uint32_t width,
                                                         std::string_view newline) {
  auto input = read_as_runtime(expression);
  if (!input.ok()) return refuse_unread(expression, input.error());
  auto formatted = format_parsed(expression, *input, width, newline);
  if (formatted.ok()) return std::move(*formatted);
  return std::optional<FormattedPython>();
}

FormatResult<std::optional<FormattedPython>> seam_for_clause(void*, std::string_view clause, uint32_t width,
                                                             std::string_view newline) {
  auto formatted = format_for_clause(clause, width, newline);
  if (formatted.ok()) {
    if (!*formatted) return std::optional<FormattedPython>();
    return with_literal_lines(std::move(**formatted));
  }
  if (python_parser::parse_python_expression(for_clause_wrapper(clause, newline)).ok()) {
    return std::optional<FormattedPython>();
  }
  return unexpected(std::move(formatted.error()));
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
  auto reading = read_as_runtime(expression);
  return reading.ok() && has_suppression_comment(reading->wrapped, reading->parsed.tokens);
}

std::string runtime_reading(std::string_view python) {
  return python_safe_eval::wrap_source(python);
}

std::string dedent_text(std::string_view text) {
  std::string storage;
  return dedent_lines(normalize_newlines(text, storage), {});
}

FormatResult<std::string> format_python_expression(std::string_view expression, uint32_t width,
                                                   std::string_view newline) {
  auto input = read_as_runtime(expression);
  if (!input.ok()) return refuse_unread(expression, input.error());
  NUVRA_TRY(std::optional<FormattedPython> formatted, format_parsed(expression, *input, width, newline));
  if (!formatted) return std::string(expression);
  return std::move(formatted->text);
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

ExpressionFormatter python_expression_formatter() {
  ExpressionFormatter f;
  f.has_suppression_comment = seam_has_suppression;
  f.format_expression = seam_format;
  f.format_for_clause = seam_for_clause;
  return f;
}

}  // namespace nuvra::template_formatter
