// Suppressed regions. Comments that become part of verbatim text are marked formatted so
// the comment writers skip them; the marks of comments still to be written are cleared.
#include "fexo_python_formatter/suppressed.h"

#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/verbatim.h"
#include "fexo_python_trivia/pragmas.h"
#include "fexo_python_trivia/tokenizer.h"
#include "fexo_python_trivia/whitespace.h"
#include "util/internal_error.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;
using fexo_formatter::LineKind;
using python_parser::TokenKind;

SuppressionKind kind_of(const SourceComment& c, std::string_view source) {
  return suppression_comment_kind(source.substr(c.range.start, c.range.end - c.range.start));
}

// Index of the first own-line off comment (off true) or on comment (off false); comments.size()
// when there is none.
size_t find_first(CommentSpan comments, std::string_view source, bool off) {
  for (size_t i = 0; i < comments.size(); ++i) {
    if (off ? is_off_comment(comments[i], source) : is_on_comment(comments[i], source)) return i;
  }
  return comments.size();
}

void mark_all(CommentSpan comments) {
  for (const SourceComment& c : comments) c.mark_formatted();
}
void clear_all(CommentSpan comments) {
  for (const SourceComment& c : comments) c.formatted = false;
}

// Skips the offset when the element just written is already an offset at the same position, so
// consecutive writes there leave one marker.
FormatResult source_offset(uint32_t offset, Formatter& f) {
  auto written = f.elements();
  if (!written.empty() && written.back().kind() == fexo_formatter::ElementKind::SourceOffset && written.back().offset() == offset) {
    return {};
  }
  return f.write_element(FormatElement::source_offset(offset));
}

FormatResult line(LineKind kind, Formatter& f) { return f.write_element(FormatElement::line(kind)); }

FormatResult verbatim_between(uint32_t start, uint32_t end, uint32_t indentation, Formatter& f) {
  ensure(start <= end, "assertion failed: start.raw <= end.raw");
  return write_verbatim_statement_range(ByteRange{start, end}, indentation, f);
}

// Any child kind but Ordinary is converted to SuiteKind by value and goes to the docstring writer.
fexo_formatter::FormatResult format_normally(const python_parser::Stmt* stmt, SuiteChildKind child, Formatter& f) {
  if (child == SuiteChildKind::Ordinary) return format_statement(stmt, f);
  return format_docstring_statement(stmt, static_cast<SuiteKind>(child), f);
}

StatementResult write_suppressed_region(const SourceComment* off, const python_parser::Stmt* stmt, SuiteChildKind child,
                                        CommentSpan leading, StatementSequence& sequence, Formatter& f);

// Where a region that runs to the end of its suite ends.
uint32_t region_end(const python_parser::Stmt* stmt, const CommentMap& map, std::string_view source) {
  // Walks down the chain of last children from stmt; the first node, outermost first, that has
  // trailing comments ends the region at its last one.
  NodeRef last = python_parser::ref(stmt);
  for (NodeRef n = last; n.node != nullptr; n = last_child_in_chain(n)) {
    CommentSpan trailing = map.trailing(n);
    if (!trailing.empty()) return trailing.back().range.end;
    last = n;
  }
  // Otherwise a ';' after the innermost last node is included, e.g. the ';' of 'x = 1;', which
  // lies outside the statement's range.
  if (std::optional<ByteRange> semi = find_trailing_semicolon(last.range().end, source)) return semi->end;
  return stmt->range.end;
}

// Keeps the region opened by off going across stmt and the following statements until an own-line
// on comment closes it. Each pass scans stmt's remaining leading comments, then its trailing ones,
// then takes the next statement. Verbatim text always runs from the end of the current off
// comment. Returns the last statement handled.
StatementResult write_suppressed_region(const SourceComment* off, const python_parser::Stmt* stmt, SuiteChildKind child,
                                        CommentSpan leading, StatementSequence& sequence, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const CommentMap& map = *ctx.comments;
  const uint32_t indentation = statement_indentation(stmt, ctx.source);
  for (;;) {
    SuppressionScanner scan{leading, ctx.source, true};
    while (std::optional<SuppressionRun> run = scan.next()) {
      // No on comment among them: the verbatim text holds them, so they are marked written.
      if (run->kind == SuppressionRun::Kind::AllSuppressed) {
        mark_all(run->comments);
        continue;
      }
      // A scanner started in a region yields only AllSuppressed or Resumes.
      if (run->kind != SuppressionRun::Kind::Resumes) internal_failure("internal error: entered unreachable code");
      mark_all(run->comments);
      // The suppressed comments before on were marked because this text, from the off comment to
      // the on comment, already holds them.
      NUVRA_TRY_VOID(verbatim_between(off->range.end, run->on->range.start, indentation, f));
      NUVRA_TRY_VOID(format_leading_comments(CommentSpan(run->on, 1), f));
      NUVRA_TRY_VOID(format_leading_comments(run->formatted, f));
      // Another off comment opens a new region; the scanner stays in it and keeps scanning the
      // leading comments.
      if (run->off != nullptr) {
        NUVRA_TRY_VOID(format_comment(*run->off, f));
        run->off->mark_formatted();
        off = run->off;
        continue;
      }
      // The region ends before stmt.
      for (const SourceComment& c : map.trailing(python_parser::ref(stmt))) {
        // An own-line off among stmt's trailing comments opens another region, which the trailing
        // writer handles after formatting stmt.
        if (is_off_comment(c, ctx.source)) return format_suppressed_statements_trailing(stmt, child, sequence, f);
      }
      NUVRA_TRY_VOID(format_normally(stmt, child, f));
      return stmt;
    }
    // No on comment came before stmt, so all of it is suppressed, including the comments inside
    // it.
    mark_inner_comments(python_parser::ref(stmt), map);
    SuppressionScanner trailing{map.trailing(python_parser::ref(stmt)), ctx.source, true};
    while (std::optional<SuppressionRun> run = trailing.next()) {
      if (run->kind == SuppressionRun::Kind::AllSuppressed) {
        mark_all(run->comments);
        continue;
      }
      if (run->kind != SuppressionRun::Kind::Resumes) internal_failure("internal error: entered unreachable code");
      mark_all(run->comments);
      NUVRA_TRY_VOID(verbatim_between(off->range.end, run->on->range.start, indentation, f));
      NUVRA_TRY_VOID(format_comment(*run->on, f));
      NUVRA_TRY_VOID(line(LineKind::AlwaysBreak, f));
      run->on->mark_formatted();
      NUVRA_TRY_VOID(format_trailing_comments(run->formatted, f));
      // No further off comment: the region closes after stmt.
      if (run->off == nullptr) return stmt;
      NUVRA_TRY_VOID(format_comment(*run->off, f));
      run->off->mark_formatted();
      off = run->off;
    }
    // Still in the region: the next statement joins it, always as an Ordinary child, with all its
    // leading comments.
    if (const python_parser::Stmt* next = sequence.take()) {
      stmt = next;
      child = SuiteChildKind::Ordinary;
      leading = map.leading(python_parser::ref(stmt));
      continue;
    }
    // No statement left: the region runs to the end of the suite.
    uint32_t end = region_end(stmt, map, ctx.source);
    NUVRA_TRY_VOID(verbatim_between(off->range.end, end, indentation, f));
    return stmt;
  }
}

}  // namespace

bool is_off_comment(const SourceComment& comment, std::string_view source) {
  // End-of-line directives never count as region boundaries.
  return comment.is_own_line() && kind_of(comment, source) == SuppressionKind::Off;
}
bool is_on_comment(const SourceComment& comment, std::string_view source) {
  return comment.is_own_line() && kind_of(comment, source) == SuppressionKind::On;
}

// Each call consumes a prefix of comments as one run. Starting outside a region with [a, OFF, b,
// ON, c, OFF2, d], the calls give Starts{[a], off OFF}, then Resumes{[b], on ON, formatted [c],
// off OFF2}, then AllSuppressed{[d]}, then nullopt.
std::optional<SuppressionRun> SuppressionScanner::next() {
  if (comments.empty()) return std::nullopt;
  SuppressionRun run;
  if (in_region) {
    size_t on = find_first(comments, source, false);
    if (on == comments.size()) {
      run.kind = SuppressionRun::Kind::AllSuppressed;
      run.comments = comments;
      comments = {};
      return run;
    }
    run.kind = SuppressionRun::Kind::Resumes;
    run.comments = comments.first(on);
    run.on = &comments[on];
    CommentSpan after = comments.subspan(on + 1);
    size_t off = find_first(after, source, true);
    run.formatted = after.first(off);
    // A further off comment reopens the region at once, so in_region stays true.
    if (off < after.size()) {
      run.off = &after[off];
      comments = after.subspan(off + 1);
    } else {
      comments = {};
      in_region = false;
    }
    return run;
  }
  // Outside a region only off comments matter; an on comment here is an ordinary formatted
  // comment.
  size_t off = find_first(comments, source, true);
  if (off == comments.size()) {
    run.kind = SuppressionRun::Kind::AllFormatted;
    run.comments = comments;
    comments = {};
    return run;
  }
  run.kind = SuppressionRun::Kind::Starts;
  run.comments = comments.first(off);
  run.off = &comments[off];
  comments = comments.subspan(off + 1);
  in_region = true;
  return run;
}

// E.g. 4 for '    x = 1'. A tab counts as one, and y in 'if x: y' gets 0 because counting stops at
// the first non-blank.
uint32_t statement_indentation(const python_parser::Stmt* stmt, std::string_view source) {
  uint32_t start = stmt->range.start;
  uint32_t line_start = start;
  while (line_start > 0 && source[line_start - 1] != '\n' && source[line_start - 1] != '\r') --line_start;
  uint32_t count = 0;
  for (uint32_t i = line_start; i < start && (source[i] == ' ' || source[i] == '\t'); ++i) ++count;
  return count;
}

std::optional<ByteRange> find_trailing_semicolon(uint32_t end, std::string_view source) {
  TriviaTokenizer tokens = TriviaTokenizer::starting_at(end, source);
  // The first token other than blanks, continuations and line breaks decides, so any code or
  // comment before the ';' yields nothing.
  for (SimpleToken t = tokens.next_token(); !t.is_none(); t = tokens.next_token()) {
    if (t.kind == TriviaTokenKind::Whitespace || t.kind == TriviaTokenKind::Continuation ||
        t.kind == TriviaTokenKind::Newline) {
      continue;
    }
    if (t.kind == TriviaTokenKind::Semi) return t.range;
    return std::nullopt;
  }
  return std::nullopt;
}

// Breaks lines at logical line ends, and at non-logical ones only outside brackets, so a bracketed
// expression over several lines stays one slice with its inner layout.
fexo_formatter::FormatResult write_verbatim_statement_range(ByteRange range, uint32_t indentation, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  ensure(ctx.tokens != nullptr, "verbatim statement range without the token list");
  const std::vector<python_parser::Token>& tokens = ctx.tokens->tokens;
  auto write_line = [&](uint32_t start, uint32_t end, bool newline, bool first) -> FormatResult {
    uint32_t stripped = start;
    // At most indentation spaces or tabs are removed: with indentation 4, '  y' keeps 'y' and an
    // 8-space line keeps 4 spaces.
    for (uint32_t n = 0; n < indentation && stripped < end && (ctx.source[stripped] == ' ' || ctx.source[stripped] == '\t'); ++n) {
      ++stripped;
    }
    ensure(stripped <= end, "assertion failed: start.raw <= end.raw");
    // verbatim_between starts each range at an off comment's end, so the first line is the rest of
    // that comment's line and only ends it; later empty lines become blank lines.
    if (stripped == end) {
      if (!newline) return {};
      return line(first ? LineKind::AlwaysBreak : LineKind::BlankLine, f);
    }
    NUVRA_TRY_VOID(source_offset(stripped, f));
    NUVRA_TRY_VOID(write_verbatim_source(ByteRange{stripped, end}, f));
    NUVRA_TRY_VOID(source_offset(end, f));
    if (newline) return line(LineKind::AlwaysBreak, f);
    return {};
  };
  uint32_t line_start = range.start;
  int depth = 0;
  bool first = true;
  for (size_t i = ctx.tokens->index_at(range.start); i < tokens.size(); ++i) {
    const python_parser::Token& t = tokens[i];
    // Tokens starting before the range are skipped; the first token ending past it, or end of
    // file, stops the scan.
    if (t.range.start < range.start) continue;
    if (t.range.end > range.end || t.kind == TokenKind::EndOfFile) break;
    switch (t.kind) {
      case TokenKind::Unknown:
        return unexpected(fexo_formatter::LayoutError::syntax_error("Unexpected token when lexing verbatim statement range."));
      case TokenKind::LParen: case TokenKind::LSqb: case TokenKind::LBrace:
        ++depth;
        break;
      case TokenKind::RParen: case TokenKind::RSqb: case TokenKind::RBrace:
        // Depth never drops below 0, so a stray closer does not hide later line ends.
        if (depth > 0) --depth;
        break;
      case TokenKind::Newline:
      case TokenKind::NonLogicalNewline:
        // A logical newline always ends a line and resets depth; a non-logical one, such as the
        // one after a comment-only line, ends a line only at depth 0.
        if (t.kind == TokenKind::Newline || depth == 0) {
          NUVRA_TRY_VOID(write_line(line_start, t.range.start, true, first));
          first = false;
          line_start = t.range.end;
          depth = 0;
        }
        break;
      default:
        break;
    }
  }
  // Text after the last line end is written without a break.
  if (line_start < range.end) NUVRA_TRY_VOID(write_line(line_start, range.end, false, first));
  return {};
}

// Also takes the following statements that end within range, e.g. b in 'a = 1; b = 2  # fmt:
// skip', and returns the last one taken.
StatementResult format_verbatim_statements(const python_parser::Stmt* first, StatementSequence& sequence, ByteRange range,
                                           Formatter& f) {
  const python_parser::Stmt* last = first;
  while (const python_parser::Stmt* next = sequence.peek()) {
    if (next->range.end > range.end) break;
    last = sequence.take();
  }
  const CommentMap& map = comments_of(f);
  // Every taken statement from first on has its inner comments marked, as the slice reproduces
  // them.
  for (size_t i = 0; i < sequence.next; ++i) {
    const python_parser::Stmt* s = sequence.statements[i];
    if (s->range.start >= first->range.start) mark_inner_comments(python_parser::ref(s), map);
  }
  NUVRA_TRY_VOID(format_leading_comments(python_parser::ref(first), f));
  NUVRA_TRY_VOID(source_offset(range.start, f));
  NUVRA_TRY_VOID(write_verbatim_source(range, f));
  NUVRA_TRY_VOID(source_offset(range.end, f));
  NUVRA_TRY_VOID(format_trailing_comments(python_parser::ref(last), f));
  return last;
}

// The scan starts outside a region, so the first run must be Starts; the comments after its off
// comment are stmt's remaining leading comments for the region.
StatementResult format_suppressed_statements_leading(const python_parser::Stmt* stmt, SuiteChildKind child,
                                                     StatementSequence& sequence, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  SuppressionScanner scan{ctx.comments->leading(python_parser::ref(stmt)), ctx.source, false};
  std::optional<SuppressionRun> run = scan.next();
  ensure(run.has_value(), "Suppressed node to have leading comments");
  ensure(run->kind == SuppressionRun::Kind::Starts, "Expected SuppressionStarts");
  NUVRA_TRY_VOID(format_leading_comments(run->comments, f));
  NUVRA_TRY_VOID(format_comment(*run->off, f));
  run->off->mark_formatted();
  return write_suppressed_region(run->off, stmt, child, scan.comments, sequence, f);
}

// Formats stmt, then opens a region at the first own-line off among its trailing comments and
// keeps it open as in the leading case.
StatementResult format_suppressed_statements_trailing(const python_parser::Stmt* stmt, SuiteChildKind child,
                                                      StatementSequence& sequence, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  const uint32_t indentation = statement_indentation(stmt, ctx.source);
  CommentSpan trailing = ctx.comments->trailing(python_parser::ref(stmt));
  SuppressionScanner scan{trailing, ctx.source, false};
  std::optional<SuppressionRun> run = scan.next();
  ensure(run.has_value(), "Suppressed statement to have trailing comments");
  ensure(run->kind == SuppressionRun::Kind::Starts, "Expected SuppressionStarts");
  const SourceComment* off = run->off;
  // Only the comments before the off comment are written with the statement.
  mark_all(trailing.subspan(static_cast<size_t>(off - trailing.data())));
  NUVRA_TRY_VOID(format_normally(stmt, child, f));
  // The mark only hid the off comment from the statement's trailing writer; it is cleared and
  // written here, after the blank lines that precede it in the source.
  off->formatted = false;
  NUVRA_TRY_VOID(write_empty_lines(lines_before(off->range.start, ctx.source), f));
  NUVRA_TRY_VOID(format_comment(*off, f));
  off->mark_formatted();
  while (std::optional<SuppressionRun> next = scan.next()) {
    // They stay marked from above, as the verbatim text holds them.
    if (next->kind == SuppressionRun::Kind::AllSuppressed) continue;
    if (next->kind != SuppressionRun::Kind::Resumes) internal_failure("internal error: entered unreachable code");
    // These were marked above; clearing them lets the trailing writers write them.
    next->on->formatted = false;
    clear_all(next->formatted);
    NUVRA_TRY_VOID(verbatim_between(off->range.end, next->on->range.start, indentation, f));
    NUVRA_TRY_VOID(format_trailing_comments(CommentSpan(next->on, 1), f));
    NUVRA_TRY_VOID(format_trailing_comments(next->formatted, f));
    if (next->off == nullptr) return stmt;
    next->off->formatted = false;
    NUVRA_TRY_VOID(write_empty_lines(lines_before(next->off->range.start, ctx.source), f));
    NUVRA_TRY_VOID(format_comment(*next->off, f));
    next->off->mark_formatted();
    off = next->off;
  }
  // The region stays open into the next statement, scanned from its leading comments.
  if (const python_parser::Stmt* next = sequence.take()) {
    return write_suppressed_region(off, next, SuiteChildKind::Ordinary, ctx.comments->leading(python_parser::ref(next)),
                                   sequence, f);
  }
  if (trailing.empty()) return stmt;
  // No statement left: the region runs to the end of stmt's last trailing comment.
  NUVRA_TRY_VOID(verbatim_between(off->range.end, trailing.back().range.end, indentation, f));
  return stmt;
}

}  // namespace nuvra::fexo_python
