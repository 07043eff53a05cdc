// Clause headers and bodies shared by every compound statement, and the search for a
// header's keyword and colon in the source (needed by the skip paths and source maps).
#include "fexo_python_formatter/statement/clause.h"

#include "fexo_formatter/builders.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/verbatim.h"
#include "fexo_python_trivia/pragmas.h"
#include "fexo_python_trivia/tokenizer.h"
#include "fexo_python_trivia/whitespace.h"
#include "util/internal_error.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::LineKind;
using python_parser::NodeKind;

// Writes a line that always breaks, whatever the enclosing group decides.
FormatResult hard_line(Formatter& f) { return f.write_element(FormatElement::line(LineKind::AlwaysBreak)); }

fexo_formatter::LayoutError syntax_error(const char* message) { return fexo_formatter::LayoutError::syntax_error(message); }

// True if any comment in the span is a skip comment.
bool has_skip_comment(CommentSpan comments, std::string_view source) {
  for (const SourceComment& c : comments) {
    if (is_skip_comment(c, source)) return true;
  }
  return false;
}

uint32_t last_end(std::span<python_parser::Stmt* const> body) {
  // Every clause body holds at least one statement, so an empty body is an internal failure rather
  // than a syntax error.
  if (body.empty()) internal_failure("a clause body has no statements");
  return body.back()->range.end;
}

uint32_t stmt_start_after_decorators(std::span<const python_parser::Decorator> decorators, const python_parser::Node* node) {
  // When decorators are present, the search starts at the end of the last one, so the keyword is
  // found after the "@" lines.
  return decorators.empty() ? node->range.start : decorators.back().range.end;
}

// The first token from offset that is not a comment, blank, continuation or line break.
SimpleToken next_significant(TriviaTokenizer& t) {
  // Returns either the end token, which is falsy, or the first token that is not trivia.
  for (;;) {
    SimpleToken tok = t.next_token();
    if (!tok || !is_trivia(tok.kind)) return tok;
  }
}

Result<ByteRange, fexo_formatter::LayoutError> expect_keyword(SimpleToken tok, std::string_view keyword,
                                                    std::string_view source) {
  if (!tok) return unexpected(syntax_error("Expected the case header keyword token but reached the end of the source instead."));
  // Matches the token's source text, not its kind. For "async def", the keyword sought is "async".
  if (source.substr(tok.range.start, tok.range.end - tok.range.start) != keyword) {
    return unexpected(syntax_error("Expected the keyword token but found another token instead."));
  }
  return tok.range;
}

struct KeywordSearch {
  // `after_body` marks a clause that follows a previous body, so a semicolon may stand before its
  // keyword.
  bool after_body = false;  // kinds searching past the end of a previous body
  uint32_t offset = 0;
  std::string_view keyword;
};

KeywordSearch keyword_search(ClauseKind kind, NodeRef node) {
  const python_parser::Node* n = node.node;
  switch (kind) {
    case ClauseKind::TryElse: {
      const auto* t = static_cast<const python_parser::Try*>(n);
      // A try's "else" follows the last handler, or the try body when there are no handlers.
      return {true, t->handlers.empty() ? last_end(t->body) : t->handlers.back()->range.end, "else"};
    }
    case ClauseKind::ForElse:
      return {true, last_end(static_cast<const python_parser::For*>(n)->body), "else"};
    case ClauseKind::WhileElse:
      return {true, last_end(static_cast<const python_parser::While*>(n)->body), "else"};
    case ClauseKind::Finally: {
      const auto* t = static_cast<const python_parser::Try*>(n);
      // "finally" follows whichever of these comes last in the source: the else body, then the
      // last handler, then the try body.
      uint32_t end = !t->orelse.empty()    ? last_end(t->orelse)
                     : !t->handlers.empty() ? t->handlers.back()->range.end
                                            : last_end(t->body);
      return {true, end, "finally"};
    }
    case ClauseKind::Class: {
      const auto* c = static_cast<const python_parser::ClassDef*>(n);
      return {false, stmt_start_after_decorators(c->decorator_list, n), "class"};
    }
    case ClauseKind::Function: {
      const auto* d = static_cast<const python_parser::FunctionDef*>(n);
      // An async function's header starts with "async", so that word is the one searched for.
      return {false, stmt_start_after_decorators(d->decorator_list, n), d->is_async ? "async" : "def"};
    }
    case ClauseKind::If: return {false, n->range.start, "if"};
    case ClauseKind::ElifElse:
      // An `ElifElseClause` with a test starts with "elif"; without one, it starts with "else".
      return {false, n->range.start, static_cast<const python_parser::ElifElseClause*>(n)->test ? "elif" : "else"};
    case ClauseKind::Try: return {false, n->range.start, "try"};
    case ClauseKind::Except: return {false, n->range.start, "except"};
    case ClauseKind::Match: return {false, n->range.start, "match"};
    case ClauseKind::Case: return {false, n->range.start, "case"};
    case ClauseKind::For:
      return {false, n->range.start, static_cast<const python_parser::For*>(n)->is_async ? "async" : "for"};
    case ClauseKind::While: return {false, n->range.start, "while"};
    case ClauseKind::With:
      return {false, n->range.start, static_cast<const python_parser::With*>(n)->is_async ? "async" : "with"};
  }
  // Reached only for a `ClauseKind` that none of the cases above handles; this is an internal
  // failure.
  internal_failure("unknown clause kind");
}

// Where the header's last element ends; the keyword's end for keyword-only headers.
uint32_t header_last_end(ClauseKind kind, NodeRef node, ByteRange keyword) {
  const python_parser::Node* n = node.node;
  switch (kind) {
    case ClauseKind::Class: {
      const auto* c = static_cast<const python_parser::ClassDef*>(n);
      // A class header ends with its argument list when it has one, otherwise with its type
      // parameters, otherwise with its name.
      if (c->arguments) return c->arguments->range.end;
      if (c->type_params) return c->type_params->range.end;
      return c->name.range.end;
    }
    case ClauseKind::Function: {
      const auto* d = static_cast<const python_parser::FunctionDef*>(n);
      return d->returns ? d->returns->range.end : d->parameters->range.end;
    }
    case ClauseKind::If: return static_cast<const python_parser::If*>(n)->test->range.end;
    case ClauseKind::ElifElse: {
      const auto* c = static_cast<const python_parser::ElifElseClause*>(n);
      return c->test ? c->test->range.end : keyword.end;
    }
    case ClauseKind::Except: {
      const auto* h = static_cast<const python_parser::ExceptHandler*>(n);
      if (h->name) return h->name->range.end;
      if (h->type) return h->type->range.end;
      return keyword.end;
    }
    case ClauseKind::Match: return static_cast<const python_parser::Match*>(n)->subject->range.end;
    case ClauseKind::Case: {
      const auto* c = static_cast<const python_parser::MatchCase*>(n);
      // A case header ends with its guard when there is one, otherwise with its pattern.
      return c->guard ? c->guard->range.end : c->pattern->range.end;
    }
    case ClauseKind::For: return static_cast<const python_parser::For*>(n)->iter->range.end;
    case ClauseKind::While: return static_cast<const python_parser::While*>(n)->test->range.end;
    case ClauseKind::With: {
      const auto* w = static_cast<const python_parser::With*>(n);
      return w->items.empty() ? keyword.end : w->items.back().range.end;
    }
    // The clauses with no header elements (try, its else and finally, and the loop else clauses)
    // end at the keyword itself, as in "try:".
    default: return keyword.end;
  }
}

void mark_all(NodeRef node, const CommentMap& map) {
  // A null node has nothing to mark.
  if (!node) return;
  LeadingDanglingTrailing c = map.leading_dangling_trailing(node);
  // Marks the node's leading, dangling and trailing comments as formatted, and then every comment
  // nested inside the node.
  for (CommentSpan span : {c.leading, c.dangling, c.trailing}) {
    for (const SourceComment& comment : span) comment.mark_formatted();
  }
  mark_inner_comments(node, map);
}

// The comments of the header's parts: they are inside the text copied as written.
void mark_header_comments(ClauseKind kind, NodeRef node, const CommentMap& map) {
  const python_parser::Node* n = node.node;
  // `expr` ignores null expressions, so optional header parts such as a missing return annotation
  // are simply skipped.
  auto expr = [&](const python_parser::Expr* e) {
    if (e) mark_all(python_parser::ref(e), map);
  };
  switch (kind) {
    case ClauseKind::Class: {
      const auto* c = static_cast<const python_parser::ClassDef*>(n);
      if (c->type_params) mark_all(NodeRef{NodeKind::TypeParams, c->type_params}, map);
      if (c->arguments) mark_all(NodeRef{NodeKind::Arguments, c->arguments}, map);
      break;
    }
    case ClauseKind::Function: {
      const auto* d = static_cast<const python_parser::FunctionDef*>(n);
      if (d->type_params) mark_all(NodeRef{NodeKind::TypeParams, d->type_params}, map);
      if (d->parameters) mark_all(NodeRef{NodeKind::Parameters, d->parameters}, map);
      expr(d->returns);
      break;
    }
    case ClauseKind::If: expr(static_cast<const python_parser::If*>(n)->test); break;
    case ClauseKind::ElifElse: expr(static_cast<const python_parser::ElifElseClause*>(n)->test); break;
    case ClauseKind::While: expr(static_cast<const python_parser::While*>(n)->test); break;
    case ClauseKind::Except: expr(static_cast<const python_parser::ExceptHandler*>(n)->type); break;
    case ClauseKind::Match: expr(static_cast<const python_parser::Match*>(n)->subject); break;
    case ClauseKind::Case: {
      const auto* c = static_cast<const python_parser::MatchCase*>(n);
      mark_all(python_parser::ref(c->pattern), map);
      expr(c->guard);
      break;
    }
    case ClauseKind::For: {
      const auto* l = static_cast<const python_parser::For*>(n);
      // A for header marks both the target and the iterable, the two parts that the copied text
      // contains.
      expr(l->target);
      expr(l->iter);
      break;
    }
    case ClauseKind::With:
      for (const python_parser::WithItem& item : static_cast<const python_parser::With*>(n)->items) {
        mark_all(NodeRef{NodeKind::WithItem, &item}, map);
      }
      break;
    // Kinds whose header holds only the keyword have nothing inside the header to mark.
    default: break;
  }
}

// A SourceOffset whatever the source-map option says (the copied text's bounds).
FormatResult write_offset_always(uint32_t offset, Formatter& f) {
  auto written = f.elements();
  // Skips a second offset when the last written element is already a `SourceOffset` for the same
  // position, so adjacent copies do not repeat it.
  if (!written.empty() && written.back().kind() == fexo_formatter::ElementKind::SourceOffset &&
      written.back().offset() == offset) {
    return {};
  }
  return f.write_element(FormatElement::source_offset(offset));
}

}  // namespace

bool is_skip_comment(const SourceComment& c, std::string_view source) {
  // Own-line comments never suppress a header. Only an end-of-line comment whose text is a Skip or
  // Off suppression counts.
  if (c.is_own_line()) return false;
  SuppressionKind kind = suppression_comment_kind(source.substr(c.range.start, c.range.end - c.range.start));
  return kind == SuppressionKind::Skip || kind == SuppressionKind::Off;
}

bool is_stub_body(std::span<python_parser::Stmt* const> body, const CommentMap& map) {
  if (body.size() != 1) return false;
  const auto* e = python_parser::as<python_parser::ExprStmt>(body[0]);
  // A stub body is exactly one expression statement whose value is "...".
  if (e == nullptr || e->value->kind != python_parser::ExprKind::EllipsisLiteral) return false;
  LeadingDanglingTrailing c = map.leading_dangling_trailing(python_parser::ref(body[0]));
  if (!c.leading.empty()) return false;
  // Comments kept on the "..." line are allowed, so "def f(): ...  # note" is still a stub. A
  // leading comment, or an own-line trailing comment, disqualifies it.
  for (const SourceComment& t : c.trailing) {
    if (t.is_own_line()) return false;
  }
  return true;
}

Result<ByteRange, fexo_formatter::LayoutError> find_keyword_after(uint32_t offset, std::string_view keyword,
                                                        std::string_view source) {
  TriviaTokenizer t = TriviaTokenizer::starting_at(offset, source);
  SimpleToken tok = next_significant(t);
  // One semicolon is skipped, as in "if x: a;" with "else:" on the next line, where ";" follows
  // the body's last statement.
  if (tok && tok.kind == TriviaTokenKind::Semi) tok = next_significant(t);
  return expect_keyword(tok, keyword, source);
}

Result<ByteRange, fexo_formatter::LayoutError> find_clause_keyword(ClauseKind kind, NodeRef node, std::string_view source) {
  KeywordSearch search = keyword_search(kind, node);
  // Clauses after a body go through the semicolon-tolerant search. The others expect the keyword
  // as the first significant token from their start.
  if (search.after_body) return find_keyword_after(search.offset, search.keyword, source);
  TriviaTokenizer t = TriviaTokenizer::starting_at(search.offset, source);
  return expect_keyword(next_significant(t), search.keyword, source);
}

Result<ByteRange, fexo_formatter::LayoutError> find_clause_header_range(ClauseKind kind, NodeRef node,
                                                              std::string_view source) {
  NUVRA_TRY(ByteRange keyword, find_clause_keyword(kind, node, source));
  // The search for the colon starts at the end of the header's last element.
  TriviaTokenizer t = TriviaTokenizer::starting_at(header_last_end(kind, node, keyword), source);
  for (;;) {
    SimpleToken tok = t.next_token();
    if (!tok) return unexpected(syntax_error("Expected the colon marking the end of the case header but found the end of the range."));
    // Commas and ")" are skipped. In "with (a, b,):", the scan passes ",", then ")", and stops at
    // ":", so the range runs from "with" to the colon.
    if (is_trivia(tok.kind) || tok.kind == TriviaTokenKind::Comma || tok.kind == TriviaTokenKind::RParen) continue;
    if (tok.kind != TriviaTokenKind::Colon) {
      return unexpected(syntax_error("Expected colon marking the end of the case header but found another token instead."));
    }
    // A colon found before the keyword's start is an internal failure.
    if (keyword.start > tok.range.end) internal_failure("clause header ends before it starts");
    return ByteRange{keyword.start, tok.range.end};
  }
}

FormatResult format_alternate_branch_comments(const AlternateBranch& branch, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  if (!branch.leading_comments.empty()) {
    // Blank lines before an alternate branch are measured up to its first leading comment, and
    // then the comments are written.
    NUVRA_TRY_VOID(write_empty_lines(lines_before(branch.leading_comments.front().range.start, ctx.source), f));
    return format_leading_comments(branch.leading_comments, f);
  }
  // With no leading comments and no previous statement, there is nothing to write.
  if (branch.last_statement == nullptr) return {};
  // Empty lines after the previous body's last comment, not after its last statement.
  uint32_t count = 0;
  TriviaTokenizer t = TriviaTokenizer::starting_at(branch.last_statement->range.end, ctx.source);
  // Counts newlines, resets the count at each comment, and stops at any other non-whitespace
  // token. Tracing "x = 1\n\n# c\nelse:" after "x = 1": newlines bring the count to 2, "# c"
  // resets it to 0, one more newline gives 1, and then "else" stops the scan.
  for (SimpleToken tok = t.next_token(); tok; tok = t.next_token()) {
    if (tok.kind == TriviaTokenKind::Newline) {
      ++count;
    } else if (tok.kind == TriviaTokenKind::Comment) {
      count = 0;
    } else if (tok.kind != TriviaTokenKind::Whitespace) {
      break;
    }
  }
  return write_empty_lines(count, f);
}

FormatResult format_clause_header(const Clause& clause, Formatter& f) {
  if (clause.alternate) NUVRA_TRY_VOID(format_alternate_branch_comments(*clause.alternate, f));
  const PythonFormatContext& ctx = context_of(f);
  // A skip comment after the colon makes the header be copied from the source as written, followed
  // by the colon's comments.
  if (has_skip_comment(clause.colon_comments, ctx.source)) {
    NUVRA_TRY_VOID(write_verbatim_clause_header(clause.kind, clause.node, f));
    return format_trailing_comments(clause.colon_comments, f);
  }
  std::optional<ByteRange> range;
  // The header range is looked up only when a source map is requested. A header that cannot be
  // found then fails the clause with its syntax error.
  if (ctx.options.source_map) {
    NUVRA_TRY(ByteRange r, find_clause_header_range(clause.kind, clause.node, ctx.source));
    range = r;
  }
  NUVRA_TRY_VOID(clause.header(f));
  NUVRA_TRY_VOID(write_static(":", f));
  // Records the source offset at the end of the colon, right after the ":" is written.
  if (range) NUVRA_TRY_VOID(write_source_offset(range->end, f));
  return format_trailing_comments(clause.colon_comments, f);
}

FormatResult format_clause_with_body(const Clause& clause, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  if (!clause.body.empty()) {
    const python_parser::Stmt* last = clause.body.back();
    // A skip comment trailing the body's last statement copies the whole clause from the source.
    // This happens only when no line break lies between the header's colon and that statement, as
    // in "if x: y  # fmt: skip".
    if (has_skip_comment(ctx.comments->trailing(python_parser::ref(last)), ctx.source)) {
      NUVRA_TRY(ByteRange header, find_clause_header_range(clause.kind, clause.node, ctx.source));
      if (header.end > last->range.end) internal_failure("clause header ends after its body");
      std::string_view between = ctx.source.substr(header.end, last->range.end - header.end);
      if (between.find_first_of("\n\r") == std::string_view::npos) return write_verbatim_clause(clause, last, f);
    }
  }
  NUVRA_TRY_VOID(format_clause_header(clause, f));
  // Stub files, and every function or class suite, let a lone "..." body stay on the header line,
  // as in "class A: ...".
  const bool stub_context = ctx.options.source_kind == PythonSourceKind::Stub ||
                            clause.suite_kind == SuiteKind::Function || clause.suite_kind == SuiteKind::Class;
  // Colon comments rule out that one-line form, because they would have to sit between the colon
  // and the "...".
  if (stub_context && clause.colon_comments.empty() && is_stub_body(clause.body, *ctx.comments)) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
    NUVRA_TRY_VOID(format_statement(clause.body.front(), f));
    return hard_line(f);
  }
  NUVRA_TRY_VOID(format_trailing_comments(clause.colon_comments, f));
  auto body = [&](Formatter& out) { return format_suite(clause.suite_kind, clause.body, out); };
  // The suite is written as an indented block below the header.
  return fexo_formatter::write_block_indent(f, body, fexo_formatter::BlockIndentMode::Block);
}

FormatResult write_verbatim_clause(const Clause& clause, const python_parser::Stmt* last, Formatter& f) {
  if (clause.alternate) NUVRA_TRY_VOID(format_alternate_branch_comments(*clause.alternate, f));
  const PythonFormatContext& ctx = context_of(f);
  NUVRA_TRY(ByteRange keyword, find_clause_keyword(clause.kind, clause.node, ctx.source));
  if (keyword.start > last->range.end) internal_failure("clause starts after its body");
  // The copied range runs from the clause keyword to the end of the last body statement. Source
  // offsets are always written at both ends.
  ByteRange range{keyword.start, last->range.end};
  NUVRA_TRY_VOID(write_offset_always(range.start, f));
  NUVRA_TRY_VOID(write_verbatim_source(range, f));
  NUVRA_TRY_VOID(write_offset_always(range.end, f));
  // Everything inside the copied text is written with it.
  for (const python_parser::Stmt* s : clause.body) {
    LeadingDanglingTrailing c = ctx.comments->leading_dangling_trailing(python_parser::ref(s));
    // Comments inside the copied text are marked as formatted so they are not written a second
    // time.
    for (CommentSpan span : {c.leading, c.dangling}) {
      for (const SourceComment& comment : span) comment.mark_formatted();
    }
    mark_inner_comments(python_parser::ref(s), *ctx.comments);
    // The last statement's trailing comments lie past the copied range, so they are written
    // afterwards instead of being marked.
    if (s != last) {
      for (const SourceComment& comment : c.trailing) comment.mark_formatted();
    }
  }
  for (const SourceComment& comment : clause.colon_comments) {
    // Only colon comments that end within the copied range are marked. Any later ones remain to be
    // written.
    if (comment.range.end <= range.end) comment.mark_formatted();
  }
  NUVRA_TRY_VOID(format_trailing_comments(python_parser::ref(last), f));
  NUVRA_TRY_VOID(hard_line(f));
  // The header's own comments were part of the copied text as well, so they are marked after the
  // body.
  mark_header_comments(clause.kind, clause.node, *ctx.comments);
  return {};
}

FormatResult write_verbatim_clause_header(ClauseKind kind, NodeRef node, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  // Copies the header from its keyword through the colon, bracketed by source offsets, and marks
  // the header's comments formatted.
  NUVRA_TRY(ByteRange range, find_clause_header_range(kind, node, ctx.source));
  NUVRA_TRY_VOID(write_offset_always(range.start, f));
  NUVRA_TRY_VOID(write_verbatim_source(range, f));
  NUVRA_TRY_VOID(write_offset_always(range.end, f));
  mark_header_comments(kind, node, *ctx.comments);
  return {};
}

FormatResult format_elif_else_header(const python_parser::ElifElseClause* clause, Formatter& f) {
  // The offset is written at the clause start before either keyword.
  NUVRA_TRY_VOID(write_source_offset(clause->range.start, f));
  if (clause->test == nullptr) return write_static("else", f);
  NUVRA_TRY_VOID(write_static("elif", f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  // The elif test is written in `BestFitWhenBreaking` mode for optional parentheses.
  return format_with_optional_parentheses(NodeRef{NodeKind::ElifElseClause, clause}, clause->test,
                                          ParenthesizeMode::BestFitWhenBreaking, f);
}

FormatResult format_case_guard(NodeRef case_node, const python_parser::Expr* guard, Formatter& f) {
  // A case without a guard writes nothing here.
  if (guard == nullptr) return {};
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  NUVRA_TRY_VOID(write_static("if", f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  // The guard follows " if " and is written in `WhenBreaking` mode for optional parentheses.
  return format_with_optional_parentheses(case_node, guard, ParenthesizeMode::WhenBreaking, f);
}

}  // namespace nuvra::fexo_python
