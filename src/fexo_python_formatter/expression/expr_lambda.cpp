// Lambdas and their bodies.
#include "fexo_python_formatter/expression/expr_lambda.h"

#include "fexo_formatter/builders.h"
#include "fexo_formatter/printer.h"
#include "fexo_python_formatter/comments/format.h"
#include "fexo_python_formatter/comments/presence.h"
#include "fexo_python_formatter/context.h"
#include "fexo_python_formatter/expression/expression.h"
#include "fexo_python_formatter/expression/parentheses.h"
#include "fexo_python_formatter/expression/precedence.h"
#include "fexo_python_formatter/memoized.h"
#include "fexo_python_formatter/other/parameters.h"
#include "fexo_python_formatter/write.h"

namespace nuvra::fexo_python {
namespace {

using fexo_formatter::FormatElement;
using fexo_formatter::LineKind;
using python_parser::Expr;
using python_parser::ExprKind;

// The paths of a lambda's body that comments or a call take, out of line: a lambda's
// frames stay open while its body is formatted, and bodies can nest lambdas.
[[gnu::noinline]] FormatResult format_body_after_dangling(const Expr* body, CommentSpan dangling, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  size_t eol = 0;
  while (eol < dangling.size() && !dangling[eol].is_own_line()) ++eol;
  // Comments on lines of their own go inside the parentheses below: a line break
  // between the colon and a "(" of the body needs brackets the lambda may not have.
  if (was_parenthesized_in_source(ctx, body) && !ctx.comments->leading(python_parser::ref(body)).empty() &&
      eol == dangling.size()) {
    NUVRA_TRY_VOID(format_trailing_comments(dangling, f));
    return format_expression(body, Parentheses::Always, f);
  }
  // The parentheses the next run finds in the source, written as it writes them: the
  // end-of-line comments stay after "(", the others lead the body.
  auto inner = [&](Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(format_leading_comments(dangling.subspan(eol), out));
    return format_expression(body, Parentheses::Never, out);
  };
  return format_in_parentheses({"(", dangling.first(eol), inner, ")", false}, f);
}

[[gnu::noinline]] FormatResult format_call_body_best_fit(const Expr* body, Formatter& f) {
  MemoizedExpression cell(body, Parentheses::Never);
  if (cell.will_break(f)) NUVRA_TRY_VOID(write(FormatElement::expand_enclosing(), f));
  auto flat = [&](Formatter& out) { return cell(out); };
  auto grouped = [&](Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(out.write_element(FormatElement::start_group({}, fexo_formatter::GroupExpand::Forced)));
    NUVRA_TRY_VOID(cell(out));
    return out.write_element(FormatElement::end(fexo_formatter::TagKind::Group));
  };
  auto parenthesized = [&](Formatter& out) -> FormatResult {
    NUVRA_TRY_VOID(out.write_element(FormatElement::static_text("(")));
    NUVRA_TRY_VOID(fexo_formatter::write_block_indent(out, flat, fexo_formatter::BlockIndentMode::Block));
    return out.write_element(FormatElement::static_text(")"));
  };
  return fexo_formatter::write_best_fitting(f, {flat, grouped, parenthesized}, fexo_formatter::BestFittingMode::FirstLine);
}

FormatResult format_body_expression(const Expr* body, CommentSpan dangling, ParenthesesNeed need, Formatter& f) {
  bool any = false;
  for (const SourceComment& s : dangling) any = any || !s.formatted;
  if (any) return format_body_after_dangling(body, dangling, f);
  const PythonFormatContext& ctx = context_of(f);
  if (comments_need_parentheses(body, *ctx.comments)) return format_expression(body, Parentheses::Always, f);
  auto never = [body](Formatter& out) { return format_expression(body, Parentheses::Never, out); };
  if (need == ParenthesesNeed::Multiline) return wrap_parenthesized_group(never, true, f);
  if (need == ParenthesesNeed::Always) return format_expression(body, Parentheses::Always, f);
  if (body->kind == ExprKind::Call || body->kind == ExprKind::Subscript) return format_call_body_best_fit(body, f);
  if (own_brackets_kind(body, *ctx.comments) != OwnBrackets::None) {
    return format_expression(body, Parentheses::Preserve, f);
  }
  return wrap_parenthesized_group(never, true, f);
}

// "lambda", its parameters, the ":" after them and a space; the rest of the lambda's dangling
// comments are left in `dangling`.
[[gnu::noinline]] FormatResult write_lambda_head(const python_parser::Lambda* lambda, CommentSpan& dangling, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  NUVRA_TRY_VOID(write(FormatElement::static_text("lambda"), f));
  if (const python_parser::Parameters* p = lambda->parameters) {
    size_t before = 0;
    while (before < dangling.size() && dangling[before].range.start < p->range.start) ++before;
    // Comments before the parameters end with a line break of their own; comments that
    // lead the parameters (or the first of them) need one before them.
    bool written = false;
    for (const SourceComment& c : dangling.first(before)) written = written || !c.formatted;
    NUVRA_TRY_VOID(format_dangling_comments(dangling.first(before), f));
    const NodeRef params{NodeKind::Parameters, p};
    const bool leading = !ctx.comments->leading(params).empty() || first_parameter_has_leading_comments(*p, *ctx.comments);
    if (!written) NUVRA_TRY_VOID(write(leading ? FormatElement::line(LineKind::AlwaysBreak) : FormatElement::space(), f));
    if (node_contains_comments(*ctx.comments, params)) {
      NUVRA_TRY_VOID(format_parameters(*p, ParametersForm::Lambda, f));
    } else {
      // On the heap: this frame stays open while the defaults are formatted.
      auto flat = std::make_unique<fexo_formatter::NoSoftBreakBuffer>(f);
      NUVRA_TRY_VOID(format_parameters(*p, ParametersForm::Lambda, *flat));
    }
    dangling = dangling.subspan(before);
  }
  NUVRA_TRY_VOID(write(FormatElement::static_text(":"), f));
  // Also before a body that comments put in parentheses: outside the body's fits-expanded
  // measure, where the next run, finding those parentheses in the source, has it.
  return write(FormatElement::space(), f);
}

}  // namespace

bool lambda_body_keeps_source_parentheses(const python_parser::Lambda* lambda, const PythonFormatContext& ctx) {
  const Expr* body = lambda->body;
  if (comments_need_parentheses(body, *ctx.comments)) return true;
  switch (needs_parentheses(body, python_parser::ref(lambda), ctx)) {
    case ParenthesesNeed::Always:
      return true;
    case ParenthesesNeed::Multiline:
      return false;
    default:
      return body->kind != ExprKind::Call && body->kind != ExprKind::Subscript &&
             own_brackets_kind(body, *ctx.comments) != OwnBrackets::None;
  }
}

bool lambda_has_comments_after_colon(const python_parser::Lambda* lambda, const CommentMap& comments) {
  const CommentSpan dangling = comments.dangling(python_parser::ref(lambda));
  return !dangling.empty() &&
         (lambda->parameters == nullptr || dangling.back().range.start >= lambda->parameters->range.start);
}

bool lambda_body_in_parentheses(const python_parser::Lambda* lambda, const PythonFormatContext& ctx) {
  if (lambda_has_comments_after_colon(lambda, *ctx.comments)) return true;
  return was_parenthesized_in_source(ctx, lambda->body) && lambda_body_keeps_source_parentheses(lambda, ctx);
}

FormatResult format_lambda_body(const python_parser::Lambda* lambda, bool fits_expanded, Formatter& f) {
  const PythonFormatContext& ctx = context_of(f);
  CommentSpan dangling = ctx.comments->dangling(python_parser::ref(lambda));
  NUVRA_TRY_VOID(write_lambda_head(lambda, dangling, f));
  const ParenthesesNeed need = needs_parentheses(lambda->body, python_parser::ref(lambda), ctx);
  if (!fits_expanded) return format_body_expression(lambda->body, dangling, need, f);
  NUVRA_TRY_VOID(write(FormatElement::start_fits_expanded(), f));
  NUVRA_TRY_VOID(format_body_expression(lambda->body, dangling, need, f));
  return write(FormatElement::end(fexo_formatter::TagKind::FitsExpanded), f);
}

FormatResult format_lambda(const python_parser::Lambda* lambda, bool fits_expanded, Formatter& f) {
  LeadingDanglingTrailing c = comments_of(f).leading_dangling_trailing(python_parser::ref(lambda));
  NUVRA_TRY_VOID(format_leading_comments(c.leading, f));
  NUVRA_TRY_VOID(format_lambda_body(lambda, fits_expanded, f));
  return format_trailing_comments(c.trailing, f);
}

}  // namespace nuvra::fexo_python
