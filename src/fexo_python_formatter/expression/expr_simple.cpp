/*
 * Writes the small prefix-shaped expressions: walrus assignments, unary operators, await, yield,
 * yield from and starred values. Each writes its keyword or operator and then formats the operand
 * through format_expression or format_with_optional_parentheses; most of them place the node's
 * dangling comments between the two. Unary operators and await choose between two layouts. When
 * the operand is in parentheses, end-of-line comments move after its "(". Otherwise they follow
 * the operator, and an own-line leading comment of the operand forces a line break before it.
 */
#include "fexo_python_formatter/expression/expr_simple.h"

#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;

}  // namespace

FormatResult format_named_expression(const python_parser::NamedExpr* expr, Formatter& f) {
  CommentSpan dangling = comments_of(f).dangling(python_parser::ref(expr));
  // The target and the optional break after it form a group of their own, so that group can break
  // separately from the value.
  NUVRA_TRY_VOID(f.write_element(FormatElement::start_group()));
  NUVRA_TRY_VOID(format_expression(expr->target, Parentheses::Preserve, f));
  NUVRA_TRY_VOID(soft_line_break_in_parentheses_only(true, f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::end(fexo_formatter::TagKind::Group)));
  NUVRA_TRY_VOID(write_static(":=", f));
  // Dangling comments follow ":="; after them the value must start a new line, otherwise a single
  // space separates it.
  if (!dangling.empty()) {
    NUVRA_TRY_VOID(format_dangling_comments(dangling, f));
    NUVRA_TRY_VOID(f.write_element(FormatElement::line(fexo_formatter::LineKind::AlwaysBreak)));
  } else {
    NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  }
  return format_expression(expr->value, Parentheses::Preserve, f);
}

namespace {
// End-of-line comments between the operator (or "await") and the "(" of an operand written
// in parentheses go after that "(", where the next run finds them: written before it, they
// end their line outside the brackets, which then expands what is around them.
bool comments_go_inside_operand(const python_parser::UnaryOp* expr, const PythonFormatContext& ctx) {
  if (ctx.comments->dangling(python_parser::ref(expr)).empty()) return false;
  // An operand for which is_power_under_unary holds is always parenthesized by
  // format_unary_operation, so it counts as parenthesized even without parentheses in the source.
  const bool in_parentheses = is_power_under_unary(expr->operand) || was_parenthesized_in_source(ctx, expr->operand);
  return in_parentheses && !has_unprotected_leading_comments(expr->operand, ctx);
}

[[gnu::noinline]] FormatResult format_unary_with_comments_inside(const python_parser::UnaryOp* expr, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  NUVRA_TRY_VOID(write_static(python_parser::unary_op_text(expr->op), f));
  // Only the word operator needs a space: "not x" as against "-x".
  if (expr->op == python_parser::UnaryOpKind::Not) NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  return format_in_own_parentheses(expr->operand, ctx.comments->dangling(python_parser::ref(expr)), f);
}

// The operator and what follows it up to the operand, out of line: a chain of unary
// operators recurses through format_unary_operation once per operator.
[[gnu::noinline]] FormatResult write_unary_operator(const python_parser::UnaryOp* expr, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  NUVRA_TRY_VOID(write_static(python_parser::unary_op_text(expr->op), f));
  NUVRA_TRY_VOID(format_trailing_comments(ctx.comments->dangling(python_parser::ref(expr)), f));
  // An own-line leading comment of the operand must start on a new line, and that break also
  // stands in for the space after "not".
  if (has_unprotected_leading_comments(expr->operand, ctx)) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::line(fexo_formatter::LineKind::AlwaysBreak)));
  } else if (expr->op == python_parser::UnaryOpKind::Not) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  }
  return {};
}
}  // namespace

FormatResult format_unary_operation(const python_parser::UnaryOp* expr, Formatter& f) {
  if (comments_go_inside_operand(expr, context_of(f))) return format_unary_with_comments_inside(expr, f);
  NUVRA_TRY_VOID(write_unary_operator(expr, f));
  // Operands that is_power_under_unary accepts always get parentheses; other operands keep
  // whatever parentheses they had in the source.
  const Parentheses mode = is_power_under_unary(expr->operand) ? Parentheses::Always : Parentheses::Preserve;
  return format_expression(expr->operand, mode, f);
}

FormatResult format_await(const python_parser::Await* expr, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  NUVRA_TRY_VOID(write_static("await", f));
  CommentSpan dangling = ctx.comments->dangling(python_parser::ref(expr));
  // With comments after "await" and a value that gets its own parentheses, those comments go after
  // the "(", as for unary operators.
  if (!dangling.empty() && value_gets_own_parentheses(expr->value, python_parser::ref(expr), ctx) &&
      !has_unprotected_leading_comments(expr->value, ctx)) {
    NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
    return format_in_own_parentheses(expr->value, dangling, f);
  }
  NUVRA_TRY_VOID(format_trailing_comments(dangling, f));
  // Comments before the "(" of a value in parentheses are written before it: the value
  // starts the next line.
  const bool outside = was_parenthesized_in_source(ctx, expr->value) && has_unprotected_leading_comments(expr->value, ctx);
  NUVRA_TRY_VOID(f.write_element(outside ? FormatElement::line(fexo_formatter::LineKind::AlwaysBreak) : FormatElement::space()));
  return format_with_optional_parentheses(python_parser::ref(expr), expr->value, ParenthesizeMode::BestFitWhenBreaking, f);
}

FormatResult format_yield(const python_parser::Yield* expr, Formatter& f) {
  NUVRA_TRY_VOID(write_static("yield", f));
  // A bare "yield" has no value and writes nothing after the keyword; "yield from" always has a
  // value.
  if (expr->value == nullptr) return {};
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  return format_with_optional_parentheses(python_parser::ref(expr), expr->value, ParenthesizeMode::Optional, f);
}

FormatResult format_yield_from(const python_parser::YieldFrom* expr, Formatter& f) {
  NUVRA_TRY_VOID(write_static("yield from", f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  return format_with_optional_parentheses(python_parser::ref(expr), expr->value, ParenthesizeMode::Optional, f);
}

FormatResult format_starred(const python_parser::Starred* expr, Formatter& f) {
  NUVRA_TRY_VOID(write_static("*", f));
  NUVRA_TRY_VOID(format_dangling_comments(comments_of(f).dangling(python_parser::ref(expr)), f));
  return format_expression(expr->value, Parentheses::Preserve, f);
}

}  // namespace nuvra::fexo_python
