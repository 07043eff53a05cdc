/*
 * Formats conditional expressions, "body if test else orelse". format_conditional_with_comments
 * writes the node's own comments around format_conditional_expression, which wraps the body in a
 * group that exists only in parentheses unless the expression is nested. The body puts a soft
 * break before "if" and before "else", with the test's and the else branch's leading comments
 * ahead of those keywords. An unparenthesized conditional in the else branch is written as nested,
 * inside the same group, so a chain such as a if b else c if d else e breaks at all of its
 * keywords together.
 */
#include "fexo_python_formatter/expression/expr_if.h"

#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::FormatResult;
using fexo_formatter::Formatter;

FormatResult format_else_branch(const python_parser::Expr* orelse, Formatter& f) {
  const auto* nested = python_parser::as<python_parser::IfExp>(orelse);
  // A parenthesized nested conditional is not flattened; it goes through format_expression with
  // its parentheses kept.
  if (nested != nullptr && !was_parenthesized_in_source(context_of(f), orelse)) {
    return format_conditional_with_comments(nested, true, f);
  }
  auto content = [orelse](Formatter& out) { return format_expression(orelse, Parentheses::Preserve, out); };
  // Any other else value gets its own group, present only inside parentheses.
  return group_in_parentheses_only(content, f);
}

}  // namespace

FormatResult format_conditional_body(const python_parser::IfExp* expr, Formatter& f) {
  const CommentMap& comments = comments_of(f);
  NUVRA_TRY_VOID(format_expression(expr->body, Parentheses::Preserve, f));
  NUVRA_TRY_VOID(soft_line_break_in_parentheses_only(true, f));
  // The leading comments of test and orelse are written before their keywords, after the soft
  // break, so an own-line comment stays above "if" or "else".
  NUVRA_TRY_VOID(format_leading_comments(comments.leading(python_parser::ref(expr->test)), f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text("if")));
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  NUVRA_TRY_VOID(format_expression(expr->test, Parentheses::Preserve, f));
  NUVRA_TRY_VOID(soft_line_break_in_parentheses_only(true, f));
  NUVRA_TRY_VOID(format_leading_comments(comments.leading(python_parser::ref(expr->orelse)), f));
  NUVRA_TRY_VOID(f.write_element(FormatElement::static_text("else")));
  NUVRA_TRY_VOID(f.write_element(FormatElement::space()));
  return format_else_branch(expr->orelse, f);
}

FormatResult format_conditional_expression(const python_parser::IfExp* expr, bool nested, Formatter& f) {
  // A nested conditional adds no group of its own and breaks with the outer one.
  if (nested) return format_conditional_body(expr, f);
  auto content = [expr](Formatter& out) { return format_conditional_body(expr, out); };
  return group_in_parentheses_only(content, f);
}

FormatResult format_conditional_with_comments(const python_parser::IfExp* expr, bool nested, Formatter& f) {
  LeadingDanglingTrailing comments = comments_of(f).leading_dangling_trailing(python_parser::ref(expr));
  NUVRA_TRY_VOID(format_leading_comments(comments.leading, f));
  NUVRA_TRY_VOID(format_conditional_expression(expr, nested, f));
  return format_trailing_comments(comments.trailing, f);
}

}  // namespace nuvra::fexo_python
