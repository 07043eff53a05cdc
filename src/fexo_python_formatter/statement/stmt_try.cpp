// try statements: the try body, the handlers, else and finally, each clause taking the
// statement's comments that stand above its keyword or after its colon.
#include <algorithm>

#include "fexo_formatter/source_code.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/expr_tuple.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/statement/clause.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using python_parser::NodeKind;

// The try body, the else body and the finally body.
enum class TryCase : uint8_t { Try = 0, Else = 1, Finally = 2 };

// Carries state between the try cases. last is the last statement written so far, for the next
// clause's AlternateBranch; remaining holds the statement's dangling comments not yet claimed.
struct CaseResult {
  const python_parser::Stmt* last = nullptr;
  CommentSpan remaining;
};

// Writes the try, else or finally clause and claims from remaining the comments that end at or
// before its body's last statement.
Result<CaseResult, LayoutError> format_try_case(const python_parser::Try* stmt, TryCase which, const python_parser::Stmt* previous,
                                                CommentSpan remaining, bool last_suite, Formatter& f) {
  ClauseKind kind = ClauseKind::Try;
  std::string_view keyword = "try";
  std::span<python_parser::Stmt* const> body = stmt->body;
  if (which == TryCase::Else) {
    kind = ClauseKind::TryElse, keyword = "else", body = stmt->orelse;
  } else if (which == TryCase::Finally) {
    kind = ClauseKind::Finally, keyword = "finally", body = stmt->finalbody;
  }
  // An empty else or finally body writes nothing and hands previous and remaining on untouched.
  if (body.empty()) return CaseResult{previous, remaining};
  const python_parser::Stmt* last = body.back();
  // partition_point assumes remaining is in source order. With the body ending at 80 and comments
  // ending at 50, 70 and 95, own gets the first two and rest keeps the third for a later case.
  auto split = std::partition_point(remaining.begin(), remaining.end(),
                                    [&](const SourceComment& c) { return c.range.end <= last->range.end; });
  CommentSpan own = remaining.first(static_cast<size_t>(split - remaining.begin()));
  CommentSpan rest = remaining.subspan(own.size());
  size_t leading = 0;
  while (leading < own.size() && own[leading].is_own_line()) ++leading;
  std::optional<AlternateBranch> alternate;
  if (which != TryCase::Try) alternate = AlternateBranch{own.first(leading), previous};
  // Nothing stands above "try" itself, so none of its comments is dropped there.
  CommentSpan colon = which != TryCase::Try ? own.subspan(leading) : own;
  auto header = [&](Formatter& out) { return write_static(keyword, out); };
  Clause clause{kind, python_parser::ref(stmt), alternate, header, colon, body, last_suite ? SuiteKind::Last : SuiteKind::Other};
  NUVRA_TRY_VOID(format_clause_with_body(clause, f));
  return CaseResult{last, rest};
}

}  // namespace

// Writes except or except* and, when a type is given, the type and any "as" name.
FormatResult format_except_handler_header(const python_parser::ExceptHandler* handler, bool star, Formatter& f) {
  NUVRA_TRY_VOID(write_static(star ? "except*" : "except", f));
  if (handler->type == nullptr) return {};
  const PythonFormatContext& ctx = context_of(f);
  NUVRA_TRY_VOID(space(f));
  const auto* tuple = python_parser::as<python_parser::Tuple>(handler->type);
  // The tuple goes through format_tuple in IfBreaks mode only for a target of 3.14 or later, with
  // no "as" name and no starred element. A 3.13 target, or "except (A, B) as e", takes the
  // optional-parentheses path below.
  bool bare_tuple = tuple != nullptr && handler->name == nullptr &&
                    (ctx.options.target_major > 3 || (ctx.options.target_major == 3 && ctx.options.target_minor >= 14));
  if (bare_tuple) {
    for (const python_parser::Expr* e : tuple->elts) {
      if (e->kind == python_parser::ExprKind::Starred) bare_tuple = false;
    }
  }
  if (bare_tuple) {
    NodeRef node = python_parser::ref(handler->type);
    NUVRA_TRY_VOID(format_leading_comments(node, f));
    NUVRA_TRY_VOID(format_tuple(tuple, TupleMode::IfBreaks, f));
    return format_trailing_comments(node, f);
  }
  NUVRA_TRY_VOID(format_with_optional_parentheses(NodeRef{NodeKind::ExceptHandler, handler}, handler->type,
                                                  ParenthesizeMode::BestFitWhenBreaking, f));
  if (handler->name == nullptr) return {};
  NUVRA_TRY_VOID(space(f));
  NUVRA_TRY_VOID(write_static("as", f));
  NUVRA_TRY_VOID(space(f));
  // The bound name is copied from the source as a slice with its measured width.
  fexo_formatter::SourceCodeSlice slice =
      fexo_formatter::source_code_slice(fexo_formatter::SourceCode{ctx.source}, handler->name->range.start, handler->name->range.end);
  std::string_view text = fexo_formatter::source_slice_text(slice, fexo_formatter::SourceCode{ctx.source});
  return f.write_element(FormatElement::source_code_slice(slice, fexo_formatter::measure_text_width(text, ctx.options.indent_width)));
}

// Writes try, each handler, else and finally in that order. remaining threads the statement's
// dangling comments through the three try cases, while handlers use their own node's comments;
// whatever no case claimed is written at the end.
FormatResult format_try_statement(const python_parser::Try* stmt, Formatter& f) {
  const CommentMap& map = comments_of(f);
  CommentSpan remaining = map.dangling(python_parser::ref(stmt));
  NUVRA_TRY(CaseResult done, format_try_case(stmt, TryCase::Try, nullptr, remaining, false, f));
  const python_parser::Stmt* previous = done.last;
  remaining = done.remaining;
  for (size_t i = 0; i < stmt->handlers.size(); ++i) {
    const python_parser::ExceptHandler* handler = stmt->handlers[i];
    // A handler's suite is Last only for the final handler with neither else nor finally after it.
    const bool last_suite = i + 1 == stmt->handlers.size() && stmt->orelse.empty() && stmt->finalbody.empty();
    NodeRef node{NodeKind::ExceptHandler, handler};
    LeadingDanglingTrailing comments = map.leading_dangling_trailing(node);
    // The handler's leading comments go both to format_alternate_branch_comments, with the last
    // statement above, and to format_leading_comments.
    NUVRA_TRY_VOID(format_alternate_branch_comments(AlternateBranch{comments.leading, previous}, f));
    NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
    NUVRA_TRY_VOID(write_source_offset(handler->range.start, f));
    auto header = [&](Formatter& out) { return format_except_handler_header(handler, stmt->is_star, out); };
    Clause clause{ClauseKind::Except, node, std::nullopt, header, comments.dangling, handler->body,
                  last_suite ? SuiteKind::Last : SuiteKind::Other};
    NUVRA_TRY_VOID(format_clause_with_body(clause, f));
    NUVRA_TRY_VOID(write_source_offset(handler->range.end, f));
    NUVRA_TRY_VOID(format_trailing_comments(comments.trailing, f));
    // previous keeps the last statement of the nearest non-empty body.
    if (!handler->body.empty()) previous = handler->body.back();
  }
  NUVRA_TRY(CaseResult after_else,
            format_try_case(stmt, TryCase::Else, previous, remaining, stmt->finalbody.empty(), f));
  NUVRA_TRY(CaseResult after_finally, format_try_case(stmt, TryCase::Finally, after_else.last, after_else.remaining, true, f));
  return format_dangling_comments(after_finally.remaining, f);
}

}  // namespace nuvra::fexo_python
