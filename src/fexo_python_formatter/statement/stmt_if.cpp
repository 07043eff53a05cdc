// if/elif/else, while and for statements, and raise.
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/statement/clause.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using python_parser::NodeKind;

// A loop's dangling comments: before the body for the main header; of the rest, the
// leading own-line run goes above "else" and the others after its colon.
struct LoopComments {
  CommentSpan colon, else_leading, else_colon;
};
// Relies on dangling being in source order: the colon run ends at the first comment ending past
// body_start. With body_start 20 and comments ending at 10, 40 (own line) and 50 (end of line),
// colon gets the first, else_leading the second and else_colon the third.
LoopComments split_loop_comments(CommentSpan dangling, uint32_t body_start) {
  size_t n = 0;
  while (n < dangling.size() && dangling[n].range.end <= body_start) ++n;
  LoopComments out;
  out.colon = dangling.first(n);
  CommentSpan rest = dangling.subspan(n);
  size_t own = 0;
  while (own < rest.size() && rest[own].is_own_line()) ++own;
  out.else_leading = rest.first(own);
  out.else_colon = rest.subspan(own);
  return out;
}

// Shared by while and for: writes the main clause with its body, then an else clause only when
// orelse is non-empty.
FormatResult format_loop(ClauseKind kind, ClauseKind else_kind, const python_parser::Stmt* stmt, const fexo_formatter::FormatFn& header,
                         uint32_t header_end, std::span<python_parser::Stmt* const> body,
                         std::span<python_parser::Stmt* const> orelse, Formatter& f) {
  NodeRef node = python_parser::ref(stmt);
  // An empty body falls back to the header end as the boundary for the colon comments.
  const uint32_t body_start = body.empty() ? header_end : body.front()->range.start;
  LoopComments comments = split_loop_comments(comments_of(f).dangling(node), body_start);
  // The main suite is Last only when no else follows it.
  Clause main{kind, node, std::nullopt, header, comments.colon, body, orelse.empty() ? SuiteKind::Last : SuiteKind::Other};
  NUVRA_TRY_VOID(format_clause_with_body(main, f));
  if (orelse.empty()) return {};
  auto else_header = [](Formatter& out) { return write_static("else", out); };
  // The else clause gets the body's last statement, or null for an empty body, together with the
  // comments that stood above else.
  const python_parser::Stmt* last = body.empty() ? nullptr : body.back();
  Clause alternate{else_kind, node, AlternateBranch{comments.else_leading, last}, else_header, comments.else_colon,
                   orelse, SuiteKind::Last};
  return format_clause_with_body(alternate, f);
}

}  // namespace

// exc and cause are each written only when present, each with optional parentheses under the raise
// node.
FormatResult format_raise_statement(const python_parser::Raise* stmt, Formatter& f) {
  NUVRA_TRY_VOID(write_static("raise", f));
  NodeRef node = python_parser::ref(stmt);
  if (stmt->exc) {
    NUVRA_TRY_VOID(space(f));
    NUVRA_TRY_VOID(format_with_optional_parentheses(node, stmt->exc, ParenthesizeMode::Optional, f));
  }
  if (stmt->cause) {
    NUVRA_TRY_VOID(space(f));
    NUVRA_TRY_VOID(write_static("from", f));
    NUVRA_TRY_VOID(space(f));
    NUVRA_TRY_VOID(format_with_optional_parentheses(node, stmt->cause, ParenthesizeMode::Optional, f));
  }
  return {};
}

// All dangling comments of the If node go after the if colon. Each elif or else is a node of its
// own: its leading comments go to its AlternateBranch and its dangling comments go after its
// colon.
FormatResult format_if_statement(const python_parser::If* stmt, Formatter& f) {
  NodeRef node = python_parser::ref(stmt);
  const CommentMap& map = comments_of(f);
  auto header = [&](Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(write_static("if", out));
    NUVRA_TRY_VOID(space(out));
    return format_with_optional_parentheses(node, stmt->test, ParenthesizeMode::BestFitWhenBreaking, out);
  };
  // With no elif or else clauses, the if body is the last suite.
  const size_t clauses = stmt->elif_else_clauses.size();
  Clause main{ClauseKind::If, node, std::nullopt, header, map.dangling(node), stmt->body,
              clauses == 0 ? SuiteKind::Last : SuiteKind::Other};
  NUVRA_TRY_VOID(format_clause_with_body(main, f));
  // previous follows the body of the branch just written, so each elif or else sees the last
  // statement above it.
  std::span<python_parser::Stmt* const> previous = stmt->body;
  for (size_t i = 0; i < clauses; ++i) {
    const python_parser::ElifElseClause* clause = &stmt->elif_else_clauses[i];
    NodeRef clause_node{NodeKind::ElifElseClause, clause};
    auto clause_header = [&](Formatter& out) { return format_elif_else_header(clause, out); };
    LeadingDanglingTrailing comments = map.leading_dangling_trailing(clause_node);
    Clause next{ClauseKind::ElifElse,
                clause_node,
                AlternateBranch{comments.leading, previous.empty() ? nullptr : previous.back()},
                clause_header,
                comments.dangling,
                clause->body,
                i + 1 == clauses ? SuiteKind::Last : SuiteKind::Other};
    NUVRA_TRY_VOID(format_clause_with_body(next, f));
    NUVRA_TRY_VOID(write_source_offset(clause->range.end, f));
    previous = clause->body;
  }
  return {};
}

FormatResult format_while_statement(const python_parser::While* stmt, Formatter& f) {
  auto header = [&](Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(write_static("while", out));
    NUVRA_TRY_VOID(space(out));
    return format_with_optional_parentheses(python_parser::ref(stmt), stmt->test, ParenthesizeMode::BestFitWhenBreaking,
                                            out);
  };
  // The while test's end bounds the colon comments when the body is empty.
  return format_loop(ClauseKind::While, ClauseKind::WhileElse, stmt, header, stmt->test->range.end, stmt->body,
                     stmt->orelse, f);
}

FormatResult format_for_statement(const python_parser::For* stmt, Formatter& f) {
  auto header = [&](Formatter& out) -> FormatResult {
    if (stmt->is_async) {
      NUVRA_TRY_VOID(write_static("async", out));
      NUVRA_TRY_VOID(space(out));
    }
    NUVRA_TRY_VOID(write_static("for", out));
    NUVRA_TRY_VOID(space(out));
    // A tuple target bypasses format_with_optional_parentheses and goes through format_tuple in
    // IfBreaks mode, so its leading and trailing comments are written around it here.
    if (const auto* tuple = python_parser::as<python_parser::Tuple>(stmt->target)) {
      NodeRef target = python_parser::ref(stmt->target);
      NUVRA_TRY_VOID(format_leading_comments(target, out));
      NUVRA_TRY_VOID(format_tuple(tuple, TupleMode::IfBreaks, out));
      NUVRA_TRY_VOID(format_trailing_comments(target, out));
    } else {
      // Any other target is parenthesized as BestFitWhenBreaking decides.
      NUVRA_TRY_VOID(format_with_optional_parentheses(python_parser::ref(stmt->target), stmt->target,
                                                      ParenthesizeMode::BestFitWhenBreaking, out));
    }
    NUVRA_TRY_VOID(space(out));
    NUVRA_TRY_VOID(write_static("in", out));
    NUVRA_TRY_VOID(space(out));
    return format_with_optional_parentheses(python_parser::ref(stmt), stmt->iter, ParenthesizeMode::BestFitWhenBreaking,
                                            out);
  };
  // For a for loop, the iterable's end serves as the header end.
  return format_loop(ClauseKind::For, ClauseKind::ForElse, stmt, header, stmt->iter->range.end, stmt->body,
                     stmt->orelse, f);
}

}  // namespace nuvra::fexo_python
